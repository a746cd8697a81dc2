// UTF-8 and UTF-16 conversions and ASCII lower-casing of both.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-16 text: paths from the directory walk and tag names on their way into the database.
using WideString = std::u16string;

// Encodes UTF-16 as UTF-8; a lone surrogate is encoded as the three bytes of its own value.
std::string wideToUtf8(const WideString& wide);

// Decodes UTF-8, replacing each ill-formed subsequence by one U+FFFD: a lead byte with the
// continuation bytes that may follow it, up to the first that may not (so C0 AF, an overlong
// '/', gives two). A sequence cut short by the end of the input yields one U+FFFD and ends the
// conversion.
WideString utf8ToWide(const std::string& utf8);

// One step of decoding UTF-8 at `at` (below text.size()): a well-formed character with its code
// point, or the bytes that stand for one U+FFFD. `length` is at least 1.
struct Utf8Step {
    char32_t codePoint;
    std::size_t length;
    bool wellFormed;
};
Utf8Step decodeUtf8At(std::string_view text, std::size_t at);

// True when every byte of `text` belongs to a well-formed UTF-8 character (a NUL byte is one).
bool isValidUtf8(std::string_view text);

// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
int hexDigitValue(char c);

// Lower-case copies under the "C" locale: only A-Z change.
std::string toLower(const std::string& text);
WideString toLowerWide(const WideString& text);

// The most bytes a widget is given of one text read from a library; far longer lines make
// X requests the server refuses, which ends the program.
constexpr std::size_t kLongestDisplayText = 1024;

// What a widget shows for a stored text: valid UTF-8 in which each NUL byte and each ill-formed
// subsequence (as utf8ToWide replaces them) reads as one U+FFFD, at most `limit` bytes long; a
// longer text is cut at a character boundary and ends in "…".
std::string textForDisplay(const std::string& stored, std::size_t limit = kLongestDisplayText);

// True when textForDisplay would give the text back unchanged, so a caller may show it as stored
// without the copy.
bool showsAsStored(const std::string& stored, std::size_t limit = kLongestDisplayText);
