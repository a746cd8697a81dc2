// The lists' right-click menus.
#include "lists/ActionMenu.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include "widgets/Dialogs.h"

ActionMenu::ActionMenu() {
    // Made while a window's group is open, the menu would become that window's child.
    Fl_Group* const current = Fl_Group::current();
    Fl_Group::current(nullptr);
    menu_ = std::make_unique<Fl_Menu_Button>(Fl::event_x(), Fl::event_y(), 0, 0);
    Fl_Group::current(current);
    menu_->type(Fl_Menu_Button::POPUP3);
}

void ActionMenu::add(const char* label, Action action, int flags) {
    actions_.push_back(std::make_unique<Action>(std::move(action)));
    menu_->add(label, 0, menuActionCallback, actions_.back().get(), flags);
}

void ActionMenu::popup() {
    dialogs().popup(*menu_);
}

void menuActionCallback(Fl_Widget*, void* action) {
    if (action != nullptr) {
        (*static_cast<ActionMenu::Action*>(action))();
    }
}
