// StagedFile: one file of an import, its location and name as Files stores them.
#pragma once

#include <string_view>

namespace database {

// Views into text the import keeps for as long as it writes (the walk's packed paths, or copies
// of older records): at a million files a copy of each location would double what it holds.
struct StagedFile {
    // Its location in UTF-8, as Files stores it.
    std::string_view location;
    // The text after the location's last separator, as Files stores FileName.
    std::string_view name;
};

// The staged file of a UTF-8 location, its name cut from it.
StagedFile stagedFile(std::string_view location);

}  // namespace database
