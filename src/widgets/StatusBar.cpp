// The status bar's place and its three fields.
#include "widgets/StatusBar.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "text/TextConversions.h"

// The left field: the model's text in its colour, then a warning in the warning colour.
class ModelField : public Fl_Box {
public:
    using Fl_Box::Fl_Box;

    void setWarning(const std::string& warning) {
        warning_ = textForDisplay(warning);
        redraw();
    }
    const std::string& warning() const { return warning_; }

protected:
    void draw() override {
        draw_box();
        const int innerX = x() + Fl::box_dx(box());
        const int innerW = w() - Fl::box_dw(box());
        fl_push_clip(innerX, y() + Fl::box_dy(box()), innerW, h() - Fl::box_dh(box()));
        if (warning_.empty()) {
            draw_label();
        } else {
            // The warning stays in sight: the text before it is cut short where both do not fit.
            fl_font(labelfont(), labelsize());
            const int warningWidth = static_cast<int>(fl_width(warning_.c_str())) + 6;
            int textWidth = 0;
            int textHeight = 0;
            measure_label(textWidth, textHeight);
            const int textRoom = std::max(0, std::min(textWidth + 3, innerW - warningWidth));
            fl_push_clip(innerX, y(), textRoom, h());
            draw_label(innerX, y(), innerW, h());
            fl_pop_clip();
            fl_color(active_r() ? StatusBar::kWarningColour
                                : fl_inactive(StatusBar::kWarningColour));
            fl_draw(warning_.c_str(), innerX + textRoom, y(), innerW - textRoom, h(),
                    FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP, nullptr, 0);
        }
        fl_pop_clip();
    }

private:
    std::string warning_;
};

namespace {

// The centre field, which a click on tells its callback.
class ClickableField : public Fl_Box {
public:
    using Fl_Box::Fl_Box;

    int handle(int event) override {
        if (event == FL_PUSH) {
            return 1;
        }
        if (event == FL_RELEASE && Fl::event_inside(this)) {
            do_callback();
            return 1;
        }
        return Fl_Box::handle(event);
    }
};

constexpr int kStatusBarGap = 2;
constexpr int kStatusBarHeight = 24;
constexpr int kFieldLabelSize = 12;

template <typename Field = Fl_Box>
Field* addField(int x, int y, int w, int h) {
    Field* field = new Field(x, y, w, h);
    field->box(FL_THIN_DOWN_BOX);
    field->labelsize(kFieldLabelSize);
    field->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
    return field;
}

void setField(Fl_Box& field, const std::string& text, Fl_Color colour) {
    field.copy_label(textForDisplay(text).c_str());
    field.labelcolor(colour);
    field.redraw();
}

}  // namespace

WidgetPlace statusBarPlace(const WidgetPlace& viewer, int windowWidth, int windowHeight) {
    WidgetPlace place;
    // Two rows where the window has room for them under the render window, so that the model's
    // text with its facts has the bar's whole width, and a third for the pictures being made
    // where there is room for it too; one row otherwise.
    const int roomBelow = windowHeight - (viewer.y + viewer.h + kStatusBarGap);
    const int rows = std::clamp(roomBelow / kStatusBarHeight, 1, 3);
    place.h = std::min(rows * kStatusBarHeight, std::max(windowHeight, 1));
    place.y = std::max(0, std::min(viewer.y + viewer.h + kStatusBarGap, windowHeight - place.h));
    place.x = std::max(0, std::min(viewer.x, windowWidth - 1));
    place.w = std::max(1, std::min(viewer.w, windowWidth - place.x));
    return place;
}

namespace {

Fl_Button* addButton(int x, int y, int h, const char* label, const char* tooltip) {
    auto* button = new Fl_Button(x, y, 1, h, label);
    button->labelsize(kFieldLabelSize);
    button->tooltip(tooltip);
    button->hide();
    return button;
}

int labelWidth(const Fl_Widget& widget) {
    if (widget.label() == nullptr || widget.label()[0] == '\0') {
        return 0;
    }
    fl_font(widget.labelfont(), widget.labelsize());
    return static_cast<int>(fl_width(widget.label())) + 12;
}

}  // namespace

StatusBar::StatusBar(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
    modelField_ = addField<ModelField>(x, y, w, h);
    workField_ = addField<ClickableField>(x, y, 1, h);
    picturesField_ = addField(x, y, 1, h);
    picturesField_->hide();
    pauseButton_ = addButton(x, y, h, "Pause", "Pause making the pictures, or go on");
    stopButton_ = addButton(x, y, h, "Stop", "Stop making the pictures");
    countsField_ = addField(x, y, 1, h);
    end();
    placeFields();
}

void StatusBar::resize(int x, int y, int w, int h) {
    Fl_Widget::resize(x, y, w, h);
    placeFields();
}

void StatusBar::placeFields() {
    const int rows = std::clamp(h() / kStatusBarHeight, 1, 3);
    const int rowHeight = h() / rows;
    if (rows == 1) {
        placeSharedRow(y(), h(), true, true);
    } else {
        // The model's text with its facts has the whole first row.
        modelField_->resize(x(), y(), w(), rowHeight);
        const bool picturesApart = rows == 3;
        placeSharedRow(y() + rowHeight, picturesApart ? rowHeight : h() - rowHeight, false,
                       !picturesApart);
        if (picturesApart) {
            placePicturesRow(y() + 2 * rowHeight, h() - 2 * rowHeight);
        }
    }
    redraw();
}

int StatusBar::buttonWidth(const Fl_Widget& button) {
    return std::max(labelWidth(button), kStatusBarHeight);
}

void StatusBar::placeSharedRow(int top, int height, bool withModel, bool withPictures) {
    // The centre and right fields are as wide as their texts need, within bounds, and the
    // model shown, with its facts, has the rest of the row.
    const auto neededWidth = [](const Fl_Widget& widget, int least, int most) {
        const int needed = labelWidth(widget);
        return needed == 0 ? least : std::max(least, std::min(needed, most));
    };
    const bool pictures = withPictures && picturesField_->visible() != 0;
    const bool buttons = withPictures && pauseButton_->visible() != 0;
    // While pictures are told here, an empty measuring field gives them its room.
    const bool workShown = !pictures || labelWidth(*workField_) > 0;
    const int workWidth = workShown ? neededWidth(*workField_, w() / 10, w() / 2) : 0;
    const int picturesWidth = pictures ? neededWidth(*picturesField_, w() / 10, w() / 2) : 0;
    const int pauseWidth = buttons ? buttonWidth(*pauseButton_) : 0;
    const int stopWidth = buttons ? buttonWidth(*stopButton_) : 0;
    const int busyWidth = workWidth + picturesWidth + pauseWidth + stopWidth;
    const int countsWidth = neededWidth(*countsField_, w() * 3 / 20, w() * 11 / 20);
    int left = x();
    if (withModel) {
        const int modelWidth = std::max(1, w() - countsWidth - busyWidth);
        modelField_->resize(x(), top, modelWidth, height);
        left += modelWidth;
    }
    // While pictures are made here, the counts give up their room first (their whole text is
    // in their tooltip), then the measuring's field, then the pictures'.
    const int countsLeast = pictures ? std::min(countsWidth, 2 * kStatusBarHeight) : countsWidth;
    int excess = left + busyWidth + countsLeast - (x() + w());
    const int shownWorkWidth = workWidth - std::clamp(excess, 0, workWidth);
    excess -= workWidth - shownWorkWidth;
    const int shownPicturesWidth = picturesWidth - std::clamp(excess, 0, picturesWidth);
    const auto place = [&](Fl_Widget& widget, int width) {
        widget.resize(left, top, std::max(1, width), height);
        left += width;
    };
    place(*workField_, shownWorkWidth);
    if (workShown) {
        workField_->show();
    } else {
        workField_->hide();
    }
    if (withPictures) {
        place(*picturesField_, shownPicturesWidth);
        place(*pauseButton_, pauseWidth);
        place(*stopButton_, stopWidth);
    }
    countsField_->resize(left, top, std::max(1, x() + w() - left), height);
}

void StatusBar::placePicturesRow(int top, int height) {
    // A row of their own: laid out whether shown or not, so that it shows at once when told.
    const int pauseWidth = buttonWidth(*pauseButton_);
    const int stopWidth = buttonWidth(*stopButton_);
    const int picturesWidth = std::max(1, w() - pauseWidth - stopWidth);
    picturesField_->resize(x(), top, picturesWidth, height);
    pauseButton_->resize(x() + picturesWidth, top, pauseWidth, height);
    stopButton_->resize(x() + picturesWidth + pauseWidth, top, stopWidth, height);
}

void StatusBar::setModelText(const std::string& text, const std::string& tooltip) {
    modelText_ = text;
    modelField_->setWarning(std::string());
    setField(*modelField_, text, FL_FOREGROUND_COLOR);
    modelField_->copy_tooltip(textForDisplay(tooltip).c_str());
}

void StatusBar::setModelFacts(const std::string& facts, const std::string& warning) {
    const std::string separator = " \u00b7 ";
    std::string text = modelText_;
    if (!facts.empty()) {
        text += separator + facts;
    }
    if (!warning.empty()) {
        text += separator;
    }
    setField(*modelField_, text, FL_FOREGROUND_COLOR);
    modelField_->setWarning(warning);
}

void StatusBar::setModelFailure(const std::string& reason, const std::string& tooltip) {
    modelText_.clear();
    modelField_->setWarning(std::string());
    setField(*modelField_, reason, FL_RED);
    modelField_->copy_tooltip(textForDisplay(tooltip).c_str());
}

void StatusBar::clearModelText() {
    modelText_.clear();
    modelField_->setWarning(std::string());
    setField(*modelField_, "", FL_FOREGROUND_COLOR);
    modelField_->copy_tooltip(nullptr);
}

Fl_Box* StatusBar::modelField() const {
    return modelField_;
}

std::string StatusBar::modelWarning() const {
    return modelField_->warning();
}

void StatusBar::setWorkText(const std::string& text) {
    setField(*workField_, text, FL_FOREGROUND_COLOR);
    placeFields();
}

void StatusBar::setPicturesText(const std::string& text, WorkControls controls) {
    setField(*picturesField_, text, FL_FOREGROUND_COLOR);
    // Cut short in a narrow window, the whole text is there under the pointer.
    picturesField_->copy_tooltip(text.empty() ? nullptr : text.c_str());
    if (text.empty()) {
        picturesField_->hide();
    } else {
        picturesField_->show();
    }
    const bool offered = !text.empty() && controls != WorkControls::Hidden;
    for (Fl_Button* button : {pauseButton_, stopButton_}) {
        if (offered) {
            button->show();
        } else {
            button->hide();
        }
    }
    pauseButton_->label(controls == WorkControls::Paused ? "Go On" : "Pause");
    placeFields();
}

void StatusBar::setCountsText(const std::string& text) {
    setField(*countsField_, text, FL_FOREGROUND_COLOR);
    // Cut short in a narrow window, the whole text is there under the pointer.
    countsField_->copy_tooltip(text.empty() ? nullptr : text.c_str());
    placeFields();
}

StatusBar* statusBarOf(const Fl_Widget* widget) {
    const Fl_Window* window = widget != nullptr ? widget->top_window() : nullptr;
    if (window == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < window->children(); ++i) {
        if (auto* statusBar = dynamic_cast<StatusBar*>(window->child(i))) {
            return statusBar;
        }
    }
    return nullptr;
}
