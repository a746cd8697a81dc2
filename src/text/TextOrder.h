// Orders and number forms for what the lists and the status bar show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether `left` goes before `right` in a list sorted by name: ASCII letters in any case alike,
// runs of digits by their value ("Part 2" before "Part 10"), other bytes by their value. Names
// alike in that order go by their bytes, so the order is total.
bool comesBeforeByName(const std::string& left, const std::string& right);

// A key whose bytes sort as compareNaturally sorts the name: ASCII letters made small, each run
// of digits without its leading zeros and after a byte for its length. Two keys are equal when
// compareNaturally says 0.
std::string naturalSortKey(std::string_view name);
// The same key added to the end of `keys`.
void appendNaturalSortKey(std::string& keys, std::string_view name);

// The same natural order alone, as <0, 0 or >0: names that differ only in letter case or leading
// zeros compare equal, so that a stable sort keeps them as they were.
int compareNaturally(std::string_view left, std::string_view right);

// The decimal digits of `count` with a comma between each group of three: "20,000".
std::string withThousandsSeparators(std::size_t count);
