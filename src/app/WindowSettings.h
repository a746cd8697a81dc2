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
