// The Help window: a read-only text with bold headings, and a Close button.
#include "widgets/HelpWindow.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

#include <memory>

#include "widgets/Look.h"
#include "widgets/WindowCallbacks.h"

namespace {

constexpr char kBodyStyle = 'A';
constexpr char kHeadingStyle = 'B';

// The style of every byte of helpWindowText(sections), in the style buffer's letters.
std::string helpStyles(const std::vector<HelpSection>& sections) {
    std::string styles;
    for (const HelpSection& section : sections) {
        styles.append(section.heading.size(), kHeadingStyle);
        styles.append(1 + section.text.size() + 2, kBodyStyle);
    }
    return styles;
}

}  // namespace

std::string helpWindowText(const std::vector<HelpSection>& sections) {
    std::string text;
    for (const HelpSection& section : sections) {
        text += section.heading + "\n" + section.text + "\n\n";
    }
    return text;
}

void showHelpWindow(const std::vector<HelpSection>& sections) {
    // The buffers outlive the display that shows them; the next Help window replaces all.
    struct HelpWindow {
        std::unique_ptr<Fl_Text_Buffer> buffer;
        std::unique_ptr<Fl_Text_Buffer> styles;
        std::unique_ptr<Fl_Window> window;
        Fl_Text_Display::Style_Table_Entry styleTable[2] = {};
    };
    static HelpWindow help;
    help.window.reset();
    help.buffer = std::make_unique<Fl_Text_Buffer>();
    help.buffer->text(helpWindowText(sections).c_str());
    help.styles = std::make_unique<Fl_Text_Buffer>();
    help.styles->text(helpStyles(sections).c_str());
    // The toolkit's normal font and size, as the rest of the window uses them.
    help.styleTable[0] = {FL_FOREGROUND_COLOR, FL_HELVETICA, FL_NORMAL_SIZE, 0};
    help.styleTable[1] = {FL_FOREGROUND_COLOR, FL_HELVETICA_BOLD, FL_NORMAL_SIZE + 2, 0};
    help.window = std::make_unique<Fl_Window>(640, 560, "Help");
    Fl_Text_Display* display = new Fl_Text_Display(10, 10, 620, 505);
    display->buffer(help.buffer.get());
    display->highlight_data(help.styles.get(), help.styleTable, 2, kBodyStyle, nullptr, nullptr);
    display->textfont(FL_HELVETICA);
    display->textsize(FL_NORMAL_SIZE);
    display->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
    Fl_Button* close = new Fl_Button(270, 525, 100, 25, "Close");
    close->callback(hideWindowCallback, help.window.get());
    help.window->resizable(display);
    help.window->size_range(320, 240);
    help.window->end();
    showCentred(*help.window);
}
