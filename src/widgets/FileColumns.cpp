// The file list's column titles, orders and widths.
#include "widgets/FileColumns.h"

#include <algorithm>
#include <charconv>

namespace {

std::size_t indexOf(FileColumn column) {
    return static_cast<std::size_t>(column);
}

}  // namespace

const char* columnTitle(FileColumn column) {
    switch (column) {
        case FileColumn::Name:
            return "Name";
        case FileColumn::Folder:
            return "Folder";
        case FileColumn::Size:
            return "Size (mm)";
        case FileColumn::Triangles:
            return "Triangles";
    }
    // Reached only by a value outside the enumerators. A new column needs its case here and in
    // orderOfColumn, and its place in the list that columnOfOrder searches.
    return "";
}

FileOrder orderOfColumn(FileColumn column) {
    switch (column) {
        case FileColumn::Name:
            return FileOrder::Name;
        case FileColumn::Folder:
            return FileOrder::Folder;
        case FileColumn::Size:
            return FileOrder::Size;
        case FileColumn::Triangles:
            return FileOrder::Triangles;
    }
    return FileOrder::Library;
}

// Searches orderOfColumn backwards instead of keeping a second table, so the two directions cannot
// disagree. An order that no column gives ends in nullopt.
std::optional<FileColumn> columnOfOrder(FileOrder order) {
    for (const FileColumn column :
         {FileColumn::Name, FileColumn::Folder, FileColumn::Size, FileColumn::Triangles}) {
        if (orderOfColumn(column) == order) {
            return column;
        }
    }
    return std::nullopt;
}

ColumnWidths fittedColumnWidths(const ColumnWidths& wanted, int width, int minimum) {
    ColumnWidths fitted{};
    if (width <= 0) {
        return fitted;
    }
    ColumnWidths asked = wanted;
    for (int& asking : asked) {
        // At least 1 each, so that the sums divided by below are never zero.
        asking = std::max(asking, 1);
    }
    const int size = asked[indexOf(FileColumn::Size)];
    const int triangles = asked[indexOf(FileColumn::Triangles)];
    const int name = asked[indexOf(FileColumn::Name)];
    const int folder = asked[indexOf(FileColumn::Folder)];
    // The numbers take what they ask while the names keep at least half of the width.
    const int numbersRoom =
        std::clamp(size + triangles, 0, std::max(0, width - std::max(2 * minimum, width / 2)));
    // With 180,150,95,70 wanted, a width of 300 and a minimum of 20, the numbers ask 165 but get
    // 150: Size 150 * 95 / 165 = 86, Triangles the remaining 64. The product is taken in long long
    // so that it cannot overflow int.
    const int sizeWidth =
        static_cast<int>(static_cast<long long>(numbersRoom) * size / (size + triangles));
    const int namesRoom = width - numbersRoom;
    // Half of the room caps the minimum, so the clamp's lower bound never passes its upper one. In
    // the example above, 150 is shared as 82 for Name and 68 for Folder.
    const int least = std::min(minimum, namesRoom / 2);
    const int nameWidth = std::clamp(
        static_cast<int>((static_cast<long long>(namesRoom) * name + (name + folder) / 2) /
                         (name + folder)),
        least, namesRoom - least);
    fitted[indexOf(FileColumn::Name)] = nameWidth;
    // Folder and Triangles take what is left rather than a rounded share, which makes the four
    // widths add up to `width` exactly.
    fitted[indexOf(FileColumn::Folder)] = namesRoom - nameWidth;
    fitted[indexOf(FileColumn::Size)] = sizeWidth;
    fitted[indexOf(FileColumn::Triangles)] = numbersRoom - sizeWidth;
    return fitted;
}

std::string columnWidthsSetting(const ColumnWidths& widths) {
    std::string text;
    for (const int width : widths) {
        text += (text.empty() ? "" : ",") + std::to_string(width);
    }
    return text;
}

// Strict on purpose of the round trip: from_chars skips no spaces, so "180, 150,95,70" is refused,
// as are a number too large for int, a zero or negative width, and anything after the fourth
// number.
std::optional<ColumnWidths> columnWidthsFromSetting(const std::string& text) {
    ColumnWidths widths{};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (std::size_t i = 0; i < kFileColumns; ++i) {
        if (i > 0) {
            if (at == end || *at != ',') {
                return std::nullopt;
            }
            ++at;
        }
        const auto [next, error] = std::from_chars(at, end, widths[i]);
        if (error != std::errc() || next == at || widths[i] <= 0) {
            return std::nullopt;
        }
        at = next;
    }
    if (at != end) {
        return std::nullopt;
    }
    return widths;
}
