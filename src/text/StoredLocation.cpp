// The string rules of stored locations: their pieces, file name and folder.
#include "text/StoredLocation.h"

namespace location {

namespace {

// The long-path prefix "\\?\" minus its last backslash, which starts the drive's piece.
constexpr size_t kWindowsPrefixLength = 3;

// Leading and doubled separators leave empty pieces; they are dropped here, so "/home//a.stl"
// gives "home" and "a.stl".
std::vector<WideString> nonEmptyPieces(const WideString& location) {
    std::vector<WideString> result;
    for (WideString& piece : pieces(location)) {
        if (!piece.empty()) {
            result.push_back(std::move(piece));
        }
    }
    return result;
}

// A leading separator gives an empty first piece, a trailing one gives nothing: "/a/b/" splits
// into "", "a" and "b". An empty text has no pieces.
template <typename Text>
std::vector<Text> splitAt(const Text& rest, typename Text::value_type separator) {
    std::vector<Text> result;
    size_t start = 0;
    while (start < rest.size()) {
        const size_t end = rest.find(separator, start);
        if (end == Text::npos) {
            result.push_back(rest.substr(start));
            break;
        }
        result.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// A location shorter than `count` is judged by the characters it has.
bool startsWithAscii(const WideString& location, size_t count) {
    for (size_t i = 0; i < count && i < location.size(); ++i) {
        if (location[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The first character alone decides; whatever does not begin with "/", the empty location
// included, counts as Windows.
LocationForm formOf(const WideString& location) {
    return !location.empty() && location.front() == u'/' ? LocationForm::Posix
                                                         : LocationForm::Windows;
}

std::vector<WideString> pieces(const WideString& location) {
    if (formOf(location) == LocationForm::Posix) {
        return splitAt(location, u'/');
    }
    // The first three characters are dropped unseen, so a Windows location has to carry the
    // prefix. "\\?\C:\a.stl" leaves "\C:\a.stl" and gives "", "C:" and "a.stl", with an empty
    // first piece as in the POSIX form. Only the backslash splits here.
    return splitAt(location.size() > kWindowsPrefixLength ? location.substr(kWindowsPrefixLength)
                                                          : WideString(),
                   u'\\');
}

// `utf8Location` must be the UTF-8 form of `location`: the form is judged on one and the pieces
// are mostly cut from the other.
std::vector<std::string> pieces(const WideString& location, const std::string& utf8Location) {
    if (formOf(location) == LocationForm::Posix) {
        return splitAt(utf8Location, '/');
    }
    // ASCII characters are one byte each, and the separators ASCII: the pieces of the UTF-8
    // form are the UTF-8 of the pieces.
    if (startsWithAscii(location, kWindowsPrefixLength)) {
        return splitAt(utf8Location.size() > kWindowsPrefixLength
                           ? utf8Location.substr(kWindowsPrefixLength)
                           : std::string(),
                       '\\');
    }
    // With a wider character among the first three, three bytes are not three characters, so the
    // wide form is cut and each piece converted.
    std::vector<std::string> result;
    for (const WideString& piece : pieces(location)) {
        result.push_back(wideToUtf8(piece));
    }
    return result;
}

// The last non-empty piece is taken for the file name and dropped: "\\?\C:\models\a.stl" gives
// "C:" and "models".
std::vector<WideString> folderNames(const WideString& location) {
    std::vector<WideString> result = nonEmptyPieces(location);
    if (!result.empty()) {
        result.pop_back();
    }
    return result;
}

// Looks past trailing separators, unlike fileName: for "/a/b/" this gives "b" and fileName an
// empty text.
WideString lastPiece(const WideString& location) {
    std::vector<WideString> all = nonEmptyPieces(location);
    return all.empty() ? WideString() : all.back();
}

WideString fileName(const WideString& location) {
    // In a POSIX location the backslash is an ordinary character of a name: "/a/b\c.stl" has the
    // file name "b\c.stl". In the Windows form both characters separate.
    const size_t separator = formOf(location) == LocationForm::Posix
                                 ? location.find_last_of(u'/')
                                 : location.find_last_of(u"\\/");
    return separator == WideString::npos ? location : location.substr(separator + 1);
}

std::string fileName(const std::string& location) {
    return std::string(fileNameView(location));
}

// The view points into the caller's bytes and lives no longer than they do. Searching byte by byte
// works because no byte of a longer UTF-8 character equals an ASCII separator.
std::string_view fileNameView(std::string_view location) {
    const bool posix = !location.empty() && location.front() == '/';
    const size_t separator = location.find_last_of(posix ? "/" : "\\/");
    return separator == std::string_view::npos ? location : location.substr(separator + 1);
}

std::string folderOf(const std::string& location) {
    return std::string(folderView(location));
}

std::string_view folderView(std::string_view location) {
    const bool posix = !location.empty() && location.front() == '/';
    const size_t separator = location.find_last_of(posix ? "/" : "\\/");
    // Without a separator the whole location comes back, and "/a.stl" gives an empty folder.
    return separator == std::string_view::npos ? location : location.substr(0, separator);
}

namespace {

bool isSeparatorIn(std::string_view folder, char character) {
    const bool posix = !folder.empty() && folder.front() == '/';
    return character == '/' || (!posix && character == '\\');
}

// Whether a folder ends at `at`: its end or a separator there.
bool folderEndsAt(std::string_view folder, std::size_t at) {
    return at == folder.size() || isSeparatorIn(folder, folder[at]);
}

}  // namespace

std::size_t commonFolderLength(std::string_view folder, std::string_view other) {
    std::size_t length = 0;
    while (length < folder.size() && length < other.size() && folder[length] == other[length]) {
        ++length;
    }
    // Equal characters may end within a name, so the length steps back until a folder ends there
    // in both. "/a/bc" and "/a/bd" agree on 4 characters and step back to 2, which is "/a";
    // nothing in common gives 0.
    while (length > 0 && !(folderEndsAt(folder, length) && folderEndsAt(other, length))) {
        --length;
    }
    return length;
}

// "/a/b/c" below "/a" is "b/c", and a folder equal to `top` gives an empty view. "/ab" only shares
// letters with "/a" and comes back whole. `top` is expected without a trailing separator, because
// the character after it has to be one.
std::string_view folderBelow(std::string_view folder, std::string_view top) {
    if (folder.size() < top.size() || folder.substr(0, top.size()) != top ||
        !folderEndsAt(folder, top.size())) {
        return folder;
    }
    return folder.size() == top.size() ? std::string_view() : folder.substr(top.size() + 1);
}

// The returned list is a member that the next call overwrites, folderNames and lastPiece included,
// as both go through here. On the usual path the views point into `utf8Location`, which must
// outlive them.
const std::vector<std::string_view>& PieceViews::pieces(std::string_view utf8Location) {
    pieces_.clear();
    const bool posix = !utf8Location.empty() && utf8Location.front() == '/';
    bool asciiPrefix = true;
    for (size_t i = 0; i < kWindowsPrefixLength && i < utf8Location.size(); ++i) {
        // Without the cast a byte from 0x80 up would be negative where char is signed, and pass as
        // ASCII.
        asciiPrefix = asciiPrefix && static_cast<unsigned char>(utf8Location[i]) < 0x80;
    }
    if (posix || asciiPrefix) {
        const std::string_view rest = posix ? utf8Location
                                      : utf8Location.size() > kWindowsPrefixLength
                                          ? utf8Location.substr(kWindowsPrefixLength)
                                          : std::string_view();
        const char separator = posix ? '/' : '\\';
        size_t start = 0;
        // The same cutting as splitAt, but into views, so no piece is copied.
        while (start < rest.size()) {
            const size_t end = rest.find(separator, start);
            if (end == std::string_view::npos) {
                pieces_.push_back(rest.substr(start));
                break;
            }
            pieces_.push_back(rest.substr(start, end - start));
            start = end + 1;
        }
        return pieces_;
    }
    // The three characters dropped may end inside a UTF-8 sequence, or split a surrogate pair.
    const std::string whole(utf8Location);
    // The qualified name is needed: inside the class, plain `pieces` finds the member and not the
    // namespace's function.
    for (std::string& piece : location::pieces(utf8ToWide(whole), whole)) {
        converted_.push_back(std::move(piece));
        // The view refers to the string kept in `converted_`, so those strings must stay in place
        // while more are added.
        pieces_.push_back(converted_.back());
    }
    return pieces_;
}

const std::vector<std::string_view>& PieceViews::folderNames(std::string_view utf8Location) {
    // A list of its own, since the loop below reads `pieces_` while this one is filled.
    folders_.clear();
    for (const std::string_view piece : pieces(utf8Location)) {
        if (!piece.empty()) {
            folders_.push_back(piece);
        }
    }
    if (!folders_.empty()) {
        folders_.pop_back();
    }
    return folders_;
}

std::string_view PieceViews::lastPiece(std::string_view utf8Location) {
    const std::vector<std::string_view>& all = pieces(utf8Location);
    // Searched from the end, so empty pieces after the last name are passed over; a location with
    // no name at all gives an empty view.
    for (auto piece = all.rbegin(); piece != all.rend(); ++piece) {
        if (!piece->empty()) {
            return *piece;
        }
    }
    return std::string_view();
}

}  // namespace location
