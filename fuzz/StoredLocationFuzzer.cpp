// The pieces, folders and names of a stored location, in both forms, on any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/StoredLocation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string utf8(reinterpret_cast<const char*>(data), size);
    const WideString location = utf8ToWide(utf8);
    const std::vector<WideString> pieces = location::pieces(location);
    const std::vector<WideString> folders = location::folderNames(location);
    const WideString last = location::lastPiece(location);
    const WideString name = location::fileName(location);
    const std::string folder = location::folderOf(utf8);
    location::formOf(location);

    // Folders are the non-empty pieces but the last, so never more than the pieces.
    if (folders.size() > pieces.size()) {
        std::abort();
    }
    for (const WideString& piece : folders) {
        if (piece.empty()) {
            std::abort();
        }
    }
    // Both the file name and the folder are parts of the location itself.
    if (name.size() > location.size() ||
        location.compare(location.size() - name.size(), name.size(), name) != 0) {
        std::abort();
    }
    if (folder.size() > utf8.size() || utf8.compare(0, folder.size(), folder) != 0) {
        std::abort();
    }
    (void)last;
    return 0;
}
