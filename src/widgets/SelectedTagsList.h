// The "Selected Tags" list and its right-click menu.
#pragma once

#include <string>
#include <vector>

#include "database/TagMatch.h"
#include "widgets/MenuList.h"

// The selected tags' list, which keeps how they narrow the file list; a right click asks for
// its menu (menuAsked).
class SelectedTagsList : public MenuList {
public:
    SelectedTagsList(int x, int y, int w, int h, const char* label = nullptr);

    // Of the selected tags, those whose files are taken out of the file list instead.
    std::vector<std::string> excludedTags;
    // How the selected tags that are not excluded combine.
    TagMatch tagMatch = TagMatch::Any;
};
