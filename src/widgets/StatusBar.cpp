// The status bar's place and its three fields.
#include "widgets/StatusBar.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>

#include "text/TextConversions.h"
#include "widgets/Look.h"

namespace {

// The room left and right of a field's text inside its box.
constexpr int kTextPadding = 3;
const char* const kEllipsis = "\u2026";

// `text` as it fits in `width` pixels in the current font: whole, or cut at a character and
// ended with "…"; empty where not even that fits.
std::string shortenedToFit(const std::string& text, int width) {
    if (fl_width(text.c_str(), static_cast<int>(text.size())) <= width) {
        return text;
    }
    const int room = width - static_cast<int>(fl_width(kEllipsis));
    // The longest prefix that fits, by halving over the text's characters.
    std::size_t fits = 0;
    std::size_t low = 0;
    std::size_t high = text.size();
    while (low < high) {
        std::size_t middle = low + (high - low + 1) / 2;
        while (middle > low && (static_cast<unsigned char>(text[middle]) & 0xc0) == 0x80 &&
               middle < text.size()) {
            --middle;
        }
        if (middle == low) {
            break;
        }
        if (fl_width(text.c_str(), static_cast<int>(middle)) <= room) {
            fits = middle;
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    if (room <= 0) {
        return std::string();
    }
    std::string shortened = text.substr(0, fits);
    while (!shortened.empty() && shortened.back() == ' ') {
        shortened.pop_back();
    }
    return shortened + kEllipsis;
}

}  // namespace

// A field of the bar: its label drawn on one line inside its box, shortened with "…" where the
// box is too narrow, and then the whole text in its tooltip before the field's own tooltip.
class StatusField : public Fl_Box {
public:
    using Fl_Box::Fl_Box;

    // The tooltip the field has besides its text; a tooltip set on the box from outside is
    // taken as the field's own too.
    void setOwnTooltip(const std::string& tooltip) {
        ownTooltip_ = tooltip;
        updateTooltip();
    }

    void setText(const std::string& text, Fl_Color colour) {
        copy_label(textForDisplay(text).c_str());
        labelcolor(colour);
        updateTooltip();
        redraw();
    }

    void resize(int x, int y, int w, int h) override {
        Fl_Box::resize(x, y, w, h);
        updateTooltip();
    }

    // The text as drawn in the field's present width.
    virtual std::string shownText() {
        fl_font(labelfont(), labelsize());
        return shortenedToFit(wholeText(), textRoom());
    }

protected:
    void draw() override {
        draw_box();
        updateTooltip();
        const int innerX = x() + Fl::box_dx(box());
        fl_push_clip(innerX, y() + Fl::box_dy(box()), w() - Fl::box_dw(box()),
                     h() - Fl::box_dh(box()));
        drawText(innerX + kTextPadding, textRoom());
        fl_pop_clip();
    }

    // Draws the field's text in `room` pixels from `left`.
    virtual void drawText(int left, int room) {
        fl_font(labelfont(), labelsize());
        drawLine(shortenedToFit(wholeText(), room), left, room, labelcolor());
    }

    void drawLine(const std::string& text, int left, int room, Fl_Color colour) const {
        fl_color(active_r() ? colour : fl_inactive(colour));
        fl_draw(text.c_str(), left, y(), room, h(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
    }

    std::string wholeText() const { return label() != nullptr ? label() : ""; }
    int textRoom() const { return std::max(0, w() - Fl::box_dw(box()) - 2 * kTextPadding); }
    // Whether the text is drawn whole in the field's present width.
    virtual bool drawnWhole() { return shownText() == wholeText(); }

    void updateTooltip() {
        const char* current = tooltip();
        if ((current != nullptr ? std::string(current) : std::string()) != composedTooltip_) {
            ownTooltip_ = current != nullptr ? current : "";
        }
        const std::string whole = wholeText();
        std::string composed = ownTooltip_;
        if (!whole.empty() && (ownTooltip_.empty() || !drawnWhole())) {
            composed = ownTooltip_.empty() ? whole : whole + "\n" + ownTooltip_;
        }
        if (composed != composedTooltip_ || current == nullptr) {
            composedTooltip_ = composed;
            copy_tooltip(composed.empty() ? nullptr : composed.c_str());
        }
    }

private:
    std::string ownTooltip_;
    std::string composedTooltip_;
};

// The left field: the model's text in its colour, then a warning in the warning colour, which
// stays in sight: the text before it is shortened first.
class ModelField : public StatusField {
public:
    using StatusField::StatusField;

    void setWarning(const std::string& warning) {
        warning_ = textForDisplay(warning);
        updateTooltip();
        redraw();
    }
    const std::string& warning() const { return warning_; }

protected:
    void drawText(int left, int room) override {
        fl_font(labelfont(), labelsize());
        const Layout layout = layOut(room);
        drawLine(layout.text, left, layout.textRoom, labelcolor());
        drawLine(layout.warning, left + layout.textRoom, room - layout.textRoom,
                 StatusBar::kWarningColour);
    }

    std::string shownText() override {
        fl_font(labelfont(), labelsize());
        const Layout layout = layOut(textRoom());
        return layout.text + layout.warning;
    }

    bool drawnWhole() override { return shownText() == wholeText() + warning_; }

private:
    struct Layout {
        std::string text;
        int textRoom;
        std::string warning;
    };

    // The text and the warning as they fit in `room`, in the current font.
    Layout layOut(int room) const {
        Layout layout;
        const int warningWidth =
            warning_.empty() ? 0 : static_cast<int>(std::ceil(fl_width(warning_.c_str())));
        const std::string whole = wholeText();
        const int wholeWidth = static_cast<int>(std::ceil(fl_width(whole.c_str())));
        layout.textRoom = std::max(0, std::min(wholeWidth, room - warningWidth));
        // Too narrow for both, the text keeps a third of the room and the warning is cut too.
        if (layout.textRoom < room / 3) {
            layout.textRoom = std::min(wholeWidth, room / 3);
        }
        layout.text = shortenedToFit(whole, layout.textRoom);
        layout.warning = shortenedToFit(warning_, room - layout.textRoom);
        return layout;
    }

    std::string warning_;
};

namespace {

// The centre field, which a click on tells its callback.
class ClickableField : public StatusField {
public:
    using StatusField::StatusField;

    int handle(int event) override {
        if (event == FL_PUSH) {
            return 1;
        }
        if (event == FL_RELEASE && Fl::event_inside(this)) {
            do_callback();
            return 1;
        }
        return StatusField::handle(event);
    }
};

constexpr int kStatusBarGap = 2;
constexpr int kStatusBarHeight = 24;
template <typename Field = StatusField>
Field* addField(int x, int y, int w, int h) {
    Field* field = new Field(x, y, w, h);
    field->box(FL_THIN_DOWN_BOX);
    field->labelsize(kUiFontSize);
    field->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
    return field;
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
    button->labelsize(kUiFontSize);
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
    int workWidth = workShown ? neededWidth(*workField_, w() / 10, w() / 2) : 0;
    const int picturesWidth = pictures ? neededWidth(*picturesField_, w() / 10, w() / 2) : 0;
    const int pauseWidth = buttons ? buttonWidth(*pauseButton_) : 0;
    const int stopWidth = buttons ? buttonWidth(*stopButton_) : 0;
    int countsWidth = neededWidth(*countsField_, w() * 3 / 20, w() * 11 / 20);
    // The model's field keeps at least a quarter of the row: the measuring gives up its room
    // first, then the counts (both shortened, whole in their tooltips).
    int excessOfShared = workWidth + countsWidth - (w() - w() / 4);
    if (withModel && !pictures && excessOfShared > 0) {
        const int workCut = std::min(excessOfShared, std::max(0, workWidth - w() / 10));
        workWidth -= workCut;
        excessOfShared -= workCut;
        countsWidth -= std::max(0, excessOfShared);
    }
    const int busyWidth = workWidth + picturesWidth + pauseWidth + stopWidth;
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
    modelField_->setText(text, FL_FOREGROUND_COLOR);
    modelField_->setOwnTooltip(textForDisplay(tooltip));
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
    modelField_->setText(text, FL_FOREGROUND_COLOR);
    modelField_->setWarning(warning);
}

void StatusBar::setModelFailure(const std::string& reason, const std::string& tooltip) {
    modelText_.clear();
    modelField_->setWarning(std::string());
    modelField_->setText(reason, FL_RED);
    modelField_->setOwnTooltip(textForDisplay(tooltip));
}

void StatusBar::clearModelText() {
    modelText_.clear();
    modelField_->setWarning(std::string());
    modelField_->setText("", FL_FOREGROUND_COLOR);
    modelField_->setOwnTooltip(std::string());
}

Fl_Box* StatusBar::modelField() const {
    return modelField_;
}

Fl_Box* StatusBar::workField() const {
    return workField_;
}

Fl_Box* StatusBar::countsField() const {
    return countsField_;
}

Fl_Box* StatusBar::picturesField() const {
    return picturesField_;
}

std::string StatusBar::shownText(Fl_Box& field) {
    auto* statusField = dynamic_cast<StatusField*>(&field);
    return statusField != nullptr ? statusField->shownText() : std::string();
}

std::string StatusBar::modelWarning() const {
    return modelField_->warning();
}

void StatusBar::setWorkText(const std::string& text) {
    workField_->setText(text, FL_FOREGROUND_COLOR);
    placeFields();
}

void StatusBar::setPicturesText(const std::string& text, WorkControls controls) {
    picturesField_->setText(text, FL_FOREGROUND_COLOR);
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
    countsField_->setText(text, FL_FOREGROUND_COLOR);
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
