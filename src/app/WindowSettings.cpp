// The window size and full-screen setting read from config.ini, checked and fitted to the screen.
#include "app/WindowSettings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "text/TextConversions.h"

namespace {

const char* const kDefaultWidth = "800";
const char* const kDefaultHeight = "600";

// Decimal string-to-int as the C library reads it (leading blanks, a sign, digits, the rest
// ignored), but refusing text without a number, values outside int, and sizes below 1.
int readWindowSize(const IniReader& config, const std::string& key, const char* defaultText) {
    const std::string text = config.getValue("Window", key, defaultText);
    const int defaultValue = std::atoi(defaultText);
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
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
    settings.fullscreen = toLower(config.getValue("Graphics", "fullscreen", "false")) == "true";
    return settings;
}

WindowSettings fitToScreen(WindowSettings settings, int screenWidth, int screenHeight) {
    settings.width = fitToScreenSize("width", settings.width, screenWidth);
    settings.height = fitToScreenSize("height", settings.height, screenHeight);
    return settings;
}
