// Callbacks shared by the program's small windows.
#include "widgets/WindowCallbacks.h"

#include <FL/Fl_Window.H>

void hideWindowCallback(Fl_Widget*, void* window) {
    static_cast<Fl_Window*>(window)->hide();
}
