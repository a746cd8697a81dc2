// UTF-8 and UTF-16 conversions and ASCII lower-casing.
#include "text/TextConversions.h"

#include <algorithm>

namespace {

// Converts text between UTF-8 and UTF-16, lower-cases ASCII letters and makes stored text fit for
// a widget. UTF-8 is read through decodeUtf8At, which takes one step and tells how many bytes to
// move on; utf8ToWide, isValidUtf8, showsAsStored and textForDisplay differ in what they do with
// that step. A step is at least one byte long, so their loops end on ill-formed text too. Nothing
// is kept between calls.
constexpr char16_t kReplacementCharacter = 0xFFFD;

// The lead byte's high bits tell the length and each further byte carries six bits: U+20AC becomes
// 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, which is E2 82 AC. Surrogate values are not refused;
// wideToUtf8 relies on that for lone ones.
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
    // The offset fits in 20 bits, ten for each half of the pair: U+1F600 has offset 0xF600 and
    // becomes D83D DE00.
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
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // stays a lone one.
        if (highSurrogate && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            // Undoes the split in appendUtf16: D83D DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 =
            // 0x1F600.
            codePoint = (codePoint - 0xD800) * 0x400 + (wide[i + 1] - 0xDC00) + 0x10000;
            // Without this the low half would be encoded a second time, as a lone surrogate.
            ++i;
        }
        appendUtf8(out, codePoint);
    }
    return out;
}

Utf8Step decodeUtf8At(std::string_view text, std::size_t at) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for ASCII below.
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    // The second byte's range is narrower after some leads: it excludes overlong forms,
    // surrogates and code points past U+10FFFF.
    unsigned char secondLowest = 0x80;
    unsigned char secondHighest = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondLowest = lead == 0xE0 ? 0xA0 : 0x80;
        secondHighest = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondLowest = lead == 0xF0 ? 0x90 : 0x80;
        secondHighest = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Continuation bytes out of place, C0, C1 and F5 to FF start no character, so just this
        // byte is given up.
        return {kReplacementCharacter, 1, false};
    }
    // Keeps the lead's payload bits: the mask is 0x1F for two bytes, 0x0F for three and 0x07 for
    // four.
    char32_t codePoint = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) {
            return {kReplacementCharacter, k, false};
        }
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        const unsigned char lowest = k == 1 ? secondLowest : 0x80;
        const unsigned char highest = k == 1 ? secondHighest : 0xBF;
        if (next < lowest || next > highest) {
            // The byte that does not fit is left out of the length, so the next step starts at it:
            // E2 82 41 gives one U+FFFD for two bytes, then 'A'.
            return {kReplacementCharacter, k, false};
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return {codePoint, length, true};
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decodeUtf8At(text, at);
        if (!step.wellFormed) {
            return false;
        }
        at += step.length;
    }
    return true;
}

WideString utf8ToWide(const std::string& utf8) {
    WideString out;
    // Always enough: a step of one to three bytes gives one unit and a step of four gives two.
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Step step = decodeUtf8At(utf8, at);
        appendUtf16(out, step.codePoint);
        at += step.length;
    }
    return out;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Bytes of multi-byte characters are outside A-Z, so UTF-8 stays intact and the length does not
// change.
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

// The length of a decoded character a widget can show as it is, or 0 when its bytes are shown as
// one U+FFFD: a widget's text would end at a NUL byte.
std::size_t shownCharacterLength(const Utf8Step& step) {
    // 0 cannot be mistaken for a real length, as a step has at least one byte.
    return step.wellFormed && step.codePoint != 0 ? step.length : 0;
}

}  // namespace

bool showsAsStored(const std::string& stored, std::size_t limit) {
    // Tested first, so an overlong text is turned down without being decoded.
    if (stored.size() > limit) {
        return false;
    }
    for (std::size_t at = 0; at < stored.size();) {
        const std::size_t length = shownCharacterLength(decodeUtf8At(stored, at));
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
        const Utf8Step step = decodeUtf8At(stored, at);
        const std::size_t length = shownCharacterLength(step);
        if (length == 0) {
            // Three bytes may replace a single one, so a text within the limit as stored can still
            // outgrow it here.
            shown += kReplacementUtf8;
            // Moves by the step's own length, since `length` is 0 here and the loop would never
            // end.
            at += step.length;
        } else {
            shown.append(stored, at, length);
            at += length;
        }
        // With a limit of 10 and twelve ASCII letters, `cut` stops at 7; the eleventh letter
        // passes the limit, and seven letters plus the ellipsis make exactly 10 bytes.
        if (shown.size() + kEllipsisBytes <= limit) {
            cut = shown.size();
        }
        if (shown.size() > limit) {
            shown.resize(cut);
            // Under a limit of three bytes `cut` has stayed 0, so the result is empty.
            if (limit >= kEllipsisBytes) {
                shown += kEllipsis;
            }
            return shown;
        }
    }
    return shown;
}
