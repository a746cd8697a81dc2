// A pop-up menu whose items run actions: the lists' right-click menus.
#pragma once

#include <FL/Fl_Menu_Button.H>

#include <functional>
#include <memory>
#include <vector>

class Fl_Widget;

// Made at the mouse pointer, outside any window; the actions live as long as the menu.
class ActionMenu {
public:
    using Action = std::function<void()>;

    ActionMenu();
    ActionMenu(const ActionMenu&) = delete;
    ActionMenu& operator=(const ActionMenu&) = delete;

    void add(const char* label, Action action, int flags = 0);
    // Pops the menu up through the dialog seam; the chosen item's action runs from there.
    void popup();

private:
    std::unique_ptr<Fl_Menu_Button> menu_;
    std::vector<std::unique_ptr<Action>> actions_;
};

// The callback of the menus' items: runs the item's action.
void menuActionCallback(Fl_Widget* widget, void* action);
