// A list whose right click asks for its menu.
#include "widgets/MenuList.h"

#include <FL/Fl.H>

// Handles a right press wholly here: the selection moves to the pressed line first, so the menu's
// handler already finds it selected.
MenuList::MenuList(int x, int y, int w, int h, const char* label)
    : Fl_Hold_Browser(x, y, w, h, label) {}

int MenuList::handle(int event) {
    if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) {
        void* item = find_item(Fl::event_y());
        // Below the last line this is 0, and the selection stays.
        const int line = item != nullptr ? lineno(item) : 0;
        if (line > 0) {
            select(line);
        }
        if (menuAsked) {
            menuAsked(line);
        }
        return 1;
    }
    return Fl_Hold_Browser::handle(event);
}
