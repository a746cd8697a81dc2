// A list whose right click asks for a menu.
#pragma once

#include <FL/Fl_Hold_Browser.H>

#include <functional>

// A right click anywhere on the list selects the line under it and asks for the list's menu.
// Other events are the list's own.
class MenuList : public Fl_Hold_Browser {
public:
    MenuList(int x, int y, int w, int h, const char* label = nullptr);

    int handle(int event) override;

    // The menu of a right click on line `line` (0: on no line).
    std::function<void(int line)> menuAsked;
};
