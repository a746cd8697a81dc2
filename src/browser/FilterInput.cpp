// Escape in a filter input.
#include "browser/FilterInput.h"

#include <FL/Fl.H>

FilterInput::FilterInput(int x, int y, int w, int h, const char* label)
    : Fl_Input(x, y, w, h, label) {}

int FilterInput::handle(int event) {
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Escape) {
        if (size() > 0) {
            value("");
            set_changed();
            // Setting the value from code runs no callback, so the list would stay filtered.
            do_callback();
        }
        // Taken even when empty: FLTK closes the window on an unhandled Escape.
        return 1;
    }
    return Fl_Input::handle(event);
}
