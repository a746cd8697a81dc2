// The UTF-8 / UTF-16 conversions, lower-casing and display shortening on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/TextConversions.h"

namespace {

bool hasSurrogate(const WideString& text) {
    for (const char16_t unit : text) {
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

bool hasLoneSurrogate(const WideString& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
        const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
        if (low) {
            return true;
        }
        if (high) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return true;
            }
            ++i;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const WideString decoded = utf8ToWide(bytes);
    const std::string encoded = wideToUtf8(decoded);
    // Decoding gives whole characters only, and exactly valid UTF-8 comes back as it was.
    if (hasLoneSurrogate(decoded) || !isValidUtf8(encoded) ||
        (encoded == bytes) != isValidUtf8(bytes)) {
        std::abort();
    }
    if (toLower(bytes).size() != bytes.size()) {
        std::abort();
    }
    // Any stored text is shown within the limit, and what is shown is left as it is.
    const std::string shown = textForDisplay(bytes);
    if (shown.size() > kLongestDisplayText || textForDisplay(shown) != shown) {
        std::abort();
    }
    // Text without NUL bytes is shown with the replacements the conversion gives.
    if (bytes.find('\0') == std::string::npos && encoded.size() <= kLongestDisplayText &&
        shown != encoded) {
        std::abort();
    }

    // The same bytes read as UTF-16 units.
    WideString wide(size / 2, u'\0');
    std::memcpy(wide.data(), data, wide.size() * 2);
    if (toLowerWide(wide).size() != wide.size()) {
        std::abort();
    }
    // Text without surrogates survives the trip to UTF-8 and back unchanged.
    if (!hasSurrogate(wide) && utf8ToWide(wideToUtf8(wide)) != wide) {
        std::abort();
    }
    return 0;
}
