// The one conversion and the one split of each path an import writes.
#include "database/StagedFile.h"

#include "text/StoredLocation.h"

namespace database {

StagedFile stageFile(const WideString& path, std::string location) {
    StagedFile file;
    file.pieces = location::pieces(path, location);
    file.name = location::fileName(location);
    file.location = std::move(location);
    return file;
}

std::vector<std::string> folderNames(const StagedFile& file) {
    std::vector<std::string> result;
    for (const std::string& piece : file.pieces) {
        if (!piece.empty()) {
            result.push_back(piece);
        }
    }
    if (!result.empty()) {
        result.pop_back();
    }
    return result;
}

const std::string& lastPiece(const StagedFile& file) {
    static const std::string kNone;
    for (auto piece = file.pieces.rbegin(); piece != file.pieces.rend(); ++piece) {
        if (!piece->empty()) {
            return *piece;
        }
    }
    return kNone;
}

}  // namespace database
