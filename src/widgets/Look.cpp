// The scheme, palette and font chosen at start, and the placing of every window but the main one.
#include "widgets/Look.h"

#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <algorithm>
#include <string>
#include <utility>

#include "widgets/ScriptFonts.h"
#include "widgets/StatusBar.h"

namespace {

// Close to the desktop's own light greys, so that its file chooser looks at home beside ours.
constexpr unsigned char kWindowGrey[] = {246, 245, 244};
constexpr unsigned char kTextColour[] = {46, 52, 54};
constexpr unsigned char kSelectionBlue[] = {176, 200, 232};

// The desktop's sans-serif in the toolkit's four sans faces. The toolkit keeps only the names'
// pointers, and windows kept in statics draw while the program ends: the names are never freed.
void useDesktopSansSerif() {
    const std::string family = matchedFontFamily("sans-serif");
    if (family.empty()) {
        return;
    }
    const std::pair<Fl_Font, char> faces[] = {{FL_HELVETICA, ' '},
                                              {FL_HELVETICA_BOLD, 'B'},
                                              {FL_HELVETICA_ITALIC, 'I'},
                                              {FL_HELVETICA_BOLD_ITALIC, 'P'}};
    for (const auto& [face, style] : faces) {
        Fl::set_font(face, (new std::string(style + family))->c_str());
    }
}

// The main window: the one shown window that holds the status bar.
const Fl_Window* shownMainWindow(const Fl_Window& besides) {
    for (Fl_Window* window = Fl::first_window(); window != nullptr;
         window = Fl::next_window(window)) {
        if (window != &besides && window->parent() == nullptr && statusBarOf(window) != nullptr) {
            return window;
        }
    }
    return nullptr;
}

}  // namespace

Fl_Color listSelectionColour() {
    return FL_SELECTION_COLOR;
}

void applyLook() {
    static bool fontsChosen = false;
    if (!fontsChosen) {
        useDesktopSansSerif();
        drawTextInEveryScript();
        fontsChosen = true;
    }
    Fl::scheme("gtk+");
    Fl::background(kWindowGrey[0], kWindowGrey[1], kWindowGrey[2]);
    Fl::background2(255, 255, 255);
    Fl::foreground(kTextColour[0], kTextColour[1], kTextColour[2]);
    Fl::set_color(FL_SELECTION_COLOR, kSelectionBlue[0], kSelectionBlue[1], kSelectionBlue[2]);
    FL_NORMAL_SIZE = kUiFontSize;
    Fl_Tooltip::color(FL_BACKGROUND2_COLOR);
    Fl_Tooltip::textcolor(FL_FOREGROUND_COLOR);
    Fl_Tooltip::font(FL_HELVETICA);
    Fl_Tooltip::size(kUiFontSize);
    fl_message_font(FL_HELVETICA, kUiFontSize);
}

void styleList(Fl_Widget& list) {
    list.box(FL_DOWN_BOX);
    list.color(FL_WHITE);
    list.selection_color(listSelectionColour());
}

void centreOnMainWindow(Fl_Window& window) {
    const Fl_Window* mainWindow = shownMainWindow(window);
    int areaX = 0;
    int areaY = 0;
    int areaW = 0;
    int areaH = 0;
    int centreX = 0;
    int centreY = 0;
    if (mainWindow != nullptr) {
        centreX = mainWindow->x() + mainWindow->w() / 2;
        centreY = mainWindow->y() + mainWindow->h() / 2;
        Fl::screen_work_area(areaX, areaY, areaW, areaH, centreX, centreY);
    } else {
        Fl::screen_work_area(areaX, areaY, areaW, areaH, 0);
        centreX = areaX + areaW / 2;
        centreY = areaY + areaH / 2;
    }
    const int x =
        std::clamp(centreX - window.w() / 2, areaX, std::max(areaX, areaX + areaW - window.w()));
    const int y =
        std::clamp(centreY - window.h() / 2, areaY, std::max(areaY, areaY + areaH - window.h()));
    window.position(x, y);
}

void showCentred(Fl_Window& window) {
    centreOnMainWindow(window);
    window.show();
}
