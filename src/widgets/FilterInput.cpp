// The text inputs: Escape in a filter, and the window's command keys passed on.
#include "widgets/FilterInput.h"

#include <FL/Fl.H>

#include <string>

namespace {

// Ctrl and a letter that is not one of the editing keys (select all, copy, paste, cut, undo,
// redo): the input would type a control character (Ctrl+I a tab) where the user meant a command.
bool isWindowCommandKey(int key, int state) {
    if ((state & FL_CTRL) == 0 || key < 'a' || key > 'z') {
        return false;
    }
    const std::string editingKeys = "acvxyz";
    return editingKeys.find(static_cast<char>(key)) == std::string::npos;
}

}  // namespace

CommandKeysInput::CommandKeysInput(int x, int y, int w, int h, const char* label)
    : Fl_Input(x, y, w, h, label) {}

int CommandKeysInput::handle(int event) {
    if (event == FL_KEYBOARD && isWindowCommandKey(Fl::event_key(), Fl::event_state())) {
        // Unused here, the key goes on to the menu's shortcuts.
        return 0;
    }
    return Fl_Input::handle(event);
}

FilterInput::FilterInput(int x, int y, int w, int h, const char* label)
    : CommandKeysInput(x, y, w, h, label) {}

int FilterInput::handle(int event) {
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Escape) {
        if (size() > 0) {
            value("");
            set_changed();
            do_callback();
        }
        return 1;
    }
    return CommandKeysInput::handle(event);
}
