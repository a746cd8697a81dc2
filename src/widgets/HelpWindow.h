// The Help window (F1).
#pragma once

#include <string>

// Shows `text` in a window titled "Help", replacing the one shown before.
void showHelpWindow(const std::string& text);
