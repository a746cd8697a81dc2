// The window size and full-screen setting read from config.ini, checked and fitted to the screen.
#include "app/WindowSettings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "text/TextConversions.h"

namespace {

// Turns settings text into window sizes and places, and places back into text. Configured sizes go
// through readWindowSettings and then fitToScreen, which replace an unusable value and say so on
// standard error. A remembered geometry goes through parseWindowGeometry, which takes all four
// numbers or none and prints nothing, and then placedOnScreen. The functions share no state.
const char* const kDefaultWidth = "800";
const char* const kDefaultHeight = "600";

// Decimal string-to-int as the C library reads it (leading blanks, a sign, digits, the rest
// ignored), but refusing text without a number, values outside int, and sizes below 1.
int readWindowSize(const IniReader& config, const std::string& key, const char* defaultText) {
    const std::string text = config.getValue("Window", key, defaultText);
    const int defaultValue = std::atoi(defaultText);
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would make a good value
    // look out of range.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // Without digits strtol leaves `end` at the start: "abc" falls back to the default, while
    // "800px" reads as 800.
    const bool readNumber = end != begin;
    const bool inRange = errno != ERANGE && value >= INT_MIN && value <= INT_MAX;
    if (readNumber && inRange && value >= 1) {
        return static_cast<int>(value);
    }
    std::cerr << "config.ini: window " << key << " \"" << text << "\" is not a usable size, using "
              << defaultValue << std::endl;
    return defaultValue;
}

int fitToScreenSize(const char* key, int size, int screenSize) {
    // A screen size below 1 gives nothing to fit to, so the size passes unchanged.
    if (screenSize < 1 || size <= screenSize) {
        return size;
    }
    std::cerr << "config.ini: window " << key << " " << size << " is larger than the screen, using "
              << screenSize << std::endl;
    return screenSize;
}

}  // namespace

WindowSettings readWindowSettings(const IniReader& config) {
    WindowSettings settings;
    settings.width = readWindowSize(config, "width", kDefaultWidth);
    settings.height = readWindowSize(config, "height", kDefaultHeight);
    // Only "true", in any case, turns it on; "1" or "yes" leaves it off.
    settings.fullscreen = toLower(config.getValue("Graphics", "fullscreen", "false")) == "true";
    return settings;
}

WindowSettings fitToScreen(WindowSettings settings, int screenWidth, int screenHeight) {
    settings.width = fitToScreenSize("width", settings.width, screenWidth);
    settings.height = fitToScreenSize("height", settings.height, screenHeight);
    return settings;
}

bool readIntegers(const std::string& text, int* values, int count) {
    // The numbers gather here first, so a failure at a later one leaves `values` untouched.
    // `count` must not be negative.
    std::vector<int> read(static_cast<std::size_t>(count));
    const char* next = text.data();
    const char* const end = text.data() + text.size();
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (next == end || *next != ',') {
                return false;
            }
            ++next;
        }
        // from_chars skips no blanks and takes no '+', so "120, 80" is refused; a number too large
        // for int fails too.
        const std::from_chars_result number = std::from_chars(next, end, read[i]);
        if (number.ec != std::errc()) {
            return false;
        }
        next = number.ptr;
    }
    if (next != end) {
        return false;
    }
    std::copy(read.begin(), read.end(), values);
    return true;
}

bool parseWindowGeometry(const std::string& text, WindowGeometry& geometry) {
    int values[4] = {};
    // Only the sizes must be positive; x and y may be negative, as on a monitor left of the main
    // one.
    if (!readIntegers(text, values, 4) || values[2] < 1 || values[3] < 1) {
        return false;
    }
    geometry = {values[0], values[1], values[2], values[3]};
    return true;
}

std::string integersText(std::initializer_list<int> values) {
    std::string text;
    for (const int value : values) {
        text += (text.empty() ? "" : ",") + std::to_string(value);
    }
    return text;
}

std::string windowGeometryText(const WindowGeometry& geometry) {
    return integersText({geometry.x, geometry.y, geometry.w, geometry.h});
}

WindowGeometry placedOnScreen(WindowGeometry geometry, const WindowGeometry& screen, int leastWidth,
                              int leastHeight) {
    // The screen's limit is applied last, so it wins over the least size on a small screen. The
    // size never exceeds max(screen, 1), which keeps the upper bound of each clamp below from
    // falling under its lower one, as std::clamp requires.
    geometry.w = std::min(std::max(geometry.w, leastWidth), std::max(screen.w, 1));
    geometry.h = std::min(std::max(geometry.h, leastHeight), std::max(screen.h, 1));
    // With a screen from 0 to 1920 and a width of 1010, x may be at most 910, so a remembered 1500
    // becomes 910.
    geometry.x = std::clamp(geometry.x, screen.x, screen.x + std::max(screen.w, 1) - geometry.w);
    geometry.y = std::clamp(geometry.y, screen.y, screen.y + std::max(screen.h, 1) - geometry.h);
    return geometry;
}
