// The start-up settings of the main window and how they are read from config.ini.
#pragma once

#include <initializer_list>
#include <string>

#include "app/IniReader.h"

struct WindowSettings {
    int width = 800;
    int height = 600;
    bool fullscreen = false;
};

// The three start-up look-ups. A width or height that is not a positive int falls back to
// its default, with one line on standard error naming the key and the value used.
WindowSettings readWindowSettings(const IniReader& config);

// A size larger than the screen is reduced to the screen's, with one line on standard error:
// the window system cannot make or draw a window of tens of thousands of pixels.
WindowSettings fitToScreen(WindowSettings settings, int screenWidth, int screenHeight);

// Where a window is and how large, in pixels of the screen.
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// `count` integers separated by commas ("120,80,1010,730"), nothing else; false for any other
// text, and `values` is then left as it was.
bool readIntegers(const std::string& text, int* values, int count);
// The integers as readIntegers reads them back.
std::string integersText(std::initializer_list<int> values);

// A remembered geometry as kept in the settings: "x,y,width,height"; false unless both sizes
// are positive.
bool parseWindowGeometry(const std::string& text, WindowGeometry& geometry);
std::string windowGeometryText(const WindowGeometry& geometry);

// A remembered geometry brought onto the screen area `screen`: no larger than it (nor smaller
// than the least size, where the screen holds that), and moved to lie wholly on it.
WindowGeometry placedOnScreen(WindowGeometry geometry, const WindowGeometry& screen, int leastWidth,
                              int leastHeight);
