// The text inputs that filter the lists.
#pragma once

#include <FL/Fl_Input.H>

// An input that leaves Ctrl and a letter other than the editing keys to the window's commands,
// never typing them as control characters.
class CommandKeysInput : public Fl_Input {
public:
    CommandKeysInput(int x, int y, int w, int h, const char* label = nullptr);

    int handle(int event) override;
};

// An input whose Escape clears what was typed (and tells its callback, so the list follows);
// the key stops there and never reaches the window. The window's commands pass as above.
class FilterInput : public CommandKeysInput {
public:
    FilterInput(int x, int y, int w, int h, const char* label = nullptr);

    int handle(int event) override;
};
