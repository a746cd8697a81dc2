/*
 * Lets tests work FLTK windows as a user would and look at the result. Input is made by filling
 * the toolkit's global event fields (Fl::e_x, Fl::e_state and so on) and then calling
 * Fl::handle(), so the fields must be set before each event and the state cleared after it.
 * Waiting is done by running the event loop in short slices until a condition or a deadline is
 * met. Pixels are read back from the X server, which needs the drawing to be flushed and synced
 * first.
 */
#include "support/GuiSupport.h"

// Before the X headers: they define None, which gtest uses as a name.
#include <gtest/gtest.h>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <chrono>
#include <cstdlib>

#include "drawing/ModelDrawing.h"
#include "viewer/Model.h"
#include "widgets/FileListBrowser.h"

namespace testing_support {

// Always runs for the whole time, whatever happens meanwhile. The steady clock keeps a change of
// the system time from stretching or cutting the wait.
void pumpEvents(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        Fl::wait(0.01);
    }
}

// done is asked before the clock, so a condition that already holds returns without handling an
// event. It is asked once more at the end, so it must give the same answer when called again.
bool runEventsUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        Fl::wait(0.01);
    }
    return done();
}

bool waitForModelLoad(const Model& model, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (model.loading() && std::chrono::steady_clock::now() < end) {
        Fl::wait(0.01);
    }
    return !model.loading();
}

namespace {

bool viewable(const Fl_Window& window) {
    const Window xid = fl_xid(&window);
    XWindowAttributes attributes;
    // The id is 0 until the window has been shown, and the test for it comes first so that the
    // server is never asked about window 0. IsViewable also requires the parent windows to be
    // mapped.
    return xid != 0 && XGetWindowAttributes(fl_display, xid, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

}  // namespace

bool waitUntilShown(Fl_Window& window, double seconds) {
    // The server sends the exposures of a window before it answers that the window is viewable;
    // drawing them once they are handled leaves the window as the user first sees it.
    const bool shown = runEventsUntil([&window] { return viewable(window); }, seconds);
    // Also done after a time-out; only the returned value tells the two apart.
    drawNow(window);
    return shown;
}

void showAndWait(Fl_Window& window) {
    window.show();
    waitUntilShown(window);
}

// redraw() only marks the window; check() and flush() send the drawing, XSync waits until the
// server has worked through it, and the last check() handles the events that came back meanwhile.
// False tells XSync to keep those events in the queue.
void drawNow(Fl_Window& window) {
    window.redraw();
    Fl::check();
    Fl::flush();
    XSync(fl_display, False);
    Fl::check();
}

WindowPixels::WindowPixels(Fl_Window& window) : width_(window.w()), height_(window.h()) {
    // Sends what is already drawn and waits for the server, as the image is read from there. The
    // window is not marked for redrawing, so a caller who has changed something calls drawNow()
    // first.
    Fl::flush();
    XSync(fl_display, False);
    XImage* image =
        XGetImage(fl_display, fl_xid(&window), 0, 0, width_, height_, AllPlanes, ZPixmap);
    // Filled before the image is checked, so that at() still has memory to read if XGetImage gives
    // nothing; all pixels are black then.
    rgb_.assign(static_cast<size_t>(width_) * height_ * 3, 0);
    if (image == nullptr) {
        return;
    }
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const unsigned long value = XGetPixel(image, x, y);
            unsigned char* out = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
            // The shifts expect eight bits per channel with red on top: 0x336699 gives 0x33, 0x66
            // and 0x99. A display with another layout would need other shifts.
            out[0] = static_cast<unsigned char>((value & image->red_mask) >> 16);
            out[1] = static_cast<unsigned char>((value & image->green_mask) >> 8);
            out[2] = static_cast<unsigned char>(value & image->blue_mask);
        }
    }
    // The image belongs to the caller of XGetImage; rgb_ holds its own copy by now.
    XDestroyImage(image);
}

Pixel WindowPixels::at(int x, int y) const {
    // Rows lie one after the other, three bytes per pixel: in a window 100 wide, (5, 2) starts at
    // byte (2 * 100 + 5) * 3 = 615. There is no range check, so x and y must lie inside the
    // window.
    const unsigned char* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
    return Pixel{p[0], p[1], p[2]};
}

void clickAt(Fl_Window& window, int x, int y, int button, int state, int clicks) {
    // The button flags are consecutive bits, so button 3 is FL_BUTTON1 shifted by two, which is
    // FL_BUTTON3.
    const int buttonBit = FL_BUTTON1 << (button - 1);
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window.x_root() + x;
    Fl::e_y_root = window.y_root() + y;
    Fl::e_keysym = FL_Button + button;
    Fl::e_clicks = clicks;
    Fl::e_is_click = 1;
    // The button counts as held during the press and no longer at the release, while the modifiers
    // stay for both.
    Fl::e_state = state | buttonBit;
    Fl::handle(FL_PUSH, &window);
    Fl::e_state = state;
    Fl::handle(FL_RELEASE, &window);
    // The fields are global: modifiers or a click count left here would carry over into the next
    // event.
    Fl::e_state = 0;
    Fl::e_clicks = 0;
}

void dragAt(Fl_Window& window, int fromX, int fromY, int toX, int toY) {
    const auto pointAt = [&window](int x, int y) {
        Fl::e_x = x;
        Fl::e_y = y;
        Fl::e_x_root = window.x_root() + x;
        Fl::e_y_root = window.y_root() + y;
    };
    pointAt(fromX, fromY);
    // The move comes before the press so that the toolkit knows which widget lies under the
    // pointer when the button goes down.
    Fl::handle(FL_MOVE, &window);
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    Fl::handle(FL_PUSH, &window);
    constexpr int kSteps = 4;
    for (int step = 1; step <= kSteps; ++step) {
        // Multiplies before dividing, so the last step lands exactly on the target: from 10 to 30
        // gives 15, 20, 25, 30. Dividing first would lose short distances to integer rounding.
        pointAt(fromX + (toX - fromX) * step / kSteps, fromY + (toY - fromY) * step / kSteps);
        Fl::handle(FL_DRAG, &window);
    }
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, &window);
}

namespace {

// The middle of line `line` as the list is scrolled now: the file list says where its rows
// are (a heading may lie over one), any other list has lines of its font's height.
int middleOfLine(Fl_Browser& browser, int line) {
    if (const auto* fileList = dynamic_cast<const FileListBrowser*>(&browser)) {
        int top = 0;
        int height = 0;
        fileList->fileRowOfLine(line, top, height);
        return top + height / 2;
    }
    // fl_height() measures the current font, so the list's own font has to be set first.
    fl_font(browser.textfont(), browser.textsize());
    const int lineHeight = fl_height();
    const int top = browser.y() + Fl::box_dy(browser.box());
    // The list may stop scrolling part-way into a line: its pixel position says where.
    return top + (line - 1) * lineHeight - browser.position() + lineHeight / 2;
}

}  // namespace

bool clickBrowserLine(Fl_Browser& browser, int line, int button, int state, int clicks) {
    // A person sees the list drawn before clicking it; the browser lays its lines out then.
    Fl::check();
    const int y = middleOfLine(browser, line);
    const int x = browser.x() + browser.w() / 3;
    Fl_Window* window = browser.window();
    clickAt(*window, x, y, button, state, clicks);
    return browser.value() == line;
}

bool clickBrowserLineScrolledTo(Fl_Browser& browser, int line) {
    // Near the end of the list the line cannot reach the top, as the list stops scrolling before
    // that. So its place is worked out afterwards from the actual scroll position.
    browser.topline(line);
    Fl::check();
    const int y = middleOfLine(browser, line);
    clickAt(*browser.window(), browser.x() + browser.w() / 3, y);
    return browser.value() == line;
}

void pressKey(Fl_Window& window, int key, int state) {
    Fl::e_keysym = key;
    // An empty text makes this a key that types nothing. e_text is a plain char pointer, hence the
    // cast; a null pointer would be a risk for a widget that reads it.
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    Fl::e_state = state;
    Fl::handle(FL_KEYBOARD, &window);
    Fl::handle(FL_KEYUP, &window);
    Fl::e_state = 0;
}

void typeInto(Fl_Input& input, const std::string& text) {
    Fl::focus(&input);
    // Selects the whole text, so the first key typed replaces it and the others are added after
    // it.
    input.position(0, input.size());
    Fl_Window* window = input.window();
    // With no text to type, nothing would replace the selection, so a backspace deletes it. An
    // input that is already empty needs no key.
    if (input.size() > 0 && text.empty()) {
        Fl::e_keysym = FL_BackSpace;
        Fl::e_text = const_cast<char*>("");
        Fl::e_length = 0;
        Fl::handle(FL_KEYBOARD, window);
    }
    for (const char c : text) {
        // One event per byte, so the text should consist of single-byte characters. The buffer
        // lives only for this round, which is why e_text is pointed at a constant after the loop.
        char typed[2] = {c, '\0'};
        Fl::e_keysym = static_cast<unsigned char>(c);
        Fl::e_text = typed;
        Fl::e_length = 1;
        Fl::e_state = 0;
        Fl::handle(FL_KEYBOARD, window);
    }
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
}

std::filesystem::path saveScreenshot(Fl_Window& window, const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::path(MESHKEEP_RUNTIME_DIR) / ".." / "screenshots";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (name + ".png");
    // The screenshot is taken by another process that sees only what the server has, so the
    // drawing must have arrived there first.
    Fl::flush();
    XSync(fl_display, False);
    // ImageMagick's import finds the window by its X id. The path stands in single quotes for the
    // shell, so name must not contain one.
    const std::string command = "import -window " + std::to_string(fl_xid(&window)) + " '" +
                                file.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return std::filesystem::path();
    }
    // Resolves the ".." in the folder. canonical() needs the file to exist, so it is called only
    // after the tool reports success; otherwise the path returned is empty.
    return std::filesystem::canonical(file);
}

// A std::string must not be made from a null pointer, which is what a widget without a label
// returns.
std::string labelOf(const Fl_Widget& widget) {
    return widget.label() != nullptr ? widget.label() : "";
}

bool isViewerBackdrop(const Pixel& pixel, int row, int height) {
    // Drawn at the middle of each row, in whole steps of 1/255.
    const float fromTop = (static_cast<float>(row) + 0.5f) / static_cast<float>(height);
    const glm::vec3 expected = backdropColourAt(fromTop, std::nullopt) * 255.0f;
    const int shown[3] = {pixel.red, pixel.green, pixel.blue};
    for (int c = 0; c < 3; ++c) {
        // The tolerance takes in rounding on the way to the screen: an expected 127.6 accepts the
        // shown values 126 to 130. Each channel must pass by itself.
        if (std::abs(static_cast<float>(shown[c]) - expected[c]) > 2.5f) {
            return false;
        }
    }
    return true;
}

std::pair<std::string, Fl_Color> shownResult(const std::string& title) {
    Fl_Window* result = Fl::modal();
    EXPECT_NE(result, nullptr);
    // The expectation above only records the failure and goes on, as a fatal one cannot be used in
    // a function that returns a value. This return keeps the null pointer from being used.
    if (result == nullptr) {
        return {"", FL_BLACK};
    }
    EXPECT_EQ(labelOf(*result), title);
    // Takes the message to be the first child of the result window, so the order in which that
    // window adds its widgets matters here.
    Fl_Widget* message = result->child(0);
    return {message->label(), message->labelcolor()};
}

}  // namespace testing_support
