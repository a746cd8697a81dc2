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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const WideString decoded = utf8ToWide(bytes);
    const std::string encoded = wideToUtf8(decoded);
    if (toLower(bytes).size() != bytes.size()) {
        std::abort();
    }
    // Any stored text is shown within the limit, and what is shown is left as it is.
    const std::string shown = textForDisplay(bytes);
    if (shown.size() > kLongestDisplayText || textForDisplay(shown) != shown) {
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
