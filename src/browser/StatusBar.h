// The status bar under the render window: the model shown, background work, counts.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>

#include <string>

// A place in a window, in pixels.
struct WidgetPlace {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Where the status bar goes: just below the render window at `viewer`, as wide as it, and moved
// up or narrowed where the window is too small to hold it there.
WidgetPlace statusBarPlace(const WidgetPlace& viewer, int windowWidth, int windowHeight);

// Three fields side by side; each says what it is given until it is given something else.
class StatusBar : public Fl_Group {
public:
    StatusBar(int x, int y, int w, int h);

    // The model shown, in the left field; `tooltip` is where it was read from.
    void setModelText(const std::string& text, const std::string& tooltip);
    // Why the file selected is not shown, in red in the left field.
    void setModelFailure(const std::string& reason, const std::string& tooltip);
    // Nothing is shown: the left field is empty, without a tooltip.
    void clearModelText();
    void setWorkText(const std::string& text);
    void setCountsText(const std::string& text);

    Fl_Box* modelField() const { return modelField_; }
    Fl_Box* workField() const { return workField_; }
    Fl_Box* countsField() const { return countsField_; }

private:
    // Children of the group, which deletes them.
    Fl_Box* modelField_ = nullptr;
    Fl_Box* workField_ = nullptr;
    Fl_Box* countsField_ = nullptr;
};
