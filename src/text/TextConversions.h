// UTF-8 and UTF-16 conversions and ASCII lower-casing of both.
#pragma once

#include <string>

// UTF-16 text: paths from the directory walk and tag names on their way into the database.
using WideString = std::u16string;

// Encodes UTF-16 as UTF-8; a lone surrogate is encoded as the three bytes of its own value.
std::string wideToUtf8(const WideString& wide);

// Decodes UTF-8 without validation. A sequence cut short by the end of the input yields
// U+FFFD and ends the conversion.
WideString utf8ToWide(const std::string& utf8);

// Lower-case copies under the "C" locale: only A-Z change.
std::string toLower(const std::string& text);
WideString toLowerWide(const WideString& text);
