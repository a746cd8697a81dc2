// The FLTK side of the dialog seam, and the switch that lets tests answer instead.
#include "widgets/Dialogs.h"

#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <vector>

#include "widgets/Look.h"

namespace {

// show() returns 0 only when something was picked; cancelling and failing both become nullopt. A
// pick without a file name becomes an empty string, so callers can still tell it from a cancel.
std::optional<std::string> showChooser(Fl_Native_File_Chooser& chooser) {
    if (chooser.show() != 0) {
        return std::nullopt;
    }
    const char* picked = chooser.filename();
    return std::string(picked != nullptr ? picked : "");
}

class FltkDialogs : public Dialogs {
public:
    std::optional<std::string> chooseDirectory(const std::string& title) override {
        Fl_Native_File_Chooser chooser;
        chooser.title(title.c_str());
        chooser.type(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
        return showChooser(chooser);
    }

    std::optional<std::string> chooseSaveFile(const std::string& title,
                                              const std::string& filter) override {
        Fl_Native_File_Chooser chooser;
        chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
        chooser.title(title.c_str());
        chooser.filter(filter.c_str());
        return showChooser(chooser);
    }

    int choice(const std::string& question, const char* button0, const char* button1,
               const char* button2) override {
        std::vector<std::string> buttons;
        // The first null ends the buttons: with button1 null, button2 is ignored even when given.
        for (const char* button : {button0, button1, button2}) {
            if (button == nullptr) {
                break;
            }
            buttons.emplace_back(button);
        }
        QuestionWindow window(question, buttons);
        return window.ask();
    }

    void alert(const std::string& message) override {
        QuestionWindow window(message, {"Close"});
        window.ask();
    }

    void result(const std::string& title, const std::string& message) override {
        // Goes through detailedResult with empty details, so plain and detailed results share the
        // one resultWindow_ and replace each other.
        detailedResult(title, message, ResultDetails());
    }

    void detailedResult(const std::string& title, const std::string& message,
                        const ResultDetails& details) override {
        // A closed window is only hidden; the next result replaces it.
        resultWindow_ = std::make_unique<ResultWindow>(title, message, details);
        // FLTK takes modality into account when a window is shown, so this must come before
        // showCentred. The window lives in a member because it has to outlast this call.
        resultWindow_->set_modal();
        showCentred(*resultWindow_);
    }

private:
    std::unique_ptr<ResultWindow> resultWindow_;

    const Fl_Menu_Item* popup(Fl_Menu_Button& menu) override { return menu.popup(); }
};

FltkDialogs fltkDialogs;
// Points at fltkDialogs from the start, so dialogs() has an object to return before setDialogs is
// ever called.
Dialogs* currentDialogs = &fltkDialogs;

}  // namespace

Dialogs& dialogs() {
    return *currentDialogs;
}

// Only the pointer is stored: a replacement must stay alive until another call puts something else
// in its place.
void setDialogs(Dialogs* replacement) {
    currentDialogs = replacement != nullptr ? replacement : &fltkDialogs;
}
