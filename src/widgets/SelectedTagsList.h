// The "Selected Tags" list and its right-click menu.
#pragma once

#include <FL/Fl_Hold_Browser.H>

// A right click anywhere on the list offers its menu: "Match Any" and "Match All", and on a tag
// also "Exclude" and "Remove". Other events are the list's own.
class SelectedTagsList : public Fl_Hold_Browser {
public:
    SelectedTagsList(int x, int y, int w, int h, const char* label = nullptr);

    int handle(int event) override;
};

// The menu of a right click on line `line` of "Selected Tags" (0: on no tag).
void showSelectedTagsMenu(int line);
