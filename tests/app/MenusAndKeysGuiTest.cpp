#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Text_Buffer.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "import/RunSTLGrab.h"
#include "support/GuiSupport.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "widgets/WidgetHandles.h"

namespace {

using testing_support::pressKey;
using testing_support::ScriptedDialogs;

Fl_Window* shownWindowTitled(const std::string& title) {
    for (Fl_Window* window = Fl::first_window(); window != nullptr;
         window = Fl::next_window(window)) {
        if (window->label() != nullptr && title == window->label()) {
            return window;
        }
    }
    return nullptr;
}

std::string textShownIn(Fl_Window& window) {
    for (int i = 0; i < window.children(); ++i) {
        if (auto* display = dynamic_cast<Fl_Text_Display*>(window.child(i))) {
            char* text = display->buffer()->text();
            std::string copy = text;
            std::free(text);
            return copy;
        }
    }
    return std::string();
}

// Ctrl and a letter as the X server delivers them: the letter's key with the control character
// it types as the event's text.
void pressControlKey(Fl_Window& window, int letter) {
    char typed[2] = {static_cast<char>(letter & 0x1f), '\0'};
    Fl::e_keysym = letter;
    Fl::e_text = typed;
    Fl::e_length = 1;
    Fl::e_state = FL_CTRL;
    Fl::handle(FL_KEYBOARD, &window);
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    Fl::handle(FL_KEYUP, &window);
    Fl::e_state = 0;
}

class MenusAndKeys : public ::testing::Test {
protected:
    void SetUp() override {
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
    }

    void TearDown() override {
        if (Fl_Window* help = shownWindowTitled("Help")) {
            help->hide();
        }
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

struct ShortcutCase {
    const char* name;
    int letter;
    std::string asked;
};

class MenuShortcut : public MenusAndKeys, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(MenuShortcut, PressedInTheWindowRunsItsCommandWhereverTheKeyboardIs) {
    const ShortcutCase& shortcut = GetParam();
    for (Fl_Widget* focus : std::vector<Fl_Widget*>{fileBrowser.get(), fileFilterInput.get(),
                                                    tagFilterInput.get(), tagBrowser.get()}) {
        dialogs.asked.clear();
        Fl::focus(focus);
        testing_support::CapturedStream output(std::cout);
        pressControlKey(*window->mainWindow, shortcut.letter);
        EXPECT_EQ(dialogs.asked, std::vector<std::string>{shortcut.asked}) << focus->label();
        EXPECT_TRUE(window->mainWindow->shown());
    }
    EXPECT_STREQ(fileFilterInput->value(), "");
    EXPECT_STREQ(tagFilterInput->value(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuShortcut,
    testing::Values(ShortcutCase{"CtrlOSelectsADatabase", 'o',
                                 "save: Open or Create Database [SQLite Database\t*.db]"},
                    ShortcutCase{"CtrlIRunsTheFileLoader", 'i',
                                 std::string("alert: ") + kNoLibraryForImportText}),
    testing_support::CaseName());

TEST_F(MenusAndKeys, PlainLettersRunNoCommand) {
    for (const int key : {'o', 'i', 'q'}) {
        pressKey(*window->mainWindow, key);
    }
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(window->mainWindow->shown());
}

TEST_F(MenusAndKeys, CtrlQClosesTheWindowsAndSoEndsTheProgram) {
    helpCallback(nullptr, nullptr);
    ASSERT_NE(shownWindowTitled("Help"), nullptr);
    Fl::focus(fileFilterInput.get());
    pressControlKey(*window->mainWindow, 'q');
    EXPECT_FALSE(window->mainWindow->shown());
    EXPECT_EQ(Fl::first_window(), nullptr) << Fl::first_window()->label();
}

TEST_F(MenusAndKeys, CtrlFPutsTheKeyboardInTheFileFilter) {
    Fl::focus(tagFilterInput.get());
    pressControlKey(*window->mainWindow, 'f');
    EXPECT_EQ(Fl::focus(), fileFilterInput.get());
    testing_support::typeInto(*fileFilterInput, "gear");
    EXPECT_STREQ(fileFilterInput->value(), "gear");
}

TEST_F(MenusAndKeys, F1ShowsEveryHelpMarkersTextAndTheKeys) {
    std::vector<std::string> markerTexts;
    for (int i = 0; i < window->mainWindow->children(); ++i) {
        const Fl_Widget* child = window->mainWindow->child(i);
        if (child->label() != nullptr && std::string(child->label()) == "?") {
            ASSERT_NE(child->tooltip(), nullptr);
            markerTexts.push_back(child->tooltip());
        }
    }
    ASSERT_EQ(markerTexts.size(), 6u);
    pressKey(*window->mainWindow, FL_F + 1);
    Fl_Window* help = shownWindowTitled("Help");
    ASSERT_NE(help, nullptr);
    const std::string shown = textShownIn(*help);
    for (const std::string& text : markerTexts) {
        EXPECT_NE(shown.find(text), std::string::npos) << text;
    }
    for (const char* key : {"Ctrl+O", "Ctrl+I", "Ctrl+Q", "Ctrl+F", "Escape", "F1"}) {
        EXPECT_NE(shown.find(key), std::string::npos) << key;
    }
    EXPECT_TRUE(window->mainWindow->shown());
}

TEST_F(MenusAndKeys, EscapeOutsideTheFiltersLeavesTheWindowOpen) {
    Fl::focus(fileBrowser.get());
    pressKey(*window->mainWindow, FL_Escape);
    EXPECT_TRUE(window->mainWindow->shown());
}

TEST_F(MenusAndKeys, TheWindowManagersCloseStillClosesTheWindow) {
    Fl::handle(FL_CLOSE, window->mainWindow.get());
    EXPECT_FALSE(window->mainWindow->shown());
}

class FilterEscape : public testing_support::ImportedLibraryWindow,
                     public ::testing::WithParamInterface<const char*> {};

TEST_P(FilterEscape, ClearsTheFilterRefillsTheListsAndKeepsTheWindow) {
    Fl_Input& filter = std::string(GetParam()) == "file" ? *fileFilterInput : *tagFilterInput;
    Fl_Browser& list =
        std::string(GetParam()) == "file" ? static_cast<Fl_Browser&>(*fileBrowser) : *tagBrowser;
    const std::vector<std::string> unfiltered = testing_support::linesOf(list);
    testing_support::typeInto(filter, "gear");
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

}  // namespace
