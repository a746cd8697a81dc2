// The start-up settings of the main window and how they are read from config.ini.
#pragma once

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
