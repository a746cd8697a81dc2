// The status bar's place and its three fields.
#include "browser/StatusBar.h"

#include <FL/Fl.H>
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
    // text with its facts has the bar's whole width; one row otherwise.
    const int roomBelow = windowHeight - (viewer.y + viewer.h + kStatusBarGap);
    const int rows = roomBelow >= 2 * kStatusBarHeight ? 2 : 1;
    place.h = std::min(rows * kStatusBarHeight, std::max(windowHeight, 1));
    place.y = std::max(0, std::min(viewer.y + viewer.h + kStatusBarGap, windowHeight - place.h));
    place.x = std::max(0, std::min(viewer.x, windowWidth - 1));
    place.w = std::max(1, std::min(viewer.w, windowWidth - place.x));
    return place;
}

StatusBar::StatusBar(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
    modelField_ = addField<ModelField>(x, y, w, h);
    workField_ = addField<ClickableField>(x, y, 1, h);
    countsField_ = addField(x, y, 1, h);
    end();
    placeFields();
}

void StatusBar::resize(int x, int y, int w, int h) {
    Fl_Widget::resize(x, y, w, h);
    placeFields();
}

void StatusBar::placeFields() {
    // The centre and right fields are as wide as their texts need, within bounds, and the
    // model shown, with its facts, has the rest of its row: in a bar of two rows, the whole first.
    const auto neededWidth = [this](const Fl_Box& field, int least, int most) {
        if (field.label() == nullptr || field.label()[0] == '\0') {
            return least;
        }
        fl_font(field.labelfont(), field.labelsize());
        const int needed = static_cast<int>(fl_width(field.label())) + 12;
        return std::max(least, std::min(needed, most));
    };
    const bool twoRows = h() >= 2 * kStatusBarHeight;
    const int rowHeight = twoRows ? h() / 2 : h();
    const int lowerY = twoRows ? y() + rowHeight : y();
    const int lowerHeight = h() - (lowerY - y());
    const int workWidth = neededWidth(*workField_, w() / 10, w() * 2 / 5);
    const int countsWidth = neededWidth(*countsField_, w() * 3 / 20, w() * 11 / 20);
    if (twoRows) {
        modelField_->resize(x(), y(), w(), rowHeight);
        const int shownWorkWidth = std::min(workWidth, std::max(1, w() - countsWidth));
        workField_->resize(x(), lowerY, shownWorkWidth, lowerHeight);
        countsField_->resize(x() + shownWorkWidth, lowerY, std::max(1, w() - shownWorkWidth),
                             lowerHeight);
    } else {
        const int modelWidth = std::max(1, w() - countsWidth - workWidth);
        modelField_->resize(x(), y(), modelWidth, h());
        workField_->resize(x() + modelWidth, y(), workWidth, h());
        countsField_->resize(x() + modelWidth + workWidth, y(),
                             std::max(1, w() - modelWidth - workWidth), h());
    }
    redraw();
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

void StatusBar::setCountsText(const std::string& text) {
    setField(*countsField_, text, FL_FOREGROUND_COLOR);
    // Cut short in a narrow window, the whole text is there under the pointer.
    countsField_->copy_tooltip(text.empty() ? nullptr : text.c_str());
    placeFields();
}
