// The natural order of names and thousands separators.
#include "text/TextOrder.h"

namespace {

// Orders names with runs of digits taken as numbers, and groups the digits of counts.
// compareNaturally walks two names side by side, while appendNaturalSortKey turns one name into
// bytes that sort the same way, so a change to how either treats letters, zeros or digit runs must
// be made in both. comesBeforeByName settles the ties that the natural order leaves.
bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}

char lowerAscii(char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// The end of the run of digits that starts at `at`.
std::size_t digitsEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    return at;
}

// Compares two runs of digits by value, however long: <0, 0 or >0.
int compareNumbers(std::string_view left, std::size_t leftBegin, std::size_t leftEnd,
                   std::string_view right, std::size_t rightBegin, std::size_t rightEnd) {
    // Leading zeros add nothing to the value.
    while (leftBegin + 1 < leftEnd && left[leftBegin] == '0') {
        // Stops before the last digit, so "000" keeps one zero and equals "0".
        ++leftBegin;
    }
    while (rightBegin + 1 < rightEnd && right[rightBegin] == '0') {
        ++rightBegin;
    }
    const std::size_t leftLength = leftEnd - leftBegin;
    const std::size_t rightLength = rightEnd - rightBegin;
    // With the zeros gone, the longer run is the larger number; nothing is converted to an
    // integer, so no run can overflow.
    if (leftLength != rightLength) {
        return leftLength < rightLength ? -1 : 1;
    }
    return left.substr(leftBegin, leftLength).compare(right.substr(rightBegin, rightLength));
}

}  // namespace

int compareNaturally(std::string_view left, std::string_view right) {
    std::size_t l = 0;
    std::size_t r = 0;
    while (l < left.size() && r < right.size()) {
        if (isDigit(left[l]) && isDigit(right[r])) {
            const std::size_t leftEnd = digitsEnd(left, l);
            const std::size_t rightEnd = digitsEnd(right, r);
            const int numbers = compareNumbers(left, l, leftEnd, right, r, rightEnd);
            if (numbers != 0) {
                return numbers;
            }
            // Equal runs may differ in length: after "a007" and "a7", l is 4 and r is 2.
            l = leftEnd;
            r = rightEnd;
            continue;
        }
        // Compared unsigned, so that non-ASCII bytes come after ASCII ones even where char is
        // signed.
        const auto leftByte = static_cast<unsigned char>(lowerAscii(left[l]));
        const auto rightByte = static_cast<unsigned char>(lowerAscii(right[r]));
        if (leftByte != rightByte) {
            return leftByte < rightByte ? -1 : 1;
        }
        ++l;
        ++r;
    }
    const bool leftLeft = l < left.size();
    const bool rightLeft = r < right.size();
    // When one name begins the other, the shorter goes first: "Part" before "Part 2".
    return leftLeft == rightLeft ? 0 : (leftLeft ? 1 : -1);
}

std::string naturalSortKey(std::string_view name) {
    std::string key;
    key.reserve(name.size() + 2);
    appendNaturalSortKey(key, name);
    return key;
}

void appendNaturalSortKey(std::string& key, std::string_view name) {
    std::size_t at = 0;
    while (at < name.size()) {
        if (!isDigit(name[at])) {
            key += lowerAscii(name[at]);
            ++at;
            continue;
        }
        const std::size_t end = digitsEnd(name, at);
        while (at + 1 < end && name[at] == '0') {
            ++at;
        }
        // A length byte among the digits' own bytes keeps a run's place against any other
        // byte; runs of up to eight digits say their length in it, longer ones in four more.
        const std::size_t length = end - at;
        if (length <= 8) {
            // One digit gives '0', eight give '7'. "Part 2" becomes "part 02" and "Part 10"
            // becomes "part 110", so 2 sorts before 10.
            key += static_cast<char>('0' + length - 1);
        } else {
            // '8' sorts after the shorter runs' bytes, and the length follows with its highest
            // byte first so that longer runs sort later. These bytes can be NUL, so a key must not
            // be handled as a C string.
            key += '8';
            for (int shift = 24; shift >= 0; shift -= 8) {
                key += static_cast<char>((length >> shift) & 0xFF);
            }
        }
        key.append(name.substr(at, length));
        at = end;
    }
}

bool comesBeforeByName(const std::string& left, const std::string& right) {
    const int natural = compareNaturally(left, right);
    // "Part 02" and "Part 2" tie in the natural order; their bytes put "Part 02" first.
    return natural != 0 ? natural < 0 : left < right;
}

std::string withThousandsSeparators(std::size_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: in 20000 the comma falls at i = 2, with three left. The
        // test for i > 0 keeps 100 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}
