// The "Selected Tags" list and its right-click menu.
#pragma once

#include <FL/Fl_Hold_Browser.H>

#include <functional>
#include <string>
#include <vector>

#include "database/TagMatch.h"

// The selected tags' list, which keeps how they narrow the file list. A right click anywhere on
// the list selects the line under it and asks for the list's menu. Other events are the list's
// own.
class SelectedTagsList : public Fl_Hold_Browser {
public:
    SelectedTagsList(int x, int y, int w, int h, const char* label = nullptr);

    int handle(int event) override;

    // The menu of a right click on line `line` (0: on no line).
    std::function<void(int line)> menuAsked;

    // Of the selected tags, those whose files are taken out of the file list instead.
    std::vector<std::string> excludedTags;
    // How the selected tags that are not excluded combine.
    TagMatch tagMatch = TagMatch::Any;
};
