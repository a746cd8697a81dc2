// The string rules of stored locations (with or without the long-path prefix).
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "text/TextConversions.h"

// How a stored file location splits into pieces, its folder and its file name. A POSIX location
// (starting with '/') splits at
// '/' only; every other location is taken as a Windows one with the long-path prefix in
// front: its first three characters are dropped and the rest splits at '\'.
namespace location {

enum class LocationForm { Windows, Posix };

LocationForm formOf(const WideString& location);

// Every piece in order, empty ones included; a trailing separator gives no further piece.
// "\\?\D:\Models\a.stl" gives "", "D:", "Models", "a.stl"; "/home/a.stl" gives "", "home", "a.stl".
std::vector<WideString> pieces(const WideString& location);

// The same pieces in UTF-8, of a location given also as `utf8Location` (its wideToUtf8): cut
// from the UTF-8 form, so that nothing is converted again.
std::vector<std::string> pieces(const WideString& location, const std::string& utf8Location);

// The non-empty pieces without the last one: the folders the import links the file to.
std::vector<WideString> folderNames(const WideString& location);

// The last non-empty piece, as the import's link phase names the file; empty if none.
WideString lastPiece(const WideString& location);

// The characters after the last separator: '\' or '/' for a Windows location, '/' only for
// a POSIX one.
WideString fileName(const WideString& location);
// The same rule on a UTF-8 location.
std::string fileName(const std::string& location);
// The same again, as a view into the location.
std::string_view fileNameView(std::string_view location);

// The folder that holds a location: everything before its last separator (the same
// separators as fileName); the whole location when it has none. UTF-8 in and out.
std::string folderOf(const std::string& location);
// The same folder, as a view into the location.
std::string_view folderView(std::string_view location);

// How much of `folder` is the deepest folder that holds both it and `other` (folders as
// folderView gives them, of locations of one form): the length of their common beginning, cut
// back to where both end or a separator follows in both. "/m/a/b" and "/m/a/c" give 4 ("/m/a").
std::size_t commonFolderLength(std::string_view folder, std::string_view other);

// What of `folder` lies below `top`, without the separator between: empty for `top` itself,
// and `folder` whole when it is not inside `top`.
std::string_view folderBelow(std::string_view folder, std::string_view top);

// The pieces of UTF-8 locations as views. They are cut from the location itself wherever its
// UTF-8 form allows (every POSIX location, every one whose first three characters are ASCII);
// the pieces of any other location are converted one by one and kept here, so every view lasts
// as long as this object and the location it came from.
class PieceViews {
public:
    // Every piece in order, empty ones included, as pieces(location, utf8Location) gives them.
    // Each call reuses the list of the call before.
    const std::vector<std::string_view>& pieces(std::string_view utf8Location);
    // The non-empty pieces without the last one, as folderNames gives them; reused likewise.
    const std::vector<std::string_view>& folderNames(std::string_view utf8Location);
    // The last non-empty piece, as lastPiece gives it; empty if none.
    std::string_view lastPiece(std::string_view utf8Location);

private:
    std::vector<std::string_view> pieces_;
    std::vector<std::string_view> folders_;
    std::deque<std::string> converted_;
};

}  // namespace location
