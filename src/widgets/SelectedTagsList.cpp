// The right-click menu of "Selected Tags": the match mode, excluding and removing a tag.
#include "browser/SelectedTagsList.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Button.H>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/BrowserState.h"
#include "browser/Dialogs.h"
#include "browser/FileContextMenu.h"
#include "browser/TagChoices.h"

SelectedTagsList::SelectedTagsList(int x, int y, int w, int h, const char* label)
    : Fl_Hold_Browser(x, y, w, h, label) {}

int SelectedTagsList::handle(int event) {
    if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) {
        void* item = find_item(Fl::event_y());
        const int line = item != nullptr ? lineno(item) : 0;
        if (line > 0) {
            select(line);
        }
        showSelectedTagsMenu(line);
        return 1;
    }
    return Fl_Hold_Browser::handle(event);
}

void showSelectedTagsMenu(int line) {
    using MenuAction = std::function<void()>;
    std::vector<std::unique_ptr<MenuAction>> actions;
    Fl_Group* const current = Fl_Group::current();
    Fl_Group::current(nullptr);
    Fl_Menu_Button menu(Fl::event_x(), Fl::event_y(), 0, 0);
    Fl_Group::current(current);
    menu.type(Fl_Menu_Button::POPUP3);
    const auto addAction = [&](const char* label, int flags, MenuAction action) {
        actions.push_back(std::make_unique<MenuAction>(std::move(action)));
        menu.add(label, 0, menuActionCallback, actions.back().get(), flags);
    };

    const auto modeFlags = [](TagMatch match) {
        return FL_MENU_RADIO | (tagMatch == match ? FL_MENU_VALUE : 0);
    };
    const bool onTag = line >= 1 && line <= static_cast<int>(selectedTags.size());
    addAction("Match Any", modeFlags(TagMatch::Any), [] { setTagMatch(TagMatch::Any); });
    addAction("Match All", modeFlags(TagMatch::All) | (onTag ? FL_MENU_DIVIDER : 0),
              [] { setTagMatch(TagMatch::All); });
    if (onTag) {
        // The line's stored name, never its text.
        const std::string tag = selectedTags[static_cast<size_t>(line) - 1];
        const bool excluded =
            std::find(excludedTags.begin(), excludedTags.end(), tag) != excludedTags.end();
        addAction("Exclude", FL_MENU_TOGGLE | (excluded ? FL_MENU_VALUE : 0),
                  [tag, excluded] { setTagExcluded(tag, !excluded); });
        addAction("Remove", 0, [tag] { removeSelectedTag(tag); });
    }
    dialogs().popup(menu);
}
