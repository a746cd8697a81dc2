// Callbacks shared by the program's small windows.
#include "widgets/WindowCallbacks.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include "widgets/Look.h"

// Ends small windows with a button that hides them without deleting them.
void hideWindowCallback(Fl_Widget*, void* window) {
    static_cast<Fl_Window*>(window)->hide();
}

void showWithCloseButton(Fl_Window& window, int x, int y) {
    // Joins the group still open, so `window` must not have been ended yet.
    Fl_Button* close = new Fl_Button(x, y, 100, 25, "Close");
    close->callback(hideWindowCallback, &window);
    window.end();
    window.set_modal();
    showCentred(window);
}
