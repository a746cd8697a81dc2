// ProgressWindow: a modal message and bar for long commands such as an import.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <string>

// A small modal window that shows what a long command is doing. Being modal, it keeps every
// other window from taking input while it is shown.
class ProgressWindow {
public:
    explicit ProgressWindow(const char* title);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // Shows the message and the bar; a fraction below 0 means the total is not known yet.
    void update(const std::string& message, double fraction);

    std::unique_ptr<Fl_Window> window;
    Fl_Box* messageBox = nullptr;
    Fl_Progress* progressBar = nullptr;

private:
    std::string message_;
};
