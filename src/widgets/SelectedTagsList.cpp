// "Selected Tags", whose right click asks for its menu.
#include "widgets/SelectedTagsList.h"

SelectedTagsList::SelectedTagsList(int x, int y, int w, int h, const char* label)
    : MenuList(x, y, w, h, label) {}
