// The parse of the fits-in sizes, the fit in any axis-aligned orientation and the sort orders.
#include "browser/FileArrangement.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "text/TextConversions.h"

namespace {

// The multiplication sign in UTF-8, as the input's hint shows it.
const std::string kTimesSign = "\xc3\x97";

// Compares characters directly, since the bytes of a UTF-8 sign can be negative chars, for which
// std::isdigit is undefined.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Moves `at` itself; it stops at text.size() at the latest, which parseFitsIn takes as the end of
// the input.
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
        // A second point ends the number: "1.2.3" reads as 1.2 and leaves ".3", which
        // readSeparator then refuses.
        point = point || text[at] == '.';
        digits += isDigit(text[at]) ? 1 : 0;
        ++at;
    }
    // Catches a lone "." as well as a place where no number starts.
    if (digits == 0) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + at, value);
    // The conversion must use up the whole run of characters and stay in range; zero is refused
    // too, as a size must be positive.
    if (error != std::errc() || end != text.data() + at || !(value > 0) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Steps past one separator, or returns false with `at` unmoved. The multiplication sign takes two
// bytes, so it is compared as a string and not as a character.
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
            // The longest edge decides: a model of 10 x 20 x 5 sorts as 20.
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

// One file that stays in the list. `index` is its place in the unsorted list, and `lowerName` is
// filled only when sorting by name.
struct Placed {
    size_t index;
    bool measured;
    std::optional<double> key;
    std::string lowerName;
};

// A strict ordering for std::stable_sort: where neither side comes before the other, the files
// keep the order they had.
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
    // Files that lack the fact go after those that have it.
    if (left.key.has_value() != right.key.has_value()) {
        return left.key.has_value();
    }
    // Smallest first. Two files without a key count as equal, so an empty key is never read.
    return left.key.has_value() && *left.key < *right.key;
}

}  // namespace

// Reads one size or three, with a separator between them: "200 x 200 x 250" gives those three
// sizes, and "200" alone gives a cube of 200.
FitsInText parseFitsIn(const std::string& text) {
    FitsInText result;
    size_t at = 0;
    skipSpaces(text, at);
    if (at == text.size()) {
        return result;
    }
    // Set ahead of the loop, so that each early return below reports a refusal; only input that
    // passes all checks changes it again.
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
        // Text after a third size is refused. After a separator another size must follow, so
        // "200x" fails in readSize on the next turn.
        if (sizes.size() == 3 || !readSeparator(text, at)) {
            return result;
        }
        skipSpaces(text, at);
    }
    if (sizes.size() == 1) {
        sizes = {sizes[0], sizes[0], sizes[0]};
    }
    // Two sizes are refused. A comma is a separator and no decimal mark, so "200,5" reads as 200
    // and 5 and ends here.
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
    // A model of 30 x 10 x 20 becomes 10, 20, 30 and a room of 20 x 30 x 15 becomes 15, 20, 30: it
    // fits, since equal sizes count as fitting.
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

// Tries the texts of fileOrderSetting, so both directions share one set of words. An unknown or
// empty value falls back to the library's order, as "library" itself does.
FileOrder fileOrderFromSetting(const std::string& value) {
    for (const FileOrder order :
         {FileOrder::Name, FileOrder::Size, FileOrder::Triangles, FileOrder::Volume}) {
        if (value == fileOrderSetting(order)) {
            return order;
        }
    }
    return FileOrder::Library;
}

// Drops the files known not to fit `volume`, sorts the rest and replaces `files` with the result;
// dropped entries are gone from the caller's list.
void arrangeFiles(FileList& files, const FactsByLocation& facts, FileOrder order,
                  const std::optional<BuildVolume>& volume) {
    std::vector<Placed> placed;
    placed.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const auto found = facts.find(files[i].second);
        const FileFacts* fileFacts = found == facts.end() ? nullptr : &found->second;
        // Only a measured file can be ruled out. One without facts stays and is sorted behind the
        // measured ones.
        if (volume && fileFacts != nullptr && !fitsIn(*fileFacts, *volume)) {
            continue;
        }
        Placed entry{i, fileFacts != nullptr, sortKey(fileFacts, order), std::string()};
        // Lowered once for each file here and not again in each comparison of the sort.
        if (order == FileOrder::Name) {
            entry.lowerName = toLower(files[i].first);
        }
        placed.push_back(std::move(entry));
    }
    const bool measuredFirst = volume.has_value();
    // Even in the library's order a given volume needs the sort, to bring the measured files to
    // the front.
    if (measuredFirst || order != FileOrder::Library) {
        std::stable_sort(placed.begin(), placed.end(),
                         [order, measuredFirst](const Placed& left, const Placed& right) {
                             return before(left, right, order, measuredFirst);
                         });
    }
    FileList arranged;
    arranged.reserve(placed.size());
    for (const Placed& entry : placed) {
        // Each index occurs once in `placed`, so no entry is moved from twice.
        arranged.push_back(std::move(files[entry.index]));
    }
    files = std::move(arranged);
}
