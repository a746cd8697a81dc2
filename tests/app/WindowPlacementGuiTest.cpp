/*
 * Checks that secondary windows open centred on the main window, whether they come from a menu
 * callback, a click in the file list or the dialogs interface, and that questions return the right
 * answer for a button or key. The fixture moves the main window off the corner; the tests find an
 * open window and compare the two centres. Dialogs are scripted unless a test calls
 * setDialogs(nullptr) to get the real ones, and it puts the scripted ones back afterwards. A real
 * question blocks its caller, so a timeout set beforehand answers it from inside the event loop.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "lists/BrowserState.h"
#include "support/GuiSupport.h"
#include "support/LibraryWindow.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/Dialogs.h"
#include "widgets/FileListBrowser.h"
#include "widgets/Look.h"
#include "widgets/ProgressWindow.h"
#include "widgets/ResultWindow.h"
#include "widgets/WidgetHandles.h"

namespace {

using testing_support::childOfType;
using testing_support::labelOf;

// FLTK's list holds only windows that are shown, so a hidden one with the same title is not found;
// null means that none is open.
Fl_Window* shownWindowLabelled(const std::string& label) {
    for (Fl_Window* shown = Fl::first_window(); shown != nullptr; shown = Fl::next_window(shown)) {
        if (labelOf(*shown) == label) {
            return shown;
        }
    }
    return nullptr;
}

// The real window with a library, moved away from the screen's corner, so that a window placed
// at the corner or under the pointer is told from one centred on it.
class WindowPlacement : public testing_support::ImportedLibraryWindow {
protected:
    void SetUp() override {
        applyToolkitSettings();
        ImportedLibraryWindow::SetUp();
        // Hidden before it is moved and then shown anew, so that it opens at the new place. The
        // events pumped afterwards let the position reported by the window settle before it is
        // compared.
        window->mainWindow->hide();
        window->mainWindow->position(230, 140);
        testing_support::showAndWait(*window->mainWindow);
        testing_support::pumpEvents(0.1);
    }

    void TearDown() override {
        while (Fl::modal() != nullptr) {
            Fl::modal()->hide();
        }
        // Puts the scripted dialogs back even when a fatal assertion ended a test between its two
        // setDialogs calls.
        setDialogs(&dialogs);
    }

public:
    void expectCentred(const Fl_Window* shown, const std::string& what) {
        ASSERT_NE(shown, nullptr) << what;
        const Fl_Window& main = *window->mainWindow;
        // One pixel of tolerance covers the integer halving. A main window at 230 and 1010 wide
        // has its centre at 735; for a dialog 301 wide, x = 584 gives 734 and x = 585 gives 735,
        // and both pass.
        EXPECT_NEAR(shown->x() + shown->w() / 2, main.x() + main.w() / 2, 1) << what;
        EXPECT_NEAR(shown->y() + shown->h() / 2, main.y() + main.h() / 2, 1) << what;
    }

protected:
    void clickFile(const std::string& name, int button) {
        const std::vector<std::string> lines = testing_support::linesOf(*fileBrowser);
        const auto found = std::find(lines.begin(), lines.end(), name);
        ASSERT_NE(found, lines.end()) << name;
        const int line = static_cast<int>(found - lines.begin()) + 1;
        ASSERT_TRUE(testing_support::clickBrowserLine(*fileBrowser, line, button));
        // The click also loads the model; waiting here keeps that load from running into the next
        // step of the test.
        ASSERT_TRUE(testing_support::waitForModelLoad(*objectViewer->model));
    }
};

TEST_F(WindowPlacement, AboutHelpPropertiesAndTheTagWindowsOpenCentredOnTheMainWindow) {
    aboutCallback(nullptr, nullptr);
    expectCentred(shownWindowLabelled("About"), "About");
    shownWindowLabelled("About")->hide();

    helpCallback(nullptr, nullptr);
    expectCentred(shownWindowLabelled("Help"), "Help");
    shownWindowLabelled("Help")->hide();

    dialogs.menuChoices = {"Properties"};
    clickFile("gear.obj", 3);
    expectCentred(shownWindowLabelled("Properties"), "Properties");
    shownWindowLabelled("Properties")->hide();

    dialogs.menuChoices = {"Add Tags"};
    clickFile("gear.obj", 3);
    Fl_Window* addTag = shownWindowLabelled("Add New Tag");
    expectCentred(addTag, "Add New Tag");
    // The fatal check inside expectCentred returns only from that helper, so null has to be ruled
    // out again before the window is used.
    ASSERT_NE(addTag, nullptr);
    Fl_Input* input = childOfType<Fl_Input>(*addTag);
    ASSERT_NE(input, nullptr);
    input->value("centred");
    Fl_Button* save = childOfType<Fl_Button>(*addTag, "Save");
    ASSERT_NE(save, nullptr);
    save->do_callback();
    expectCentred(shownWindowLabelled("Tag Save Results"), "Tag Save Results");
}

TEST_F(WindowPlacement, TheResultsTheirDetailsAndTheProgressWindowOpenCentred) {
    // Inside the fixture the name dialogs means its scripted member, which hides the global
    // function; hence ::dialogs() below for the installed ones.
    Dialogs& scripted = dialogs;
    setDialogs(nullptr);
    ResultDetails details;
    details.title = "Skipped while importing /m";
    details.lines = {"/m/a.stl \u2014 This file is empty."};
    ::dialogs().detailedResult("Import Results", "Imported /m\nAdded 0 files.", details);
    Fl_Window* result = shownWindowLabelled("Import Results");
    expectCentred(result, "Import Results");
    auto* resultWindow = dynamic_cast<ResultWindow*>(result);
    ASSERT_NE(resultWindow, nullptr);
    resultWindow->showDetails();
    expectCentred(resultWindow->detailsWindow(), "Details");
    resultWindow->detailsWindow()->hide();
    resultWindow->hide();
    setDialogs(&scripted);

    ProgressWindow progress("Importing", window->mainWindow.get(), "Stop the import?");
    expectCentred(progress.window.get(), "progress");
}

// The seam's own questions and alerts: answered by a click on a button once shown.
struct QuestionCase {
    const char* name;
    // Blocks until the question is answered and returns its result. buttonClicked counts from 0
    // and is ignored when a key is given.
    std::function<int()> ask;
    std::size_t buttonClicked;
    int answer;
    // A key pressed instead of the click, where not 0.
    int key = 0;
};

// A question being watched for: once shown, checked and answered by a click on `button`.
struct QuestionWatch {
    WindowPlacement* test;
    std::size_t button;
    int key;
    // Tells an answer given through the window from a call that returned without showing one.
    bool found = false;
    int looks = 0;
};

// Called by FLTK from within the question's own event loop. It looks through the shown windows for
// a QuestionWindow and answers the first it finds; finding none, it sets itself up again with the
// same data.
void answerOnceShown(void* data) {
    auto* watch = static_cast<QuestionWatch*>(data);
    for (Fl_Window* shown = Fl::first_window(); shown; shown = Fl::next_window(shown)) {
        if (auto* asked = dynamic_cast<QuestionWindow*>(shown)) {
            watch->found = true;
            watch->test->expectCentred(asked, "question");
            EXPECT_STREQ(asked->label(), "Meshkeep");
            if (watch->key != 0) {
                testing_support::pressKey(*asked, watch->key);
                // A key replaces the click: pressing a button as well would hide whether the key
                // alone had answered.
                return;
            }
            ASSERT_NE(asked->button(watch->button), nullptr);
            asked->button(watch->button)->do_callback();
            return;
        }
    }
    // Not shown yet: looked for again, for ten seconds at most.
    if (++watch->looks < 200) {
        Fl::repeat_timeout(0.05, answerOnceShown, data);
    }
}

TEST_F(WindowPlacement, QuestionsAndAlertsOpenCentredAndAnswerWithTheButtonClicked) {
    Dialogs& scripted = dialogs;
    setDialogs(nullptr);
    // The result is the position of the button: clicking "Create", the second one, gives 1. Enter
    // takes the second button as well and gives 1, while Escape gives 0 like the first. An alert
    // returns nothing, so its case supplies the 0 itself.
    const QuestionCase cases[] = {
        {"choice of two",
         [] { return ::dialogs().choice("Create it?", "Cancel", "Create", nullptr); }, 1, 1},
        {"choice cancelled", [] { return ::dialogs().choice("Stop?", "No", "Yes", nullptr); }, 0,
         0},
        {"choice by Enter",
         [] { return ::dialogs().choice("Import it?", "Cancel", "Import", nullptr); }, 0, 1,
         FL_Enter},
        {"choice by Escape",
         [] { return ::dialogs().choice("Import it?", "Cancel", "Import", nullptr); }, 0, 0,
         FL_Escape},
        {"alert",
         [] {
             ::dialogs().alert("The library could not be read.");
             return 0;
         },
         0, 0},
    };
    for (const QuestionCase& question : cases) {
        SCOPED_TRACE(question.name);
        QuestionWatch seen{this, question.buttonClicked, question.key};
        // Set before asking, because ask() does not return until something has answered.
        Fl::add_timeout(0.05, answerOnceShown, &seen);
        EXPECT_EQ(question.ask(), question.answer);
        // A timeout still pending would keep a pointer to seen, which goes out of scope at the end
        // of this round.
        Fl::remove_timeout(answerOnceShown, &seen);
        EXPECT_TRUE(seen.found);
    }
    setDialogs(&scripted);
}

}  // namespace
