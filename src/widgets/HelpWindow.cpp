// The Help window: a read-only text and a Close button.
#include "widgets/HelpWindow.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

#include <memory>

#include "widgets/Look.h"
#include "widgets/WindowCallbacks.h"

void showHelpWindow(const std::string& text) {
    // The buffer outlives the display that shows it; the next Help window replaces both.
    struct HelpWindow {
        std::unique_ptr<Fl_Text_Buffer> buffer;
        std::unique_ptr<Fl_Window> window;
    };
    static HelpWindow help;
    help.window.reset();
    help.buffer = std::make_unique<Fl_Text_Buffer>();
    help.buffer->text(text.c_str());
    help.window = std::make_unique<Fl_Window>(560, 460, "Help");
    Fl_Text_Display* display = new Fl_Text_Display(10, 10, 540, 405);
    display->buffer(help.buffer.get());
    display->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
    Fl_Button* close = new Fl_Button(230, 425, 100, 25, "Close");
    close->callback(hideWindowCallback, help.window.get());
    help.window->resizable(display);
    help.window->end();
    showCentred(*help.window);
}
