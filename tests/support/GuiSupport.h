#pragma once

#include <FL/Fl_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class Model;

namespace testing_support {

// Lets the toolkit handle events and redraw for a while.
void pumpEvents(double seconds = 0.2);

// Lets the toolkit run until `done` says so, at most `seconds`; what `done` says then.
bool runEventsUntil(const std::function<bool()>& done, double seconds = 60.0);

// Lets the toolkit run until `model` has no load in progress, at most `seconds`; false when
// one is still running then.
bool waitForModelLoad(const Model& model, double seconds = 40.0);

// Lets the toolkit run until the X server shows a window that was shown (mapped and viewable),
// at most `seconds`, then draws it; whether it was shown.
bool waitUntilShown(Fl_Window& window, double seconds = 10.0);

// Shows a window and waits until the X server has mapped it and it is drawn.
void showAndWait(Fl_Window& window);

// Redraws a shown window at once and waits until the X server has handled (or refused) every
// request of the drawing.
void drawNow(Fl_Window& window);

// An RGB pixel read back from a shown window.
struct Pixel {
    unsigned char red, green, blue;
};

// Whether `pixel`, `row` rows from the top of a render window `height` rows high, shows the
// render window's backdrop (its gradient) there.
bool isViewerBackdrop(const Pixel& pixel, int row, int height);

// Reads the window's pixels from the X server (what the user sees).
class WindowPixels {
public:
    explicit WindowPixels(Fl_Window& window);
    Pixel at(int x, int y) const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> rgb_;
};

// Sends a press and a release of a mouse button at a place of a window, through the toolkit's
// own event dispatch. `state` adds modifiers (FL_CTRL, FL_SHIFT); `clicks` > 0 makes the
// press the second of a double click.
void clickAt(Fl_Window& window, int x, int y, int button = 1, int state = 0, int clicks = 0);

// Presses the left button at a place of the window, moves the pointer to another in a few steps
// with the button held, and lets it go there, as a person drags.
void dragAt(Fl_Window& window, int fromX, int fromY, int toX, int toY);

// Clicks the middle of line `line` (from 1) of a list; returns false if another line was hit.
bool clickBrowserLine(Fl_Browser& browser, int line, int button = 1, int state = 0, int clicks = 0);

// The same for a line that may lie below the list's end: the list is scrolled to show it first.
bool clickBrowserLineScrolledTo(Fl_Browser& browser, int line);

// Presses and releases a key in a window, through the toolkit's own event dispatch: the
// widget with the keyboard focus gets it. `state` adds modifiers (FL_SHIFT, FL_CTRL).
void pressKey(Fl_Window& window, int key, int state = 0);

// Replaces an input's text by typing: selects all, then types `text` key by key.
void typeInto(Fl_Input& input, const std::string& text);

// Writes a screenshot of a shown window to the build's screenshots folder; returns its path.
std::filesystem::path saveScreenshot(Fl_Window& window, const std::string& name);

// The message and its colour of the small result window titled `title`, which must be the modal
// window now (a failed expectation otherwise).
std::pair<std::string, Fl_Color> shownResult(const std::string& title);

// A widget's label, empty for none.
std::string labelOf(const Fl_Widget& widget);

// The first direct child of `group` of type `Widget` (and labelled `label`, when one is given);
// null when there is none.
template <typename Widget>
Widget* childOfType(Fl_Group& group, const std::string& label = "") {
    for (int index = 0; index < group.children(); ++index) {
        auto* widget = dynamic_cast<Widget*>(group.child(index));
        if (widget != nullptr && (label.empty() || labelOf(*widget) == label)) {
            return widget;
        }
    }
    return nullptr;
}

}  // namespace testing_support
