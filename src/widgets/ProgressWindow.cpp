// The modal window that shows a long command's progress.
#include "widgets/ProgressWindow.h"

#include <algorithm>
#include <utility>

#include "widgets/Dialogs.h"
#include "widgets/Look.h"

namespace {

// Shows progress while a command runs, and lets events in only when the command calls update.
// While the window exists, a dispatch hook swallows input for the windows opened before it, so a
// click there cannot start something else in the middle of the command. Windows may nest: this
// points to the innermost, and each restores the one before it, so they must be destroyed in
// reverse order. A cancel only sets a flag; the command has to stop itself.
ProgressWindow* shownProgressWindow = nullptr;

// Events that only keep the toolkit's own books; every other event is somebody's input.
bool isBookkeeping(int event) {
    switch (event) {
        case FL_NO_EVENT:
        case FL_SHOW:
        case FL_HIDE:
        case FL_FOCUS:
        case FL_UNFOCUS:
        case FL_LEAVE:
        case FL_SELECTIONCLEAR:
        case FL_SCREEN_CONFIGURATION_CHANGED:
        case FL_FULLSCREEN:
            return true;
        default:
            return false;
    }
}

// Escape and the window manager's close button both end up in the window's callback.
void keepShownCallback(Fl_Widget*, void*) {}

void cancelButtonCallback(Fl_Widget*, void* progressWindow) {
    static_cast<ProgressWindow*>(progressWindow)->requestCancel();
}

}  // namespace

// Lists the open windows before making its own, which would otherwise count as covered and lose
// its Cancel button. A nested window takes over the outer one's saved dispatch, because the
// current one is by then this class's own hook and would call itself without end.
ProgressWindow::ProgressWindow(const char* title, Fl_Window* owner, std::string closeQuestion)
    : owner_(owner),
      closeQuestion_(std::move(closeQuestion)),
      previousDispatch_(shownProgressWindow != nullptr ? shownProgressWindow->previousDispatch_
                                                       : Fl::event_dispatch()),
      previousShown_(shownProgressWindow) {
    for (Fl_Window* shown = Fl::first_window(); shown != nullptr; shown = Fl::next_window(shown)) {
        coveredWindows_.push_back(shown);
    }
    if (owner_ != nullptr && !covers(owner_)) {
        coveredWindows_.push_back(owner_);
    }
    // Keys and drags go to these widgets whatever window they arrive in.
    if (Fl::focus() != nullptr && covers(Fl::focus())) {
        Fl::focus(nullptr);
    }
    if (Fl::pushed() != nullptr && covers(Fl::pushed())) {
        Fl::pushed(nullptr);
    }
    if (Fl::belowmouse() != nullptr && covers(Fl::belowmouse())) {
        Fl::belowmouse(nullptr);
    }

    window = std::make_unique<Fl_Window>(360, 125, title);
    messageBox = new Fl_Box(10, 10, 340, 30);
    messageBox->box(FL_NO_BOX);
    messageBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    progressBar = new Fl_Progress(10, 50, 340, 25);
    progressBar->minimum(0.0f);
    progressBar->maximum(1.0f);
    progressBar->selection_color(listSelectionColour());
    cancelButton = new Fl_Button(250, 85, 100, 30, "Cancel");
    cancelButton->callback(cancelButtonCallback, this);
    window->end();
    window->callback(keepShownCallback);
    window->set_modal();

    // Set before the hook goes in, since dispatch looks here for the window whose rules apply.
    shownProgressWindow = this;
    Fl::event_dispatch(&ProgressWindow::dispatch);
    showCentred(*window);
    Fl::check();
}

ProgressWindow::~ProgressWindow() {
    window->hide();
    // Input that arrived during the command is dropped here, not run once it has ended.
    Fl::check();
    // Stays set through the check above, so that dispatch still knows which waiting input to drop.
    shownProgressWindow = previousShown_;
    Fl::event_dispatch(previousShown_ != nullptr ? &ProgressWindow::dispatch : previousDispatch_);
}

void ProgressWindow::update(const std::string& message, double fraction) {
    // A command may report a few more steps after a cancel; they must not replace the cancelling
    // message.
    if (!cancelRequested_) {
        message_ = message;
        // The label keeps only the pointer, so the text lives in a member.
        messageBox->label(message_.c_str());
    }
    if (fraction < 0.0) {
        // The total is unknown while walking: let the bar sweep so the window looks alive.
        const float position = progressBar->value() + 0.05f;
        // Each call adds 0.05 and starts again from 0 once past 1, about twenty calls a sweep.
        progressBar->value(position > 1.0f ? 0.0f : position);
    } else {
        progressBar->value(static_cast<float>(fraction));
    }
    // A click on Cancel is handled inside this call, so the flag can change before update returns.
    Fl::check();
}

void ProgressWindow::requestCancel() {
    if (cancelRequested_) {
        return;
    }
    cancelRequested_ = true;
    cancelButton->deactivate();
    message_ = "Cancelling…";
    messageBox->label(message_.c_str());
}

int ProgressWindow::dispatch(int event, Fl_Window* target) {
    ProgressWindow* progress = shownProgressWindow;
    if (progress == nullptr) {
        return Fl::handle_(event, target);
    }
    if (progress->holdsBack(event, target)) {
        // Closing the owner is the one held-back event that gets an answer: a question instead of
        // silence.
        if (event == FL_CLOSE && target != nullptr && target->top_window() == progress->owner_) {
            progress->askToCloseOwner();
        }
        return 1;
    }
    const Fl_Event_Dispatch previous = progress->previousDispatch_;
    return previous != nullptr ? previous(event, target) : Fl::handle_(event, target);
}

bool ProgressWindow::holdsBack(int event, const Fl_Window* target) const {
    if (isBookkeeping(event)) {
        return false;
    }
    const auto coveredWidget = [this](const Fl_Widget* widget) {
        return widget != nullptr && covers(widget);
    };
    // The target alone is not enough: a key arriving in the progress window would still go to a
    // covered widget that has the focus.
    return coveredWidget(target) || coveredWidget(Fl::focus()) || coveredWidget(Fl::pushed()) ||
           coveredWidget(Fl::belowmouse()) || coveredWidget(Fl::grab());
}

// Compares top-level windows, so a widget deep inside a covered window counts too. Windows opened
// later, such as a dialog, are not in the list.
bool ProgressWindow::covers(const Fl_Widget* widget) const {
    const Fl_Window* top = widget->top_window();
    return top != nullptr &&
           std::find(coveredWindows_.begin(), coveredWindows_.end(), top) != coveredWindows_.end();
}

void ProgressWindow::askToCloseOwner() {
    if (askingToClose_ || ownerCloseRequested_) {
        return;
    }
    // Keeps a second close request from asking again while the question is open.
    askingToClose_ = true;
    const bool closing = dialogs().choice(closeQuestion_, "No", "Yes", nullptr) == 1;
    askingToClose_ = false;
    // After No neither flag is set, so a later close asks again.
    if (closing) {
        ownerCloseRequested_ = true;
        requestCancel();
    }
}
