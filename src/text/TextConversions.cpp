// UTF-8 and UTF-16 conversions and ASCII lower-casing.
#include "text/TextConversions.h"

#include <algorithm>

namespace {

// Converts between UTF-8 and UTF-16, lower-cases ASCII and prepares stored text for display. The
// conversions are lenient: wideToUtf8 encodes lone surrogates, and utf8ToWide does not check
// continuation bytes. The display side is strict: characterLength accepts well-formed characters
// only, showsAsStored uses it to find texts that need no change, and textForDisplay rebuilds the
// others with replacement characters and, where they are too long, an ellipsis.
constexpr char16_t kReplacementCharacter = 0xFFFD;

// The size of the code point picks one to four bytes; the lead byte takes the top bits and each
// further byte six more. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, so C3 A9. A lone surrogate takes
// the three-byte branch like any other value in that range.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint <= 0xFFFF) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

void appendUtf16(WideString& out, char32_t codePoint) {
    if (codePoint <= 0xFFFF) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // The offset's upper bits go into the high surrogate and its lower ten into the low one:
    // U+1F600 has offset 0xF600, which gives 0xD83D and 0xDE00.
    const char32_t offset = codePoint - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

}  // namespace

std::string wideToUtf8(const WideString& wide) {
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t codePoint = wide[i];
        const bool highSurrogate = codePoint >= 0xD800 && codePoint <= 0xDBFF;
        if (highSurrogate && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            // Undoes the split in appendUtf16: 0xD83D and 0xDE00 give 0x3D * 0x400 + 0x200 +
            // 0x10000 = 0x1F600. The low half is then skipped, or it would be encoded a second
            // time.
            codePoint = (codePoint - 0xD800) * 0x400 + (wide[i + 1] - 0xDC00) + 0x10000;
            ++i;
        }
        appendUtf8(out, codePoint);
    }
    return out;
}

WideString utf8ToWide(const std::string& utf8) {
    WideString out;
    out.reserve(utf8.size());
    const size_t size = utf8.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        size_t length;
        char32_t codePoint;
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else {
            // Stray continuation bytes and 0xF8..0xFF are read as four-byte leads too.
            length = 4;
            codePoint = lead & 0x07;
        }
        // Keeps the loop below from reading past the end. As `i` is less than `size`, the
        // subtraction cannot wrap around.
        if (length > size - i) {
            out.push_back(kReplacementCharacter);
            break;
        }
        for (size_t k = 1; k < length; ++k) {
            // Each byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and then 0x20AC, the
            // euro sign.
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        appendUtf16(out, codePoint);
        i += length;
    }
    return out;
}

// Bytes of longer UTF-8 characters lie outside A-Z and stay as they are. The length does not
// change, so a position in the copy is also valid in the original.
std::string toLower(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

WideString toLowerWide(const WideString& text) {
    WideString out = text;
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return out;
}

namespace {

const char* const kEllipsis = "\xE2\x80\xA6";
constexpr std::size_t kEllipsisBytes = 3;
const char* const kReplacementUtf8 = "\xEF\xBF\xBD";

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 character at `at`, or 0 when none starts there.
std::size_t characterLength(const std::string& text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t smallest = 0;
    char32_t codePoint = 0;
    // NUL is left out of this range and matches no lead pattern below, so it gets 0 and is shown
    // as a replacement character.
    if (lead >= 0x01 && lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        smallest = 0x80;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        smallest = 0x800;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        smallest = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (length > text.size() - at) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if (!isContinuation(next)) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // Rejects longer forms than needed (C0 80 decodes to 0, below 0x80), values past the end of
    // Unicode (F4 90 80 80 is 0x110000) and encoded surrogates (ED A0 80 is 0xD800).
    if (codePoint < smallest || codePoint > 0x10FFFF || surrogate) {
        return 0;
    }
    return length;
}

}  // namespace

bool showsAsStored(const std::string& stored, std::size_t limit) {
    // The size is compared first, so a text that is too long is turned down without being read.
    if (stored.size() > limit) {
        return false;
    }
    for (std::size_t at = 0; at < stored.size();) {
        const std::size_t length = characterLength(stored, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string textForDisplay(const std::string& stored, std::size_t limit) {
    // Nearly every stored name is shown unchanged; a whole library's list is filled through here.
    if (showsAsStored(stored, limit)) {
        return stored;
    }
    std::string shown;
    shown.reserve(std::min(stored.size(), limit));
    // The longest prefix so far, at a character boundary, that leaves room for the ellipsis.
    std::size_t cut = 0;
    std::size_t at = 0;
    while (at < stored.size()) {
        const std::size_t length = characterLength(stored, at);
        if (length == 0) {
            shown += kReplacementUtf8;
            // Just one byte is passed over, so each bad byte gets its own mark and a good
            // character right after it is kept. One byte becomes three here, so a text within the
            // limit can outgrow it; the checks below therefore measure `shown`.
            ++at;
        } else {
            shown.append(stored, at, length);
            at += length;
        }
        // With a limit of 10 and twelve ASCII letters, `cut` stops at 7. The eleventh letter
        // exceeds the limit, and seven letters plus the three-byte ellipsis make exactly 10.
        if (shown.size() + kEllipsisBytes <= limit) {
            cut = shown.size();
        }
        if (shown.size() > limit) {
            shown.resize(cut);
            // With a limit below three bytes `cut` never leaves 0, so the result is empty.
            if (limit >= kEllipsisBytes) {
                shown += kEllipsis;
            }
            return shown;
        }
    }
    return shown;
}
