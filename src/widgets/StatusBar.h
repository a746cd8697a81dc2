// The status bar under the render window: the model shown, background work, counts.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>

#include <string>

class ModelField;
class StatusField;

// A place in a window, in pixels.
struct WidgetPlace {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Where the status bar goes: just below the render window at `viewer`, as wide as it, three rows
// high where the window has the room, else two or one, and moved up or narrowed where the window
// is too small to hold it there.
WidgetPlace statusBarPlace(const WidgetPlace& viewer, int windowWidth, int windowHeight);

// What the buttons after the pictures' field offer: none (Hidden), Pause and Stop, or Go On and
// Stop.
enum class WorkControls { Hidden, Running, Paused };

// Three fields: side by side in a bar of one row; in a bar of two or three, the model's field
// fills the first and the other two share the second. Each says what it is given until it is
// given something else, shortened with "…" where its field is too narrow, the whole text then in
// its tooltip; each draws only inside its own box. While pictures are being made, a field of their
// own and its buttons show in the third row, or, in a smaller bar, after the centre field, which
// the measuring has.
class StatusBar : public Fl_Group {
public:
    StatusBar(int x, int y, int w, int h);
    void resize(int x, int y, int w, int h) override;

    // The model shown, in the left field; `tooltip` is where it was read from.
    void setModelText(const std::string& text, const std::string& tooltip);
    // Added after the model's text: its measured facts, then a warning in the warning colour;
    // either may be empty. A new model text or failure drops them.
    void setModelFacts(const std::string& facts, const std::string& warning);
    // Why the file selected is not shown, in red in the left field.
    void setModelFailure(const std::string& reason, const std::string& tooltip);
    // Nothing is shown: the left field is empty, without a tooltip.
    void clearModelText();
    void setWorkText(const std::string& text);
    // The pictures being made, and the buttons that pause and stop them; empty hides them all.
    void setPicturesText(const std::string& text, WorkControls controls);
    void setCountsText(const std::string& text);

    // The colour of a warning about the model shown.
    static constexpr Fl_Color kWarningColour = FL_DARK_RED;

    Fl_Box* modelField() const;
    // The warning drawn after the left field's label, as displayed.
    std::string modelWarning() const;
    // The centre field calls its callback when clicked.
    Fl_Box* workField() const;
    Fl_Box* countsField() const;
    Fl_Box* picturesField() const;
    // The text `field` (one of the bar's) draws in its present width: its label, or the label
    // shortened with "…"; the model's field adds its warning.
    static std::string shownText(Fl_Box& field);
    // Their callbacks are set by the window; "Pause" reads "Go On" while paused.
    Fl_Button* pauseButton() const { return pauseButton_; }
    Fl_Button* stopButton() const { return stopButton_; }

private:
    void placeFields();
    // The row of the measuring and the counts, with the model's field before them in a bar of one
    // row, and the pictures' field and buttons after them in a bar of fewer than three.
    void placeSharedRow(int top, int height, bool withModel, bool withPictures);
    void placePicturesRow(int top, int height);
    static int buttonWidth(const Fl_Widget& button);

    // Children of the group, which deletes them.
    ModelField* modelField_ = nullptr;
    // The left field's text before any facts were added to it.
    std::string modelText_;
    StatusField* workField_ = nullptr;
    StatusField* countsField_ = nullptr;
    StatusField* picturesField_ = nullptr;
    Fl_Button* pauseButton_ = nullptr;
    Fl_Button* stopButton_ = nullptr;
};

// The status bar of the window `widget` is in, one of that window's children; null when the
// widget is null or its window has none.
StatusBar* statusBarOf(const Fl_Widget* widget);
