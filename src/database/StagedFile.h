// StagedFile: one file of an import, its path converted and split once for all the writes.
#pragma once

#include <string>
#include <vector>

#include "text/TextConversions.h"

namespace database {

struct StagedFile {
    // Its location in UTF-8, as Files stores it.
    std::string location;
    // The text after the location's last separator, as Files stores FileName.
    std::string name;
    // Every piece of the location in UTF-8 and in order, empty ones included (location::pieces).
    std::vector<std::string> pieces;
};

// A staged file of `path`, whose UTF-8 form is `location`.
StagedFile stageFile(const WideString& path, std::string location);

// The non-empty pieces without the last one: the folders the file is linked to as tags.
std::vector<std::string> folderNames(const StagedFile& file);

// The last non-empty piece, as the link phase names the file; empty if none.
const std::string& lastPiece(const StagedFile& file);

}  // namespace database
