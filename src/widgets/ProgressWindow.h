// ProgressWindow: a modal message and bar for long commands such as an import.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <string>
#include <vector>

// A small modal window that shows what a long command is doing, with a Cancel button. The
// command keeps letting the toolkit handle events, so while this window is shown every window
// that was shown before it takes no input at all: no second command can run inside the first.
// It cannot be closed or hidden by the user; it goes when the command ends.
class ProgressWindow {
public:
    // Closing `owner` (the main window) while this is shown asks `closeQuestion` (No, Yes);
    // Yes cancels the command, and the caller closes the owner once the command has ended.
    ProgressWindow(const char* title, Fl_Window* owner, std::string closeQuestion);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // Shows the message and the bar; a fraction below 0 means the total is not known yet.
    void update(const std::string& message, double fraction);

    // What the Cancel button does: the command stops at its next step.
    void requestCancel();
    bool cancelRequested() const { return cancelRequested_; }
    bool ownerCloseRequested() const { return ownerCloseRequested_; }

    std::unique_ptr<Fl_Window> window;
    Fl_Box* messageBox = nullptr;
    Fl_Progress* progressBar = nullptr;
    Fl_Button* cancelButton = nullptr;

private:
    static int dispatch(int event, Fl_Window* target);
    bool holdsBack(int event, const Fl_Window* target) const;
    bool covers(const Fl_Widget* widget) const;
    void askToCloseOwner();

    Fl_Window* owner_;
    std::string closeQuestion_;
    std::vector<const Fl_Window*> coveredWindows_;
    Fl_Event_Dispatch previousDispatch_;
    ProgressWindow* previousShown_;
    std::string message_;
    bool cancelRequested_ = false;
    bool ownerCloseRequested_ = false;
    bool askingToClose_ = false;
};
