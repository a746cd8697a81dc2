// The parse of the fits-in sizes, the fit in any axis-aligned orientation and the sort orders.
#include "lists/FileArrangement.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "text/TextConversions.h"

namespace {

// The multiplication sign in UTF-8, as the input's hint shows it.
const std::string kTimesSign = "\xc3\x97";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void skipSpaces(const std::string& text, size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
}

// Digits with at most one decimal point and at least one digit; no sign, exponent or words.
std::optional<double> readSize(const std::string& text, size_t& at) {
    const size_t start = at;
    size_t digits = 0;
    bool point = false;
    while (at < text.size() && (isDigit(text[at]) || (text[at] == '.' && !point))) {
        point = point || text[at] == '.';
        digits += isDigit(text[at]) ? 1 : 0;
        ++at;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + at, value);
    if (error != std::errc() || end != text.data() + at || !(value > 0) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool readSeparator(const std::string& text, size_t& at) {
    if (text.compare(at, kTimesSign.size(), kTimesSign) == 0) {
        at += kTimesSign.size();
        return true;
    }
    if (at < text.size() && (text[at] == 'x' || text[at] == 'X' || text[at] == ',')) {
        ++at;
        return true;
    }
    return false;
}

std::array<double, 3> ascending(double a, double b, double c) {
    std::array<double, 3> sizes{a, b, c};
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

// The fact an order sorts by; none when the file lacks it.
std::optional<double> sortKey(const FileFacts* facts, FileOrder order) {
    if (facts == nullptr) {
        return std::nullopt;
    }
    switch (order) {
        case FileOrder::Size:
            return std::max({facts->sizeX, facts->sizeY, facts->sizeZ});
        case FileOrder::Triangles:
            if (facts->triangles) {
                return static_cast<double>(*facts->triangles);
            }
            return std::nullopt;
        case FileOrder::Volume:
            // A mesh turned inside out has a negative signed volume but holds as much.
            if (facts->volume) {
                return std::fabs(*facts->volume);
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

struct Placed {
    size_t index;
    bool measured;
    bool hasKey;
    double key;
    // The name in ASCII small letters, for the name order.
    std::string_view lowerName;
};

// Every name in ASCII small letters, one after the other: compared often, they are best close.
std::string lowerNamesInARow(const FileList& files) {
    size_t length = 0;
    for (const FileEntry& file : files) {
        length += file.first.size();
    }
    std::string names;
    names.reserve(length);
    for (const FileEntry& file : files) {
        names += file.first;
    }
    return toLower(names);
}

bool before(const Placed& left, const Placed& right, FileOrder order, bool measuredFirst) {
    if (measuredFirst && left.measured != right.measured) {
        return left.measured;
    }
    if (order == FileOrder::Name) {
        return left.lowerName < right.lowerName;
    }
    if (order == FileOrder::Library) {
        return false;
    }
    if (left.hasKey != right.hasKey) {
        return left.hasKey;
    }
    return left.hasKey && left.key < right.key;
}

}  // namespace

FitsInText parseFitsIn(const std::string& text) {
    FitsInText result;
    size_t at = 0;
    skipSpaces(text, at);
    if (at == text.size()) {
        return result;
    }
    result.kind = FitsInText::Kind::Nonsense;
    std::vector<double> sizes;
    while (true) {
        const std::optional<double> size = readSize(text, at);
        if (!size) {
            return result;
        }
        sizes.push_back(*size);
        skipSpaces(text, at);
        if (at == text.size()) {
            break;
        }
        if (sizes.size() == 3 || !readSeparator(text, at)) {
            return result;
        }
        skipSpaces(text, at);
    }
    if (sizes.size() == 1) {
        sizes = {sizes[0], sizes[0], sizes[0]};
    }
    if (sizes.size() != 3) {
        return result;
    }
    result.kind = FitsInText::Kind::Sizes;
    result.volume = {sizes[0], sizes[1], sizes[2]};
    return result;
}

bool fitsIn(const FileFacts& facts, const BuildVolume& volume) {
    // Of the six orientations, smallest against smallest is the one that fits if any does.
    const std::array<double, 3> box = ascending(facts.sizeX, facts.sizeY, facts.sizeZ);
    const std::array<double, 3> room = ascending(volume.x, volume.y, volume.z);
    return box[0] <= room[0] && box[1] <= room[1] && box[2] <= room[2];
}

std::string fileOrderSetting(FileOrder order) {
    switch (order) {
        case FileOrder::Name:
            return "name";
        case FileOrder::Size:
            return "size";
        case FileOrder::Triangles:
            return "triangles";
        case FileOrder::Volume:
            return "volume";
        default:
            return "library";
    }
}

FileOrder fileOrderFromSetting(const std::string& value) {
    for (const FileOrder order :
         {FileOrder::Name, FileOrder::Size, FileOrder::Triangles, FileOrder::Volume}) {
        if (value == fileOrderSetting(order)) {
            return order;
        }
    }
    return FileOrder::Library;
}

std::vector<size_t> arrangedPositions(const FileList& files, const FactsByFileUID& facts,
                                      FileOrder order, const std::optional<BuildVolume>& volume) {
    const std::string lowerNames = order == FileOrder::Name ? lowerNamesInARow(files) : "";
    std::vector<Placed> placed;
    placed.reserve(files.size());
    size_t nameStart = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const size_t nameLength = order == FileOrder::Name ? files[i].first.size() : 0;
        const std::string_view lowerName(lowerNames.data() + nameStart, nameLength);
        nameStart += nameLength;
        const FileFacts* fileFacts = facts.find(files[i].fileUid);
        if (volume && fileFacts != nullptr && !fitsIn(*fileFacts, *volume)) {
            continue;
        }
        const std::optional<double> key = sortKey(fileFacts, order);
        placed.push_back({i, fileFacts != nullptr, key.has_value(), key.value_or(0.0), lowerName});
    }
    const bool measuredFirst = volume.has_value();
    if (order != FileOrder::Library) {
        std::stable_sort(placed.begin(), placed.end(),
                         [order, measuredFirst](const Placed& left, const Placed& right) {
                             return before(left, right, order, measuredFirst);
                         });
    } else if (measuredFirst) {
        std::stable_partition(placed.begin(), placed.end(),
                              [](const Placed& entry) { return entry.measured; });
    }
    std::vector<size_t> positions;
    positions.reserve(placed.size());
    for (const Placed& entry : placed) {
        positions.push_back(entry.index);
    }
    return positions;
}

void arrangeFiles(FileList& files, const FactsByFileUID& facts, FileOrder order,
                  const std::optional<BuildVolume>& volume) {
    const std::vector<size_t> positions = arrangedPositions(files, facts, order, volume);
    FileList arranged;
    arranged.reserve(positions.size());
    for (const size_t position : positions) {
        arranged.push_back(std::move(files[position]));
    }
    files = std::move(arranged);
}
