// The text inputs that filter the lists.
#pragma once

#include <FL/Fl_Input.H>

// An input whose Escape clears what was typed (and tells its callback, so the list follows);
// the key stops there and never reaches the window. Ctrl and a letter other than the editing
// keys are the window's commands, never typed into the filter.
class FilterInput : public Fl_Input {
public:
    FilterInput(int x, int y, int w, int h, const char* label = nullptr);

    int handle(int event) override;
};
