// The dialog seam: choosers, questions, alerts and pop-up menus, answered by FLTK or by tests.
#pragma once

#include <optional>
#include <string>

#include "widgets/ResultWindow.h"

class Fl_Menu_Button;
struct Fl_Menu_Item;

// The one seam for the dialogs the commands show: bound to FLTK in the program and to
// scripted answers in tests.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A native directory chooser; nullopt when cancelled or when it failed.
    virtual std::optional<std::string> chooseDirectory(const std::string& title) = 0;

    // A native save-style file chooser with one filter ("Name\t*.ext"), no overwrite question;
    // nullopt when cancelled or when it failed.
    virtual std::optional<std::string> chooseSaveFile(const std::string& title,
                                                      const std::string& filter) = 0;

    // A question with up to three buttons, the first rightmost: the index of the button chosen
    // (0 also when the window is closed or Escape pressed; Enter chooses the second).
    virtual int choice(const std::string& question, const char* button0, const char* button1,
                       const char* button2) = 0;

    // A message with a Close button.
    virtual void alert(const std::string& message) = 0;

    // A small window titled `title` that tells the outcome of a command, with an OK button;
    // dialogs that have no such window tell it as an alert.
    virtual void result(const std::string& title, const std::string& message) {
        static_cast<void>(title);
        alert(message);
    }

    // The same window with a Details button that lists `details` in a scrollable window of its
    // own; without lines it is the plain result.
    virtual void detailedResult(const std::string& title, const std::string& message,
                                const ResultDetails& details) {
        static_cast<void>(details);
        result(title, message);
    }

    // Pops a menu up and runs the chosen item's callback; returns that item, or nullptr when
    // the menu was dismissed.
    virtual const Fl_Menu_Item* popup(Fl_Menu_Button& menu) = 0;
};

// The dialogs in use; the FLTK ones unless a test has installed its own.
Dialogs& dialogs();

// Installs dialogs for tests; nullptr restores the FLTK ones. The caller keeps ownership.
void setDialogs(Dialogs* replacement);
