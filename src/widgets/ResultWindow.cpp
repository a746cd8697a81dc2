// The result window and its details.
#include "widgets/ResultWindow.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "widgets/WindowCallbacks.h"

namespace {

constexpr int kMargin = 10;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 25;
constexpr int kNarrowestMessage = 340;
constexpr int kWidestMessage = 620;
constexpr int kLowestMessage = 55;

// The size the message takes when wrapped within the widest message, a long path kept whole.
void measureMessage(const std::string& message, int& width, int& height) {
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    int natural = 0;
    int lines = 0;
    fl_measure(message.c_str(), natural, lines, 0);
    width = std::clamp(natural + 2 * kMargin, kNarrowestMessage, kWidestMessage);
    int wrappedHeight = 0;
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
    const int bottom = details.savedIn.empty() ? 0 : 25;
    lines_ = new Fl_Text_Display(kMargin, kMargin, w() - 2 * kMargin,
                                 h() - 3 * kMargin - kButtonHeight - bottom);
    lines_->buffer(buffer_.get());
    if (!details.savedIn.empty()) {
        savedIn_ = new Fl_Box(kMargin, lines_->y() + lines_->h() + 5, w() - 2 * kMargin, 20);
        savedIn_->copy_label(("Also saved in " + details.savedIn).c_str());
        savedIn_->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
        savedIn_->copy_tooltip(details.savedIn.c_str());
    }
    Fl_Button* close = new Fl_Button(w() - kMargin - kButtonWidth, h() - kMargin - kButtonHeight,
                                     kButtonWidth, kButtonHeight, "Close");
    close->callback(hideWindowCallback, this);
    resizable(lines_);
    end();
}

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
    detailsWindow_->show();
}

void ResultWindow::detailsCallback(Fl_Widget*, void* data) {
    static_cast<ResultWindow*>(data)->showDetails();
}
