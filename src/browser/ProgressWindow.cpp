// The modal window that shows a long command's progress.
#include "browser/ProgressWindow.h"

#include <FL/Fl.H>

ProgressWindow::ProgressWindow(const char* title)
    : window(std::make_unique<Fl_Window>(360, 90, title)) {
    messageBox = new Fl_Box(10, 10, 340, 30);
    messageBox->box(FL_NO_BOX);
    messageBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    progressBar = new Fl_Progress(10, 50, 340, 25);
    progressBar->minimum(0.0f);
    progressBar->maximum(1.0f);
    progressBar->selection_color(FL_BLUE);
    window->end();
    window->set_modal();
    window->show();
    Fl::check();
}

ProgressWindow::~ProgressWindow() {
    window->hide();
    Fl::check();
}

void ProgressWindow::update(const std::string& message, double fraction) {
    message_ = message;
    messageBox->label(message_.c_str());
    if (fraction < 0.0) {
        // The total is unknown while walking: let the bar sweep so the window looks alive.
        const float position = progressBar->value() + 0.05f;
        progressBar->value(position > 1.0f ? 0.0f : position);
    } else {
        progressBar->value(static_cast<float>(fraction));
    }
    Fl::check();
}
