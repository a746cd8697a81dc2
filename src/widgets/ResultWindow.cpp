// The result window and its details.
#include "widgets/ResultWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "widgets/Look.h"
#include "widgets/WindowCallbacks.h"

namespace {

// Lays out by hand three windows: an outcome, the list of its details, and a question. The outcome
// and the question measure their message first, then size the window, and only then add children,
// whose places come from w() and h(). The outcome builds its details window when first asked for
// and keeps it for later. A question runs its own event loop in ask() until the window is hidden,
// and a button's callback stores its index in answer_ before hiding it.
constexpr int kMargin = 10;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 25;
constexpr int kNarrowestMessage = 340;
constexpr int kWidestMessage = 620;
constexpr int kLowestMessage = 55;

// The size the message takes when wrapped within the widest message, a long path kept whole.
void measureMessage(const std::string& message, int& width, int& height) {
    // fl_measure works in the current font, so this has to stay the font the message labels are
    // drawn in.
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    int natural = 0;
    int lines = 0;
    fl_measure(message.c_str(), natural, lines, 0);
    // The width of 0 above measured without wrapping. A natural width of 100 gives 340, 400 gives
    // 420, and 900 gives 620, where the text then wraps.
    width = std::clamp(natural + 2 * kMargin, kNarrowestMessage, kWidestMessage);
    int wrappedHeight = 0;
    // A copy, as fl_measure writes the width it used back into its argument.
    int wrappedWidth = width;
    fl_measure(message.c_str(), wrappedWidth, wrappedHeight, 0);
    height = std::max(kLowestMessage, wrappedHeight + kMargin);
}

}  // namespace

DetailsWindow::DetailsWindow(const ResultDetails& details)
    : Fl_Window(640, 400), buffer_(std::make_unique<Fl_Text_Buffer>()) {
    copy_label(details.title.c_str());
    std::string text;
    for (const std::string& line : details.lines) {
        text += line + "\n";
    }
    buffer_->text(text.c_str());
    // Room for the path's box, a gap of 5 and a height of 20. With it the display is 400 - 30 - 25
    // - 25 = 320 high and ends at 330, the box spans 335 to 355, and the button starts at 365.
    const int bottom = details.savedIn.empty() ? 0 : 25;
    lines_ = new Fl_Text_Display(kMargin, kMargin, w() - 2 * kMargin,
                                 h() - 3 * kMargin - kButtonHeight - bottom);
    lines_->buffer(buffer_.get());
    if (!details.savedIn.empty()) {
        savedIn_ = new Fl_Box(kMargin, lines_->y() + lines_->h() + 5, w() - 2 * kMargin, 20);
        savedIn_->copy_label(("Also saved in " + details.savedIn).c_str());
        savedIn_->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
        // The label is clipped at the box's edge, so a long path can be read whole only here.
        savedIn_->copy_tooltip(details.savedIn.c_str());
    }
    Fl_Button* close = new Fl_Button(w() - kMargin - kButtonWidth, h() - kMargin - kButtonHeight,
                                     kButtonWidth, kButtonHeight, "Close");
    close->callback(hideWindowCallback, this);
    resizable(lines_);
    end();
}

// Members are destroyed before the base class deletes its child widgets, so the display's own
// destructor would otherwise reach into a freed buffer.
DetailsWindow::~DetailsWindow() {
    // The display lets go of the buffer before the buffer goes.
    lines_->buffer(nullptr);
}

ResultWindow::ResultWindow(const std::string& title, const std::string& message,
                           const ResultDetails& details)
    : Fl_Window(360, 110), details_(details) {
    copy_label(title.c_str());
    int messageWidth = 0;
    int messageHeight = 0;
    measureMessage(message, messageWidth, messageHeight);
    // Done before any child exists, so none is rescaled. A message of 420 by 55 gives a window of
    // 440 by 110.
    size(messageWidth + 2 * kMargin, messageHeight + 3 * kMargin + kButtonHeight);
    message_ = new Fl_Box(kMargin, kMargin, messageWidth, messageHeight);
    message_->copy_label(message.c_str());
    message_->align(FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_LEFT);
    const int buttonsTop = h() - kMargin - kButtonHeight;
    if (details_.lines.empty()) {
        okButton_ =
            new Fl_Button((w() - kButtonWidth) / 2, buttonsTop, kButtonWidth, kButtonHeight, "OK");
    } else {
        const int left = (w() - 2 * kButtonWidth - kMargin) / 2;
        detailsButton_ =
            new Fl_Button(left, buttonsTop, kButtonWidth, kButtonHeight, "Details\u2026");
        detailsButton_->callback(detailsCallback, this);
        okButton_ = new Fl_Button(left + kButtonWidth + kMargin, buttonsTop, kButtonWidth,
                                  kButtonHeight, "OK");
    }
    okButton_->callback(hideWindowCallback, this);
    end();
}

ResultWindow::~ResultWindow() = default;

void ResultWindow::showDetails() {
    if (!detailsWindow_) {
        detailsWindow_ = std::make_unique<DetailsWindow>(details_);
        detailsWindow_->set_modal();
    }
    showCentred(*detailsWindow_);
}

void ResultWindow::detailsCallback(Fl_Widget*, void* data) {
    static_cast<ResultWindow*>(data)->showDetails();
}

QuestionWindow::QuestionWindow(const std::string& message, const std::vector<std::string>& buttons)
    : Fl_Window(360, 110, "Meshkeep") {
    int messageWidth = 0;
    int messageHeight = 0;
    measureMessage(message, messageWidth, messageHeight);
    const int buttonCount = static_cast<int>(buttons.size());
    // Four buttons need 4 * 110 - 10 = 430, more than the narrowest message. Widening after
    // measuring is harmless to the height: the text wraps no sooner.
    messageWidth = std::max(messageWidth, buttonCount * (kButtonWidth + kMargin) - kMargin);
    size(messageWidth + 2 * kMargin, messageHeight + 3 * kMargin + kButtonHeight);
    message_ = new Fl_Box(kMargin, kMargin, messageWidth, messageHeight);
    message_->copy_label(message.c_str());
    message_->align(FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_LEFT);
    const int buttonsTop = h() - kMargin - kButtonHeight;
    const std::size_t enterButton = buttons.size() > 1 ? 1 : 0;
    int right = w() - kMargin;
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        const int left = right - kButtonWidth;
        Fl_Button* button =
            index == enterButton
                ? new Fl_Return_Button(left, buttonsTop, kButtonWidth, kButtonHeight)
                : new Fl_Button(left, buttonsTop, kButtonWidth, kButtonHeight);
        button->copy_label(buttons[index].c_str());
        button->callback(answerCallback, this);
        buttons_.push_back(button);
        right = left - kMargin;
    }
    end();
    size_range(w(), h(), w(), h());
    // The keyboard starts on the button Enter chooses, as the toolkit's own questions do.
    if (!buttons_.empty()) {
        buttons_[enterButton]->take_focus();
    }
    // Escape and the window manager's close answer the first button.
    callback([](Fl_Widget* window, void*) { window->hide(); });
    set_modal();
}

int QuestionWindow::ask() {
    // Closing the window only hides it, so this is the answer then; it also clears the one left by
    // an earlier ask().
    answer_ = 0;
    // A grab (an open menu) would keep the events from a modal window.
    Fl_Window* grabbed = Fl::grab();
    if (grabbed != nullptr) {
        Fl::grab(nullptr);
    }
    showCentred(*this);
    // Fl::wait() runs other callbacks and timers too, so this window has to outlive whatever they
    // do.
    while (shown() != 0) {
        Fl::wait();
    }
    if (grabbed != nullptr) {
        Fl::grab(grabbed);
    }
    return answer_;
}

Fl_Button* QuestionWindow::button(std::size_t index) const {
    return index < buttons_.size() ? buttons_[index] : nullptr;
}

void QuestionWindow::answerCallback(Fl_Widget* widget, void* data) {
    auto* window = static_cast<QuestionWindow*>(data);
    // The buttons are stored in the order given, not by their place on screen, so the position
    // found is the caller's index.
    const auto chosen = std::find(window->buttons_.begin(), window->buttons_.end(), widget);
    window->answer_ = static_cast<int>(chosen - window->buttons_.begin());
    window->hide();
}
