/*
 * Sends key presses through FLTK's event dispatcher to a real main window and checks what each
 * does from different focus places, then checks that the Help window names the menus, shortcuts
 * and marked areas. A press is made by filling FLTK's global event fields and calling Fl::handle,
 * so the tests share that state and the global widget handles and have to leave both in order. The
 * shortcut test crosses a table of keys with a list of focus places, and a function in each table
 * entry answers with a non-empty string when the command ran. An open menu holds the program in a
 * loop of its own, so its title is read by a timeout armed before the key goes in. The help tests
 * take the text out of the Help window's display and search it for labels read from the live
 * menus.
 */
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/HelpTexts.h"
#include "app/MainWindow.h"
#include "import/LibraryRescan.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "support/GuiSupport.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/WidgetHandles.h"

namespace {

using testing_support::pressKey;
using testing_support::ScriptedDialogs;

// FLTK's window list holds shown windows, so a hidden window with this title gives null like a
// missing one. The label is tested for null first because a std::string cannot be compared with a
// null pointer.
Fl_Window* shownWindowTitled(const std::string& title) {
    for (Fl_Window* window = Fl::first_window(); window != nullptr;
         window = Fl::next_window(window)) {
        if (window->label() != nullptr && title == window->label()) {
            return window;
        }
    }
    return nullptr;
}

// Looks at direct children only and stops at the first text display; a window without one gives an
// empty string.
std::string textShownIn(Fl_Window& window) {
    for (int i = 0; i < window.children(); ++i) {
        if (auto* display = dynamic_cast<Fl_Text_Display*>(window.child(i))) {
            // Fl_Text_Buffer::text() hands back a malloc'd copy owned by the caller, so it is
            // copied into a string and then released with free, not delete.
            char* text = display->buffer()->text();
            std::string copy = text;
            std::free(text);
            return copy;
        }
    }
    return std::string();
}

class MenusAndKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // Building comes before showing, and the tests need both: focus, the window list and key
        // dispatch work on a shown window.
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
    }

    void TearDown() override {
        // A Help window left open would stay in FLTK's window list, and the next test's
        // shownWindowTitled would find it.
        if (Fl_Window* help = shownWindowTitled("Help")) {
            help->hide();
        }
    }

    // Declared before the window, so it is constructed first and destroyed last, and the scripted
    // dialogs outlive the window whose commands use them.
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// A key with modifiers as the X server delivers it to `window` (the top-level one, or the
// render window when the pointer lies over it): Ctrl and a letter type the control character,
// Alt and a letter the letter.
void pressShortcut(Fl_Window& window, int key, int state) {
    // One character and its terminator. Keys outside a to z, such as F1, leave the text empty and
    // the length 0.
    char typed[2] = {'\0', '\0'};
    if (key >= 'a' && key <= 'z') {
        // Masking with 0x1f keeps the low five bits: 'o' is 0x6f and becomes 0x0f, the character
        // Ctrl+O types.
        typed[0] = static_cast<char>((state & FL_CTRL) != 0 ? key & 0x1f : key);
    }
    Fl::e_keysym = key;
    Fl::e_text = typed;
    Fl::e_length = typed[0] != '\0' ? 1 : 0;
    Fl::e_state = state;
    // FLTK offers the key to the focused widget and its parents first, and tries it as a shortcut
    // when they decline. A focused input can therefore take a key before the menu bar sees it.
    Fl::handle(FL_KEYBOARD, &window);
    // Fl::e_text still points at the local array, which ends with this function, so it is moved to
    // a static empty string before the release is sent.
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    Fl::handle(FL_KEYUP, &window);
    // The modifiers are global as well; left set, they would turn the next plain key into a
    // shortcut.
    Fl::e_state = 0;
}

// The title of the menu bar's menu that a key pulled down, read while it is open (the menu
// holds the grab) and closed again with Escape; empty when no menu opened.
class PulledDownMenu {
public:
    // Has to be constructed before the key is pressed: the menu's own loop runs the timeout, and
    // pressShortcut does not return until that loop ends.
    explicit PulledDownMenu(Fl_Menu_Bar& bar) : bar_(bar) { Fl::add_timeout(0.0, look, this); }
    // When no menu opens, the timeout is still pending with a pointer to this object, so it must
    // be removed before the object is gone.
    ~PulledDownMenu() { Fl::remove_timeout(look, this); }

    std::string title;

private:
    static void look(void* data) {
        auto* self = static_cast<PulledDownMenu*>(data);
        // No grab means that no menu is open yet; the look is then repeated after 10 ms.
        Fl_Window* menu = Fl::grab();
        if (menu == nullptr) {
            Fl::repeat_timeout(0.01, look, data);
            return;
        }
        // The grab is the bar's own strip; the menu pulled down is a window of its own.
        for (Fl_Window* shown = Fl::first_window(); shown != nullptr;
             shown = Fl::next_window(shown)) {
            // Leaves out the grabbing strip, the main window and subwindows such as the render
            // window. Any other top-level window would be taken for the menu, so Help must not be
            // open here.
            if (shown != menu && shown != self->bar_.window() && shown->parent() == nullptr) {
                self->title = self->titleAbove(shown->x());
            }
        }
        // Escape ends the menu's loop and lets pressShortcut return. It is sent after the title is
        // read, because the menu's window goes away with it, and the timeout is not armed again.
        Fl::e_keysym = FL_Escape;
        Fl::e_state = 0;
        Fl::handle(FL_KEYBOARD, menu);
    }

    // The bar lays its titles out from its left edge, each as wide as its label and a margin.
    std::string titleAbove(int menuLeft) const {
        // Works in screen coordinates, as menuLeft does. With the bar at the screen's left edge
        // and labels 30 and 32 wide, the titles start at 6, 52 (6 + 30 + 16) and 100 (52 + 32 +
        // 16); a menu at 50 is 44, 2 and 50 away from them, so the second title wins.
        int left = bar_.window()->x_root() + bar_.x() + 6;
        std::string nearest;
        // Larger than any distance on a screen, so the first title is accepted whatever its place.
        int nearestDistance = 1 << 30;
        // next() steps over the contents of a submenu, so the walk visits the titles in the bar
        // and ends at the item with a null label.
        for (const Fl_Menu_Item* item = bar_.menu(); item != nullptr && item->label() != nullptr;
             item = item->next()) {
            const int distance = std::abs(menuLeft - left);
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = item->label();
            }
            left += item->measure(nullptr, &bar_) + 16;
        }
        return nearest;
    }

    Fl_Menu_Bar& bar_;
};

// One starting point for a key press. The function acts on FLTK's global focus and pointer state,
// so it is called right before the press and not ahead of time.
struct FocusPlace {
    const char* name;
    // Puts the keyboard where a user would have it; the window the X server sends keys to then.
    std::function<Fl_Window&(MainWindow&)> take;
};

// The widgets that take the keyboard, each given it by a click or Tab.
std::vector<std::pair<const char*, Fl_Widget*>> focusableWidgets(MainWindow& window) {
    // The pointers are borrowed from the widget handles, so the list may not be used after the
    // window it was made for is gone.
    return {{"FileList", fileBrowser.get()},
            {"TagList", tagBrowser.get()},
            {"SelectedTags", selectedTagsBrowser.get()},
            {"TagsForFile", fileTagsDisplay.get()},
            {"FileFilter", fileFilterInput.get()},
            {"TagFilter", tagFilterInput.get()},
            {"FitsIn", window.fitsInInput.get()}};
}

// The click itself has to move the focus, which is checked here, so a failure shows up at its
// cause and not as a shortcut that did not run.
Fl_Window& clickTheRenderWindow() {
    testing_support::clickAt(*objectViewer, objectViewer->w() / 2, objectViewer->h() / 2);
    EXPECT_EQ(Fl::focus(), objectViewer.get());
    return *objectViewer;
}

// Four fixed places and one for each of the seven focusable widgets, eleven in all.
std::vector<FocusPlace> focusPlaces(MainWindow& shown) {
    std::vector<FocusPlace> places = {
        {"NothingFocusedAfterShow",
         [](MainWindow& window) -> Fl_Window& {
             // With no focused widget there is nobody to offer the key to first, so it can reach
             // the menu bar only as a shortcut.
             Fl::focus(nullptr);
             return *window.mainWindow;
         }},
        // A window manager focuses the window once shown; the toolkit then gives the keyboard
        // to the first child that takes it.
        {"FocusedByTheWindowManager",
         [](MainWindow& window) -> Fl_Window& {
             Fl::focus(nullptr);
             // take_focus() returns 0 when neither the window nor a child accepts the focus; the
             // window is then made the focus directly.
             if (window.mainWindow->take_focus() == 0) {
                 Fl::focus(window.mainWindow.get());
             }
             return *window.mainWindow;
         }},
        // Clicked, the render window has the keyboard and the pointer: X sends it the keys.
        {"RenderWindowClicked", [](MainWindow&) -> Fl_Window& { return clickTheRenderWindow(); }},
        {"RenderWindowFocusedPointerElsewhere",
         [](MainWindow& window) -> Fl_Window& {
             clickTheRenderWindow();
             // The render window keeps the focus while the pointer counts as over the main window.
             // FLTK starts its search for a shortcut at the widget below the pointer, so this
             // takes another path than the case before.
             Fl::belowmouse(window.mainWindow.get());
             return *window.mainWindow;
         }},
    };
    for (const auto& [name, widget] : focusableWidgets(shown)) {
        // The widget is copied into a capture of its own name, as C++17 does not let a lambda
        // capture a structured binding, and the function outlives the loop's variables.
        places.push_back({name, [focused = widget](MainWindow& window) -> Fl_Window& {
                              Fl::focus(focused);
                              return *window.mainWindow;
                          }});
    }
    return places;
}

// One row of the shortcut table: the key, its modifiers as an FLTK state mask (0 for none), and
// the check that the command ran.
struct ShortcutCase {
    const char* name;
    int key;
    int state;
    // What the command did, for the message of a failure; empty when it did not run.
    std::function<std::string(MainWindow&, ScriptedDialogs&, PulledDownMenu&)> ran;
};

// Compares the whole list, so a missing dialog, a different one or a second one beside the right
// one gives the empty string that counts as a failure.
std::string askedOnly(const ScriptedDialogs& dialogs, const std::string& expected) {
    return dialogs.asked == std::vector<std::string>{expected} ? expected : std::string();
}

// Adds the table row as the parameter while each row still gets a fresh window from the fixture.
class MenuShortcut : public MenusAndKeys, public ::testing::WithParamInterface<ShortcutCase> {};

// Ten table rows times eleven focus places make 110 presses. One window serves the eleven places
// of a row, so whatever a command changes has to be undone before the next place.
TEST_P(MenuShortcut, PressedInTheWindowRunsItsCommandWhereverTheKeyboardIs) {
    const ShortcutCase& shortcut = GetParam();
    for (const FocusPlace& place : focusPlaces(*window)) {
        // Ctrl+Q closes the window at each place, so it is shown again before the next one can
        // take the focus.
        if (!window->mainWindow->shown()) {
            testing_support::showAndWait(*window->mainWindow);
        }
        dialogs.asked.clear();
        Fl_Window& target = place.take(*window);
        testing_support::CapturedStream output(std::cout);
        // The order counts: the place is taken, then the timeout armed, then the key pressed. A
        // menu key blocks inside pressShortcut until the timeout has sent Escape.
        PulledDownMenu menu(*window->menuBar);
        pressShortcut(target, shortcut.key, shortcut.state);
        EXPECT_NE(shortcut.ran(*window, dialogs, menu), "")
            << place.name << " menu: " << menu.title;
        // Left open, Help would satisfy the F1 check at the next place without the key doing
        // anything.
        if (Fl_Window* help = shownWindowTitled("Help")) {
            help->hide();
        }
    }
    // A shortcut pressed in an input must not also type there, so the three inputs have to be
    // empty after the whole round.
    EXPECT_STREQ(fileFilterInput->value(), "");
    EXPECT_STREQ(tagFilterInput->value(), "");
    EXPECT_STREQ(window->fitsInInput->value(), "");
    // Some shortcuts share a letter with the render window's own keys, such as Ctrl+Q and Alt+E.
    // With the modifier held, they must not turn or reset the model.
    EXPECT_EQ(objectViewer->targetRotation, glm::vec3(0.0f));
    EXPECT_FALSE(objectViewer->ticking());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuShortcut,
    testing::Values(ShortcutCase{"CtrlOSelectsADatabase", 'o', FL_CTRL,
                                 [](MainWindow&, ScriptedDialogs& dialogs, PulledDownMenu&) {
                                     return askedOnly(
                                         dialogs,
                                         "save: Open or Create Database [SQLite Database\t*.db]");
                                 }},
                    ShortcutCase{"CtrlIRunsTheFileLoader", 'i', FL_CTRL,
                                 [](MainWindow&, ScriptedDialogs& dialogs, PulledDownMenu&) {
                                     // The fixture opens no library, so the command stops at this
                                     // alert; the alert is the evidence that it ran.
                                     return askedOnly(
                                         dialogs, std::string("alert: ") + kNoLibraryForImportText);
                                 }},
                    ShortcutCase{"CtrlRRescansTheLibrary", 'r', FL_CTRL,
                                 [](MainWindow&, ScriptedDialogs& dialogs, PulledDownMenu&) {
                                     return askedOnly(
                                         dialogs, std::string("alert: ") + kNoLibraryForRescanText);
                                 }},
                    ShortcutCase{"CtrlQQuits", 'q', FL_CTRL,
                                 [](MainWindow& window, ScriptedDialogs&, PulledDownMenu&) {
                                     return window.mainWindow->shown() ? "" : "closed";
                                 }},
                    ShortcutCase{"CtrlFGoesToTheFileFilter", 'f', FL_CTRL,
                                 [](MainWindow&, ScriptedDialogs&, PulledDownMenu&) {
                                     return Fl::focus() == fileFilterInput.get() ? "file filter"
                                                                                 : "";
                                 }},
                    ShortcutCase{"F1ShowsTheHelp", FL_F + 1, 0,
                                 [](MainWindow&, ScriptedDialogs&, PulledDownMenu&) {
                                     return shownWindowTitled("Help") != nullptr ? "help" : "";
                                 }},
                    ShortcutCase{"AltFOpensTheFileMenu", 'f', FL_ALT,
                                 [](MainWindow&, ScriptedDialogs&, PulledDownMenu& menu) {
                                     // The title is the raw label, so the ampersand that marks the
                                     // mnemonic is part of the comparison.
                                     return menu.title == "&File" ? menu.title : "";
                                 }},
                    ShortcutCase{"AltEOpensTheEditMenu", 'e', FL_ALT,
                                 [](MainWindow&, ScriptedDialogs&, PulledDownMenu& menu) {
                                     return menu.title == "&Edit" ? menu.title : "";
                                 }},
                    ShortcutCase{"AltVOpensTheViewMenu", 'v', FL_ALT,
                                 [](MainWindow&, ScriptedDialogs&, PulledDownMenu& menu) {
                                     return menu.title == "&View" ? menu.title : "";
                                 }},
                    ShortcutCase{"AltAOpensTheAboutMenu", 'a', FL_ALT,
                                 [](MainWindow&, ScriptedDialogs&, PulledDownMenu& menu) {
                                     return menu.title == "&About" ? menu.title : "";
                                 }}),
    testing_support::CaseName());

// The counterpart of the shortcut test: without modifiers the same letters belong to the focused
// render window.
TEST_F(MenusAndKeys, TheRenderWindowKeepsItsOwnKeys) {
    testing_support::clickAt(*objectViewer, objectViewer->w() / 2, objectViewer->h() / 2);
    ASSERT_EQ(Fl::focus(), objectViewer.get());
    for (const int key : {int('w'), int('a'), int('s'), int('d'), int('q'), int('e'), int(FL_Up),
                          int(FL_Down), int(FL_Left), int(FL_Right)}) {
        Fl::e_keysym = key;
        Fl::e_state = 0;
        // A result of 1 means the event was taken. The press has to start the animation, and the
        // release has to end the turning; whether the view is still ticking after the release is
        // not checked.
        EXPECT_EQ(Fl::handle(FL_KEYBOARD, objectViewer.get()), 1) << key;
        EXPECT_TRUE(objectViewer->ticking()) << key;
        EXPECT_EQ(Fl::handle(FL_KEYUP, objectViewer.get()), 1) << key;
        EXPECT_FALSE(objectViewer->turning()) << key;
    }
    for (const int key : {int('r'), int(FL_Home)}) {
        // Set away from zero before each key, so that a zero afterwards shows that the key did the
        // reset.
        objectViewer->targetRotation = glm::vec3(10.0f);
        pressKey(*objectViewer, key);
        EXPECT_EQ(objectViewer->targetRotation, glm::vec3(0.0f)) << key;
    }
    // Plain R and Q also reached the render window, and neither rescanned the library nor closed
    // the window.
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(window->mainWindow->shown());
    EXPECT_EQ(Fl::focus(), objectViewer.get());
}

// The letters that open a database, import and quit with Ctrl must do nothing without it, even
// when sent to the main window.
TEST_F(MenusAndKeys, PlainLettersRunNoCommand) {
    for (const int key : {'o', 'i', 'q'}) {
        pressKey(*window->mainWindow, key);
    }
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(window->mainWindow->shown());
}

TEST_F(MenusAndKeys, CtrlQClosesTheWindowsAndSoEndsTheProgram) {
    // Help is a second shown window, so hiding the main window alone would not be enough to pass.
    helpCallback(nullptr, nullptr);
    ASSERT_NE(shownWindowTitled("Help"), nullptr);
    Fl::focus(fileFilterInput.get());
    pressShortcut(*window->mainWindow, 'q', FL_CTRL);
    EXPECT_FALSE(window->mainWindow->shown());
    // Fl::run() returns once no window is shown, so an empty window list stands for the end of the
    // program. The label is evaluated only when the check fails, which is when a window is left to
    // ask.
    EXPECT_EQ(Fl::first_window(), nullptr) << Fl::first_window()->label();
}

TEST_F(MenusAndKeys, CtrlFPutsTheKeyboardInTheFileFilter) {
    // The focus starts in the other filter, so the key has to move it for the test to pass.
    Fl::focus(tagFilterInput.get());
    pressShortcut(*window->mainWindow, 'f', FL_CTRL);
    EXPECT_EQ(Fl::focus(), fileFilterInput.get());
    testing_support::typeInto(*fileFilterInput, "gear");
    EXPECT_STREQ(fileFilterInput->value(), "gear");
}

// Every "?" marker keeps its short tooltip, and the Help window has a section, under a heading
// of its own line, on the area the marker stands beside.
TEST_F(MenusAndKeys, F1ShowsASectionOnEveryMarkedAreaAndTheKeys) {
    // The markers are found by their "?" label among the window's direct children, and their
    // tooltips are the keys used below to look up the help topics.
    std::vector<std::string> markerTexts;
    for (int i = 0; i < window->mainWindow->children(); ++i) {
        const Fl_Widget* child = window->mainWindow->child(i);
        if (child->label() != nullptr && std::string(child->label()) == "?") {
            ASSERT_NE(child->tooltip(), nullptr);
            markerTexts.push_back(child->tooltip());
        }
    }
    // Fixes the number of markers; one added or removed has to be counted here, and each needs a
    // topic.
    ASSERT_EQ(markerTexts.size(), 6u);
    pressKey(*window->mainWindow, FL_F + 1);
    Fl_Window* help = shownWindowTitled("Help");
    ASSERT_NE(help, nullptr);
    // The leading newline lets a heading on the very first line match too, since a heading is
    // searched for with a newline on both sides.
    const std::string shown = "\n" + textShownIn(*help);
    for (const std::string& text : markerTexts) {
        // A marker belongs to the topic whose marker text equals its tooltip exactly. Topics
        // without a marker hold null, which is tested before the comparison.
        const auto topic = std::find_if(
            kHelpTopics.begin(), kHelpTopics.end(), [&text](const HelpTopic& candidate) {
                return candidate.marker != nullptr && text == candidate.marker;
            });
        ASSERT_NE(topic, kHelpTopics.end()) << text;
        EXPECT_NE(shown.find("\n" + std::string(topic->title) + "\n"), std::string::npos)
            << topic->title;
        // Integer division: for a tooltip of 80 characters the section needs at least 41.
        EXPECT_GT(std::string(topic->text).size(), text.size() / 2) << topic->title;
    }
    for (const char* key : {"Ctrl+O", "Ctrl+I", "Ctrl+Q", "Ctrl+F", "Escape", "F1", "Alt+F",
                            "Alt+V", "Alt+A", "Page Up", "Home", "W A S D Q E"}) {
        EXPECT_NE(shown.find(key), std::string::npos) << key;
    }
    EXPECT_TRUE(window->mainWindow->shown());
}

// Names the display's style buffer, which FLTK 1.3 keeps protected, as a member of the display.
struct StyleBufferOf : Fl_Text_Display {
    using Fl_Text_Display::mStyleBuffer;
};

// The headings are drawn in bold, the rest in the plain font.
TEST_F(MenusAndKeys, TheHelpsHeadingsAreBold) {
    helpCallback(nullptr, nullptr);
    Fl_Window* help = shownWindowTitled("Help");
    ASSERT_NE(help, nullptr);
    Fl_Text_Display* display = testing_support::childOfType<Fl_Text_Display>(*help);
    ASSERT_NE(display, nullptr);
    // The using-declaration changes the access but not the type, which remains a pointer to a
    // member of Fl_Text_Display, so it applies to the display without a cast.
    Fl_Text_Buffer* styleBuffer = display->*(&StyleBufferOf::mStyleBuffer);
    ASSERT_NE(styleBuffer, nullptr);
    const std::string text = textShownIn(*help);
    char* styles = styleBuffer->text();
    const std::string styleLetters = styles;
    std::free(styles);
    // The style buffer holds one letter for each byte of the text. The equal sizes are what allow
    // an offset in one to be used in the other.
    ASSERT_EQ(styleLetters.size(), text.size());
    for (const HelpTopic& topic : kHelpTopics) {
        const std::string heading = std::string(topic.title) + "\n";
        // Takes the first match, so a title must not also end an earlier line of the text.
        const size_t at = text.find(heading);
        ASSERT_NE(at, std::string::npos) << topic.title;
        // The newline is left out of the comparison. For "Keys\n", 5 bytes long, the four letters
        // from the start must be B, and the letter at start + 5, the first of the section's text,
        // must be A.
        EXPECT_EQ(styleLetters.substr(at, heading.size() - 1), std::string(heading.size() - 1, 'B'))
            << topic.title;
        EXPECT_EQ(styleLetters[at + heading.size()], 'A') << topic.title;
    }
}

// FLTK runs the window's callback for an Escape that no widget takes, and the default callback
// hides the window; this window has to stay.
TEST_F(MenusAndKeys, EscapeOutsideTheFiltersLeavesTheWindowOpen) {
    Fl::focus(fileBrowser.get());
    pressKey(*window->mainWindow, FL_Escape);
    EXPECT_TRUE(window->mainWindow->shown());
}

// FL_CLOSE ends in the same window callback as an untaken Escape, so keeping the window open on
// Escape must not also block this.
TEST_F(MenusAndKeys, TheWindowManagersCloseStillClosesTheWindow) {
    Fl::handle(FL_CLOSE, window->mainWindow.get());
    EXPECT_FALSE(window->mainWindow->shown());
}

// Needs a library with content, as an empty list could not get shorter; the parameter picks the
// filter and the list it narrows.
class FilterEscape : public testing_support::ImportedLibraryWindow,
                     public ::testing::WithParamInterface<const char*> {};

TEST_P(FilterEscape, ClearsTheFilterRefillsTheListsAndKeepsTheWindow) {
    Fl_Input& filter = std::string(GetParam()) == "file" ? *fileFilterInput : *tagFilterInput;
    // The cast gives both branches the common type Fl_Browser, so one reference can stand for
    // either list.
    Fl_Browser& list =
        std::string(GetParam()) == "file" ? static_cast<Fl_Browser&>(*fileBrowser) : *tagBrowser;
    const std::vector<std::string> unfiltered = testing_support::linesOf(list);
    testing_support::typeInto(filter, "gear");
    // Makes sure that the filter really hid lines; otherwise the comparison after Escape would
    // prove nothing.
    ASSERT_LT(list.size(), static_cast<int>(unfiltered.size()));
    pressKey(*window->mainWindow, FL_Escape);
    EXPECT_STREQ(filter.value(), "");
    EXPECT_EQ(testing_support::linesOf(list), unfiltered);
    EXPECT_TRUE(window->mainWindow->shown());
    EXPECT_EQ(Fl::focus(), &filter);
    // An empty filter takes the key too.
    pressKey(*window->mainWindow, FL_Escape);
    EXPECT_TRUE(window->mainWindow->shown());
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterEscape, testing::Values("file", "tag"));

// A menu item's label as the user reads it: without the "&" of its mnemonic.
std::string readLabel(const char* label) {
    std::string text;
    for (const char* c = label; *c != '\0'; ++c) {
        // Drops each ampersand, so "&File" becomes "File"; a doubled one disappears as well.
        if (*c != '&') {
            text += *c;
        }
    }
    return text;
}

// Keeps the help text as a plain string taken once in SetUp, and hides Help again so that the
// tests click and type with the main window alone.
class HelpNames : public testing_support::ImportedLibraryWindow {
protected:
    void SetUp() override {
        testing_support::ImportedLibraryWindow::SetUp();
        helpCallback(nullptr, nullptr);
        Fl_Window* help = shownWindowTitled("Help");
        ASSERT_NE(help, nullptr);
        shown = textShownIn(*help);
        help->hide();
    }

    // A case-sensitive search for a substring, which also matches inside a longer word.
    bool named(const std::string& words) const { return shown.find(words) != std::string::npos; }

    std::string shown;
};

TEST_F(HelpNames, EveryItemOfTheMenuBarWithItsShortcutAndMnemonic) {
    // The menu is one flat array: a submenu's items follow its title, and an item with a null
    // label ends them. The loop tracks the depth itself to tell the bar's titles from the items
    // below.
    const Fl_Menu_Item* items = window->menuBar->menu();
    int checked = 0;
    int depth = 0;
    // Recent Databases lists library paths, which no help names.
    int recentListDepth = 0;
    for (int i = 0; i < window->menuBar->size(); ++i) {
        const Fl_Menu_Item& item = items[i];
        if (item.label() == nullptr) {
            // With Recent Databases in a first-level menu, its items are at depth 2 and
            // recentListDepth is 2. The null label met at depth 2 resets it to 0, and checking
            // resumes with the next item.
            if (depth == recentListDepth) {
                recentListDepth = 0;
            }
            --depth;
            continue;
        }
        const std::string label = readLabel(item.label());
        if (recentListDepth == 0) {
            EXPECT_TRUE(named(label)) << label;
            ++checked;
            if (item.shortcut() != 0) {
                EXPECT_TRUE(named(fl_shortcut_label(item.shortcut())))
                    << label << ": " << fl_shortcut_label(item.shortcut());
            }
            const char* mnemonic = std::strchr(item.label(), '&');
            if (depth == 0 && mnemonic != nullptr) {
                // Only titles in the bar open with Alt, so the mnemonic is checked at depth 0:
                // "&File" gives "Alt+F".
                const std::string alt =
                    std::string("Alt+") + static_cast<char>(std::toupper(mnemonic[1]));
                EXPECT_TRUE(named(alt)) << alt;
            }
        }
        if (item.submenu()) {
            ++depth;
            // Set after the checks above, so the title "Recent Databases" itself still has to be
            // in the help.
            if (label == "Recent Databases") {
                recentListDepth = depth;
            }
        }
    }
    // File's six, Sort Files By and its five, and the rest of View and About.
    EXPECT_GE(checked, 22);
}

TEST_F(HelpNames, EveryItemOfTheFileMenuAndOfTheSelectedTagsMenu) {
    ASSERT_GE(fileBrowser->size(), 2);
    ASSERT_TRUE(testing_support::clickBrowserLine(*fileBrowser, 1));
    ASSERT_TRUE(testing_support::clickBrowserLine(*fileBrowser, 1, 3));
    // Ctrl adds a second file to the selection, so the next menu is the shorter one for several
    // files: three items instead of six.
    ASSERT_TRUE(testing_support::clickBrowserLine(*fileBrowser, 2, 1, FL_CTRL));
    ASSERT_TRUE(testing_support::clickBrowserLine(*fileBrowser, 2, 3));
    ASSERT_TRUE(testing_support::clickBrowserLine(*tagBrowser, 1));
    ASSERT_TRUE(testing_support::clickBrowserLine(*tagBrowser, 1, 1, 0, 1));
    ASSERT_EQ(selectedTagsBrowser->size(), 1);
    ASSERT_TRUE(testing_support::clickBrowserLine(*selectedTagsBrowser, 1, 3));
    ASSERT_TRUE(testing_support::clickBrowserLine(*tagBrowser, 1, 3));
    // One menu for each right click, in order: one file, two files, the selected tag and the tag
    // list, with 6 + 3 + 4 + 3 = 16 items.
    ASSERT_EQ(dialogs.menus.size(), 4u);
    size_t items = 0;
    for (const std::vector<std::string>& menu : dialogs.menus) {
        for (const std::string& label : menu) {
            EXPECT_TRUE(named(label)) << label;
            ++items;
        }
    }
    // Open, Open With Slicer, Add Tags, Remove Tags, Properties, Remove from Library; Add Tags,
    // Remove Tags, Remove from Library; Match Any, Match All, Exclude, Remove; the tag list's
    // Rename Tag, Delete Tag, Show Files.
    EXPECT_EQ(items, 16u);
}

// What the help says of the file list's keys with Ctrl.
TEST_F(HelpNames, CtrlDownAddsTheNextLineToTheSelection) {
    ASSERT_GE(fileBrowser->size(), 3);
    ASSERT_TRUE(testing_support::clickBrowserLine(*fileBrowser, 1));
    ASSERT_EQ(Fl::focus(), fileBrowser.get());
    pressKey(*window->mainWindow, FL_Down, FL_CTRL);
    pressKey(*window->mainWindow, FL_Down, FL_CTRL);
    EXPECT_EQ(selectedFileLines, (std::vector<int>{1, 2, 3}));
    for (int line = 1; line <= 3; ++line) {
        EXPECT_TRUE(fileBrowser->selected(line)) << line;
    }
}

}  // namespace
