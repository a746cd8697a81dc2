// The parse of the fits-in sizes, the fit in any axis-aligned orientation and the sort orders.
#include "lists/FileArrangement.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "text/StoredLocation.h"
#include "text/TextOrder.h"

namespace {

// The multiplication sign in UTF-8, as the input's hint shows it.
const std::string kTimesSign = "\xc3\x97";

// Compares the byte directly, so the bytes of a UTF-8 sign, negative where char is signed, are
// simply no digits; std::isdigit is undefined for negative values other than EOF.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Moves `at` forward in place and stops at text.size() at the latest, a position readSeparator
// accepts.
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
    // A second point ends the number and is left unread: "1.2.3" reads as 1.2, then ".3" is no
    // separator and the whole text is nonsense.
    while (at < text.size() && (isDigit(text[at]) || (text[at] == '.' && !point))) {
        point = point || text[at] == '.';
        digits += isDigit(text[at]) ? 1 : 0;
        ++at;
    }
    // Catches a lone "." as well as a missing number, as after the last separator of "180x".
    if (digits == 0) {
        return std::nullopt;
    }
    double value = 0;
    // std::from_chars ignores the locale, so the decimal point is "." on any system and a comma
    // stays free to be a separator.
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + at, value);
    // Turns away 0, which is no usable size, and numbers too large or too small for a double.
    if (error != std::errc() || end != text.data() + at || !(value > 0) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// `at` may equal text.size() but must not pass it, or compare throws std::out_of_range. The
// multiplication sign is two bytes long and is stepped over whole.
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
            // The longest side: a box of 10 by 40 by 25 sorts as 40.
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

// One file on its way through the sort. `index` is its position in the list given; `key` means
// something only when `hasKey` is true. The two views point into the SortKeys of
// arrangedPositions, which must outlive them and stay unchanged.
struct Placed {
    size_t index;
    bool measured;
    bool hasKey;
    double key;
    // The natural sort keys of the name and the folder, for the name and folder orders.
    std::string_view name;
    std::string_view folder;
};

// A folder's natural sort key name by name, each separator below every other byte, so that a
// folder comes before what lies in it and before its siblings whose names begin with its own
// ("Voron", "Voron/Skirts", "Voron 2").
void appendFolderSortKey(std::string& key, std::string_view folder) {
    // In a path that begins with "/" a backslash may be part of a name, so only "/" separates
    // there; other paths are split at either sign.
    const bool posix = !folder.empty() && folder.front() == '/';
    size_t at = 0;
    while (at <= folder.size()) {
        // With no separator left, find_first_of gives npos and the minimum makes it the end of the
        // folder. The last name then sets `at` to size + 1, which ends the loop: "a/b" takes names
        // at 0 and 2 and stops at 4.
        const size_t end = std::min(folder.find_first_of(posix ? "/" : "\\/", at), folder.size());
        if (at > 0) {
            key += '\x01';
        }
        appendNaturalSortKey(key, folder.substr(at, end - at));
        at = end + 1;
    }
}

// The sort keys one after the other: compared often, they are best close.
struct SortKeys {
    std::string bytes;
    // Where each key stops in `bytes`; it starts where the one before stopped. Keys of 4 and 6
    // bytes give 4 and 10, so at(1) is bytes 4 to 9.
    std::vector<size_t> ends;
    void addName(std::string_view name) {
        appendNaturalSortKey(bytes, name);
        ends.push_back(bytes.size());
    }
    void addFolder(std::string_view folder) {
        appendFolderSortKey(bytes, folder);
        ends.push_back(bytes.size());
    }
    // The view is good until the next key is added, which may move `bytes`. `index` must be that
    // of a key already added.
    std::string_view at(size_t index) const {
        const size_t begin = index == 0 ? 0 : ends[index - 1];
        return std::string_view(bytes).substr(begin, ends[index] - begin);
    }
};

// <0, 0 or >0 as `left` goes before, with or after `right` in the order's own direction; files
// the order cannot place are alike.
int compareByOrder(const Placed& left, const Placed& right, FileOrder order) {
    switch (order) {
        case FileOrder::Name:
            return left.name.compare(right.name);
        case FileOrder::Folder: {
            const int folders = left.folder.compare(right.folder);
            // Files of the same folder are ordered by name.
            return folders != 0 ? folders : left.name.compare(right.name);
        }
        case FileOrder::Library:
            return 0;
        default:
            // Calling a file without a key equal to all others would break the sort if keyed files
            // were mixed in: 1 and 2 would both equal it, yet differ. before() prevents this by
            // separating the two groups first.
            if (!left.hasKey || !right.hasKey) {
                return 0;
            }
            return left.key < right.key ? -1 : (right.key < left.key ? 1 : 0);
    }
}

// The order given to std::stable_sort, which needs false for equal files. Both group tests come
// ahead of the direction, so reversing leaves unmeasured files and files without the fact at the
// end.
bool before(const Placed& left, const Placed& right, FileSorting sorting, bool measuredFirst) {
    if (measuredFirst && left.measured != right.measured) {
        return left.measured;
    }
    // Files lacking the fact go last in either direction.
    if (usesFacts(sorting.order) && left.hasKey != right.hasKey) {
        return left.hasKey;
    }
    const int compared = compareByOrder(left, right, sorting.order);
    // Reversing tests for > 0 and does not negate the result: ties then stay false both ways and
    // keep their order.
    return sorting.reversed ? compared > 0 : compared < 0;
}

}  // namespace

// Reads sizes and separators in turn: "180 x 180 x 200" gives three sizes, and "180 200 220" is
// nonsense because nothing separates the numbers.
FitsInText parseFitsIn(const std::string& text) {
    FitsInText result;
    size_t at = 0;
    skipSpaces(text, at);
    if (at == text.size()) {
        return result;
    }
    // Assumed until the whole text has been read, so each early return below reports nonsense.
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
        // After a third size only spaces may follow.
        if (sizes.size() == 3 || !readSeparator(text, at)) {
            return result;
        }
        skipSpaces(text, at);
    }
    if (sizes.size() == 1) {
        // One number stands for a cube: 180 becomes 180 by 180 by 180. Two sizes are left as they
        // are and end as nonsense below.
        sizes = {sizes[0], sizes[0], sizes[0]};
    }
    if (sizes.size() != 3) {
        return result;
    }
    result.kind = FitsInText::Kind::Sizes;
    result.volume = {sizes[0], sizes[1], sizes[2]};
    return result;
}

std::string deepestCommonFolder(const FileList& files) {
    if (files.empty()) {
        return std::string();
    }
    std::string_view common = location::folderView(files.front().second);
    for (const FileEntry& file : files) {
        // The common part can only shrink from file to file, so once it is empty the remaining
        // files need no look.
        common = common.substr(
            0, location::commonFolderLength(common, location::folderView(file.second)));
        if (common.empty()) {
            break;
        }
    }
    // Copied into a string, since `common` is only a view.
    return std::string(common);
}

// Must name the same orders for which sortKey can give a key: before() relies on it to put files
// lacking the fact last.
bool usesFacts(FileOrder order) {
    return order == FileOrder::Size || order == FileOrder::Triangles || order == FileOrder::Volume;
}

// A box of 200 by 50 by 100 fits a volume of 120 by 220 by 60: sorted, 50, 100 and 200 are within
// 60, 120 and 220.
bool fitsIn(const FileFacts& facts, const BuildVolume& volume) {
    // Of the six orientations, smallest against smallest is the one that fits if any does.
    const std::array<double, 3> box = ascending(facts.sizeX, facts.sizeY, facts.sizeZ);
    const std::array<double, 3> room = ascending(volume.x, volume.y, volume.z);
    return box[0] <= room[0] && box[1] <= room[1] && box[2] <= room[2];
}

// These words are what a saved setting holds. If one is changed, a setting saved with the old word
// reads as the library's order.
std::string fileOrderSetting(FileOrder order) {
    switch (order) {
        case FileOrder::Name:
            return "name";
        case FileOrder::Folder:
            return "folder";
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
    // Looks for the order whose word matches, so the two directions cannot disagree. An order
    // missing from this list would read back as the library's.
    for (const FileOrder order : {FileOrder::Name, FileOrder::Folder, FileOrder::Size,
                                  FileOrder::Triangles, FileOrder::Volume}) {
        if (value == fileOrderSetting(order)) {
            return order;
        }
    }
    return FileOrder::Library;
}

// Builds the text keys when the order needs them, drops the files that do not fit, sorts what is
// left and returns only positions; `files` itself is not touched.
std::vector<size_t> arrangedPositions(const FileList& files, const FactsByFileUID& facts,
                                      FileSorting sorting,
                                      const std::optional<BuildVolume>& volume) {
    const FileOrder order = sorting.order;
    const bool byName = order == FileOrder::Name || order == FileOrder::Folder;
    SortKeys names;
    SortKeys folders;
    if (byName) {
        // Only an estimate that saves reallocations; the keys may turn out longer.
        size_t length = 0;
        for (const FileEntry& file : files) {
            length += file.first.size() + 2;
        }
        names.bytes.reserve(length);
        names.ends.reserve(files.size());
    }
    // All keys are added before the loop below takes views of them. Adding one later could move
    // the bytes and leave earlier views dangling.
    for (size_t i = 0; byName && i < files.size(); ++i) {
        names.addName(files[i].first);
        if (order == FileOrder::Folder) {
            folders.addFolder(location::folderView(files[i].second));
        }
    }
    std::vector<Placed> placed;
    placed.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string_view name = byName ? names.at(i) : std::string_view();
        const std::string_view folder =
            order == FileOrder::Folder ? folders.at(i) : std::string_view();
        const FileFacts* fileFacts = facts.find(files[i].fileUid);
        // Only a measured file can be found too large. Dropped files leave gaps in the positions:
        // if file 1 of 0, 1 and 2 is too large, 0 and 2 remain.
        if (volume && fileFacts != nullptr && !fitsIn(*fileFacts, *volume)) {
            continue;
        }
        const std::optional<double> key = sortKey(fileFacts, order);
        // The 0.0 merely fills the field of a file without a key; `hasKey` keeps it from being
        // compared.
        placed.push_back(
            {i, fileFacts != nullptr, key.has_value(), key.value_or(0.0), name, folder});
    }
    const bool measuredFirst = volume.has_value();
    // The library's order needs no sort, and so ignores `reversed`; with a volume, the unmeasured
    // files are still moved behind the measured ones.
    if (order != FileOrder::Library) {
        std::stable_sort(placed.begin(), placed.end(),
                         [sorting, measuredFirst](const Placed& left, const Placed& right) {
                             return before(left, right, sorting, measuredFirst);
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

void arrangeFiles(FileList& files, const FactsByFileUID& facts, FileSorting sorting,
                  const std::optional<BuildVolume>& volume) {
    // All positions are worked out before the first entry is moved, since the names, folders and
    // FileUIDs are read from `files`.
    const std::vector<size_t> positions = arrangedPositions(files, facts, sorting, volume);
    FileList arranged;
    arranged.reserve(positions.size());
    for (const size_t position : positions) {
        // Each position occurs at most once, so no entry is moved from twice. Entries that were
        // filtered out stay behind and are lost when `files` is replaced.
        arranged.push_back(std::move(files[position]));
    }
    files = std::move(arranged);
}
