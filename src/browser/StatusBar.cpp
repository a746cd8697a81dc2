// The status bar's place and its three fields.
#include "browser/StatusBar.h"

#include <algorithm>

#include "text/TextConversions.h"

namespace {

constexpr int kStatusBarGap = 2;
constexpr int kStatusBarHeight = 24;
constexpr int kFieldLabelSize = 12;

Fl_Box* addField(int x, int y, int w, int h) {
    Fl_Box* field = new Fl_Box(x, y, w, h);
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
    place.h = std::min(kStatusBarHeight, std::max(windowHeight, 1));
    place.y = std::max(0, std::min(viewer.y + viewer.h + kStatusBarGap, windowHeight - place.h));
    place.x = std::max(0, std::min(viewer.x, windowWidth - 1));
    place.w = std::max(1, std::min(viewer.w, windowWidth - place.x));
    return place;
}

StatusBar::StatusBar(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
    // The model's name, size and triangles need most of the room.
    const int modelWidth = w * 7 / 10;
    const int workWidth = w * 3 / 20;
    modelField_ = addField(x, y, modelWidth, h);
    workField_ = addField(x + modelWidth, y, workWidth, h);
    countsField_ = addField(x + modelWidth + workWidth, y, w - modelWidth - workWidth, h);
    end();
    // The fields share out any new width in proportion.
    resizable(this);
}

void StatusBar::setModelText(const std::string& text, const std::string& tooltip) {
    setField(*modelField_, text, FL_FOREGROUND_COLOR);
    modelField_->copy_tooltip(textForDisplay(tooltip).c_str());
}

void StatusBar::setModelFailure(const std::string& reason, const std::string& tooltip) {
    setField(*modelField_, reason, FL_RED);
    modelField_->copy_tooltip(textForDisplay(tooltip).c_str());
}

void StatusBar::clearModelText() {
    setField(*modelField_, "", FL_FOREGROUND_COLOR);
    modelField_->copy_tooltip(nullptr);
}

void StatusBar::setWorkText(const std::string& text) {
    setField(*workField_, text, FL_FOREGROUND_COLOR);
}

void StatusBar::setCountsText(const std::string& text) {
    setField(*countsField_, text, FL_FOREGROUND_COLOR);
}
