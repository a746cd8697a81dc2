/*
 * Checks what user input does while an import is running: commands and clicks must not act inside
 * the writes, the progress window must stay, Cancel must undo everything, and closing the main
 * window must ask first. The import runs inside runFileLoaderCallback, so a test first sets up a
 * DuringImport, whose check callback runs the test's action from within the import once the
 * progress message reaches a chosen stage. Actions mostly note what they see in local variables;
 * the test examines these, the scripted dialogs and the database after the import has returned.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/DatabaseSelection.h"
#include "import/FileIterator.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "widgets/WidgetHandles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::queryRows;
using testing_support::ScriptedDialogs;
using testing_support::TemporaryFolder;
using testing_support::WorkingDirectory;
using Lines = std::vector<std::string>;

const fs::path kFixtureLibrary = fs::path(MESHKEEP_FIXTURES_DIR) / "library";
// Enough files for the writes to report progress many times, in files and in links.
constexpr int kBigTreeFiles = 3000;
// An array and not a pointer, because writtenPercent uses sizeof to find where the number starts.
const char kWritingPrefix[] = "Writing to the library: ";
const char kWalkingPrefix[] = "Looking for files: ";

// Everything a library holds, to tell whether an import left it exactly as it was.
struct LibraryContents {
    Lines files, tags, links, integrity;
    bool operator==(const LibraryContents& other) const {
        return files == other.files && tags == other.tags && links == other.links &&
               integrity == other.integrity;
    }
};

// GoogleTest finds this overload by the argument's type and prints counts on a failed comparison
// instead of thousands of rows.
void PrintTo(const LibraryContents& contents, std::ostream* out) {
    *out << contents.files.size() << " files, " << contents.tags.size() << " tags, "
         << contents.links.size() << " links, integrity "
         << ::testing::PrintToString(contents.integrity);
}

// Each table is read in the order of its keys. SQL promises no order without that, and two equal
// libraries could then compare as different.
LibraryContents contentsOf(const fs::path& library) {
    return LibraryContents{queryRows(library, "SELECT * FROM Files ORDER BY FileUID"),
                           queryRows(library, "SELECT * FROM Tags ORDER BY TagUID"),
                           queryRows(library,
                                     "SELECT * FROM FileTagIntersection ORDER BY "
                                     "FileUID, TagUID"),
                           queryRows(library, "PRAGMA integrity_check")};
}

// The progress window of the running import, found as the user sees it: the modal window.
Fl_Window* progressWindowShown() {
    Fl_Window* modal = Fl::modal();
    // The check for children is what lets messageOf read child(0) without a test of its own.
    if (modal == nullptr || modal->label() == nullptr ||
        std::string(modal->label()) != "Importing" || modal->children() == 0) {
        return nullptr;
    }
    return modal;
}

std::string messageOf(Fl_Window& progress) {
    // A widget without text can have a null label, from which no std::string may be built.
    const char* label = progress.child(0)->label();
    return label != nullptr ? label : "";
}

// Looks at direct children only and returns the first match, or null when there is none.
Fl_Widget* childLabelled(Fl_Window& window, const std::string& label) {
    for (int i = 0; i < window.children(); ++i) {
        if (window.child(i)->label() != nullptr && label == window.child(i)->label()) {
            return window.child(i);
        }
    }
    return nullptr;
}

// The percentage of the writes the message shows, or -1 when it shows another stage.
int writtenPercent(const std::string& message) {
    if (message.rfind(kWritingPrefix, 0) != 0) {
        return -1;
    }
    // sizeof counts the terminator, hence the - 1. std::stoi stops at the first character that is
    // no digit, so "42%" gives 42; text that does not start with a number would throw.
    return std::stoi(message.substr(sizeof(kWritingPrefix) - 1));
}

using Moment = std::function<bool(const std::string& message)>;

// The writes are split at 50 percent, files below and links above. A message at 30 matches here
// and one at 70 matches amongTheLinks, while 0, 50, 100 and the -1 of another stage match neither,
// so an action runs inside a stage and not at its edge.
Moment amongTheFiles() {
    return [](const std::string& message) {
        const int percent = writtenPercent(message);
        return percent > 0 && percent < 50;
    };
}

Moment amongTheLinks() {
    return [](const std::string& message) {
        const int percent = writtenPercent(message);
        return percent > 50 && percent < 100;
    };
}

// Leaving out "0 found" makes sure that the walk has already counted something when the action
// runs.
Moment whileWalking() {
    return [](const std::string& message) {
        return message.rfind(kWalkingPrefix, 0) == 0 &&
               message != std::string(kWalkingPrefix) + "0 found";
    };
}

// Runs `action` once from inside the import, as the toolkit handles events for it, the first
// time the progress window's message is at `moment`.
class DuringImport {
public:
    DuringImport(Moment moment, std::function<void(Fl_Window& progress)> action)
        : moment_(std::move(moment)), action_(std::move(action)) {
        // FLTK calls a registered check whenever it handles events, and the import does so while
        // it works. That brings the action inside the import without a second thread.
        Fl::add_check(&DuringImport::check, this);
    }
    // Removal needs the same function and pointer as were registered. Without it FLTK would go on
    // calling check with the address of a destroyed object.
    ~DuringImport() { Fl::remove_check(&DuringImport::check, this); }
    // FLTK holds the address of this very object, which a copy would not share.
    DuringImport(const DuringImport&) = delete;
    DuringImport& operator=(const DuringImport&) = delete;

    // Tests assert this first after the import: if the moment was missed, the action did not run
    // and the values it should have set prove nothing.
    bool ran() const { return ran_; }

private:
    static void check(void* self) {
        auto& during = *static_cast<DuringImport*>(self);
        Fl_Window* progress = progressWindowShown();
        // The order matters: messageOf takes a reference, so the null test has to come before it.
        if (during.ran_ || progress == nullptr || !during.moment_(messageOf(*progress))) {
            return;
        }
        // Set before the action, because an action may call Fl::check() itself. That enters this
        // function again, and the flag then ends the nested call instead of running the action
        // twice.
        during.ran_ = true;
        during.action_(*progress);
    }

    Moment moment_;
    std::function<void(Fl_Window&)> action_;
    bool ran_ = false;
};

// A key press through the toolkit's event dispatch, as the X server would deliver it.
void pressKey(Fl_Window& window, int key, int state = 0) {
    Fl::e_keysym = key;
    // An empty text of length 0 marks a key that types nothing. FLTK's pointer is not const, hence
    // the cast.
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    Fl::e_state = state;
    Fl::handle(FL_KEYBOARD, &window);
    // The modifier is cleared so that Ctrl does not seem held down for the events that follow.
    Fl::e_state = 0;
}

void typeKey(Fl_Window& window, char c) {
    char typed[2] = {c, '\0'};
    // Going through unsigned char keeps a character above 127 from becoming a negative key number.
    Fl::e_keysym = static_cast<unsigned char>(c);
    Fl::e_text = typed;
    Fl::e_length = 1;
    Fl::e_state = 0;
    Fl::handle(FL_KEYBOARD, &window);
    // The text pointed at a local array, so it is redirected before that array goes out of scope.
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
}

// FLTK places widgets relative to their window, so the centre can be passed on as window
// coordinates.
void clickCentre(Fl_Window& window, const Fl_Widget& widget) {
    testing_support::clickAt(window, widget.x() + widget.w() / 2, widget.y() + widget.h() / 2);
}

// Gives each test a library that already holds four files, so that a cancelled import has
// something it could damage. SetUp builds it with a real import of the fixture tree, and
// importBigTree then runs the import under test on top of it.
class CommandsDuringImport : public ::testing::Test {
protected:
    void SetUp() override {
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
        // Menu shortcuts let a key press reach the menu commands through the event dispatch.
        window->menuBar->shortcut(window->menuBar->find_index("&File/Run File Loader"),
                                  FL_CTRL + 'r');
        window->menuBar->shortcut(window->menuBar->find_index("&File/Select Database"),
                                  FL_CTRL + 'd');
        fs::copy(kFixtureLibrary, folder / "Models", fs::copy_options::recursive);
        for (int i = 0; i < kBigTreeFiles; ++i) {
            // The files are spread evenly over six folders, 500 in each: part7.stl goes to set1,
            // since 7 % 6 is 1. They can be empty because these tests look only at the rows and
            // links the import writes.
            folder.write("Big/set" + std::to_string(i % 6) + "/part" + std::to_string(i) + ".stl",
                         "");
        }
        folder.write("Second/extra.stl", "");

        // Queued in the order of the callbacks below: the library's path for the selection, then
        // the folder for the import.
        dialogs.files.push_back(library.string());
        dialogs.choices.push_back(1);
        dialogs.files.push_back((folder / "Models").string());
        {
            CapturedStream output(std::cout);
            CapturedStream errors(std::cerr);
            selectDatabaseCallback(nullptr, nullptr);
            runFileLoaderCallback(nullptr, nullptr);
        }
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without
        // a loaded library.
        ASSERT_TRUE(databaseLoaded);
        // Taken after the first import and not changed later; the checks measure against this
        // state.
        before = contentsOf(library);
        ASSERT_EQ(before.files.size(), 4u);
        // Forgets the dialogs of the first import, so that a test can compare the list with what
        // its own import asked.
        dialogs.asked.clear();
    }

    // Imports the big tree; the console's standard output is returned.
    Lines importBigTree() {
        // Put in front of answers a test has already queued, so the import takes its own folder
        // and leaves the others for commands that should not run.
        dialogs.files.push_front((folder / "Big").string());
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        runFileLoaderCallback(nullptr, nullptr);
        return output.lines();
    }

    Fl_Window& mainWindow() { return *window->mainWindow; }

    void expectWholeBigTreeImported() {
        // Four files from before and 3000 new ones make 3004 rows.
        EXPECT_EQ(queryRows(library, "SELECT COUNT(*) FROM Files"),
                  (Lines{std::to_string(before.files.size() + kBigTreeFiles)}));
        // Rows minus distinct locations is the number of repeats, so 0 means that no file was
        // stored twice.
        EXPECT_EQ(queryRows(library, "SELECT COUNT(*) - COUNT(DISTINCT FileLocation) FROM Files"),
                  (Lines{"0"}));
        // Links are written after the files, so a links stage cut short would leave files without
        // a link and a count above 0.
        EXPECT_EQ(queryRows(library,
                            "SELECT COUNT(*) FROM Files f WHERE NOT EXISTS (SELECT 1 "
                            "FROM FileTagIntersection l WHERE l.FileUID = f.FileUID)"),
                  (Lines{"0"}));
        EXPECT_EQ(queryRows(library, "PRAGMA integrity_check"), (Lines{"ok"}));
    }

    TemporaryFolder folder;
    // Declared after `folder` because it needs the path. Members are destroyed in reverse order,
    // so it also goes before the folder does.
    WorkingDirectory workingDirectory{folder.path()};
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
    fs::path library = folder / "library.db";
    LibraryContents before;
};

TEST_F(CommandsDuringImport, QueuedCommandsDoNotRunInsideTheWrites) {
    // Answers for the commands that must not run: a second import and another library.
    dialogs.files = {(folder / "Second").string(), (folder / "other.db").string()};
    dialogs.choices = {1};
    bool progressStayed = false;
    int lineClicked = 0;
    DuringImport during(amongTheFiles(), [&](Fl_Window& progress) {
        // What hid the window before: Escape and the window manager's close button.
        pressKey(progress, FL_Escape);
        Fl::handle(FL_CLOSE, &progress);
        // Being shown is not enough: the window must also still be the modal one, since that is
        // what keeps input from the main window.
        progressStayed = progress.shown() && Fl::modal() == &progress;

        pressKey(mainWindow(), 'r', FL_CTRL);
        pressKey(mainWindow(), 'd', FL_CTRL);
        testing_support::typeInto(*fileFilterInput, "gear");
        testing_support::typeInto(*tagFilterInput, "Drag");
        testing_support::clickBrowserLine(*tagBrowser, 1, 1, 0, 1);
        lineClicked = testing_support::clickBrowserLine(*fileBrowser, 1) ? 1 : 0;
        testing_support::clickBrowserLine(*fileBrowser, 1, 3);
        // Keys typed into the progress window still go to the widget that has the focus.
        Fl::focus(fileFilterInput.get());
        // Sent to the progress window although the filter has the focus; the filter must still be
        // empty after the import.
        typeKey(progress, 'x');
    });
    const Lines output = importBigTree();

    ASSERT_TRUE(during.ran());
    EXPECT_TRUE(progressStayed) << "Escape or the close button hid the progress window";
    // Only the import's own chooser and, once it ended, its summary.
    EXPECT_EQ(dialogs.asked,
              (Lines{"directory: Select Top Level Directory",
                     "result: Import Results: " + importSummaryText(stlFileGrab.lastSummary())}));
    // Both answers queued at the start are still there, since the import took only the folder
    // pushed in front of them.
    EXPECT_EQ(dialogs.files.size(), 2u) << "a second command asked for its file";
    EXPECT_TRUE(dialogs.menus.empty()) << "the context menu opened";
    EXPECT_STREQ(fileFilterInput->value(), "");
    EXPECT_STREQ(tagFilterInput->value(), "");
    EXPECT_TRUE(selectedTags.empty());
    EXPECT_EQ(selectedTagsBrowser->size(), 0);
    EXPECT_EQ(lineClicked, 0);
    EXPECT_TRUE(selectedFileLines.empty());
    expectWholeBigTreeImported();
    EXPECT_EQ(queryRows(library, "SELECT COUNT(*) FROM Files WHERE FileName = 'extra.stl'"),
              (Lines{"0"}));
    EXPECT_FALSE(fs::exists(folder / "other.db"));
    // A second import run inside the first would print this line again.
    EXPECT_EQ(std::count(output.begin(), output.end(), "At end of STL File Grab"), 1);
    EXPECT_EQ(std::count(output.begin(), output.end(), kImportCancelledText), 0);

    // Once the import has ended the same input reaches the window again.
    dialogs.files = {std::nullopt};
    CapturedStream afterwards(std::cout);
    pressKey(mainWindow(), 'r', FL_CTRL);
    // Reaching the chooser is all that has to be shown here, so the answer queued for it names no
    // folder.
    EXPECT_EQ(dialogs.asked.back(), "directory: Select Top Level Directory");
    testing_support::typeInto(*fileFilterInput, "part12");
    EXPECT_STREQ(fileFilterInput->value(), "part12");
}

TEST_F(CommandsDuringImport, ProgressWindowIgnoresEscapeAndTheCloseButton) {
    bool shownAfterEscape = false;
    bool shownAfterClose = false;
    DuringImport during(amongTheLinks(), [&](Fl_Window& progress) {
        pressKey(progress, FL_Escape);
        // Gives the toolkit a turn to carry out what the key press may have put off, such as
        // hiding the window, before its state is read.
        Fl::check();
        shownAfterEscape = progress.shown() && Fl::modal() == &progress;
        Fl::handle(FL_CLOSE, &progress);
        Fl::check();
        shownAfterClose = progress.shown() && Fl::modal() == &progress;
    });
    const Lines output = importBigTree();
    ASSERT_TRUE(during.ran());
    EXPECT_TRUE(shownAfterEscape);
    EXPECT_TRUE(shownAfterClose);
    EXPECT_EQ(std::count(output.begin(), output.end(), kImportCancelledText), 0);
    expectWholeBigTreeImported();
    EXPECT_EQ(Fl::modal(), nullptr) << "the progress window goes when the import ends";
}

struct CancelCase {
    std::string name;
    Moment moment;
    bool duringTheWalk;
};

void PrintTo(const CancelCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class CancelledImport : public CommandsDuringImport,
                        public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledImport, LeavesTheLibraryAsItWasAndSaysSo) {
    std::string cancelledAt;
    DuringImport during(GetParam().moment, [&](Fl_Window& progress) {
        cancelledAt = messageOf(progress);
        Fl_Widget* cancel = childLabelled(progress, "Cancel");
        // A fatal check in the action leaves only the action. The import then runs to its end, and
        // the comparison with the old contents fails as well.
        ASSERT_NE(cancel, nullptr);
        clickCentre(progress, *cancel);
    });
    const Lines output = importBigTree();

    ASSERT_TRUE(during.ran());
    // Compares complete rows of all three tables, so a changed row is found even where the counts
    // agree.
    EXPECT_EQ(contentsOf(library), before) << "cancelled at " << cancelledAt;
    EXPECT_EQ(std::count(output.begin(), output.end(), kImportCancelledText), 1);
    // Guards the indexes below: size() is unsigned, and with fewer than four lines the subtraction
    // would wrap round to a huge number.
    ASSERT_GE(output.size(), 4u);
    EXPECT_EQ(output[output.size() - 4], kImportCancelledText);
    EXPECT_EQ(output[output.size() - 3], "At end of STL File Grab");
    EXPECT_EQ(dialogs.asked.back(), std::string("alert: ") + kImportCancelledText);
    // The list must show the four old files again and no rows of the import that was undone.
    EXPECT_EQ(fileBrowser->size(), static_cast<int>(before.files.size()));
    // Only a cancel during the walk has to leave the count below 3000. In the writing stages the
    // walk is already over.
    if (GetParam().duringTheWalk) {
        EXPECT_LT(filesProcessed, kBigTreeFiles) << "the walk went on after Cancel";
    }
    EXPECT_TRUE(mainWindow().shown());

    // Nothing of the cancelled import stays behind to spoil the next one.
    DuringImport none([](const std::string&) { return false; }, [](Fl_Window&) {});
    importBigTree();
    // The sum starts from the contents before the cancelled import, so rows left behind by it
    // would make the total wrong.
    expectWholeBigTreeImported();
}

INSTANTIATE_TEST_SUITE_P(Moments, CancelledImport,
                         ::testing::Values(CancelCase{"WhileWalking", whileWalking(), true},
                                           CancelCase{"AmongTheFiles", amongTheFiles(), false},
                                           CancelCase{"AmongTheLinks", amongTheLinks(), false}),
                         testing_support::CaseName());

struct CloseCase {
    std::string name;
    // Position of the button in "[No|Yes|]": 0 is No and 1 is Yes.
    int answer;
    bool importKept;
};

void PrintTo(const CloseCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class MainWindowClosedDuringImport : public CommandsDuringImport,
                                     public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MainWindowClosedDuringImport, AsksWhetherToCancelAndHonoursTheAnswer) {
    // Answers the question that closing the window raises. The folder for the import is queued
    // separately by importBigTree.
    dialogs.choices = {GetParam().answer};
    bool stillShownWhileAsking = false;
    DuringImport during(amongTheFiles(), [&](Fl_Window&) {
        Fl::handle(FL_CLOSE, &mainWindow());
        // Read straight after the close event, still inside the import: even with Yes the window
        // has to stay until the import has been undone.
        stillShownWhileAsking = mainWindow().shown();
    });
    const Lines output = importBigTree();

    ASSERT_TRUE(during.ran());
    EXPECT_TRUE(stillShownWhileAsking) << "the main window closed in the middle of the import";
    // The import's chooser and the question; an import that went on ends with its summary.
    ASSERT_EQ(dialogs.asked.size(), GetParam().importKept ? 3u : 2u);
    EXPECT_EQ(dialogs.asked[1],
              "choice: An import is running. Cancel it and close Meshkeep? "
              "[No|Yes|]");
    if (GetParam().importKept) {
        expectWholeBigTreeImported();
        // The summary must agree with the database itself: the number of files it reports as added
        // is the growth in rows.
        EXPECT_EQ(stlFileGrab.lastSummary().addedFiles,
                  contentsOf(library).files.size() - before.files.size());
        EXPECT_EQ(dialogs.asked[2],
                  "result: Import Results: " + importSummaryText(stlFileGrab.lastSummary()));
        EXPECT_TRUE(mainWindow().shown());
        EXPECT_EQ(std::count(output.begin(), output.end(), kImportCancelledText), 0);
    } else {
        // With Yes just two dialogs were counted above, so this way of cancelling ends without the
        // alert that the Cancel button brings.
        EXPECT_EQ(contentsOf(library), before);
        EXPECT_FALSE(mainWindow().shown()) << "Yes closes the main window once rolled back";
        EXPECT_EQ(std::count(output.begin(), output.end(), kImportCancelledText), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, MainWindowClosedDuringImport,
                         ::testing::Values(CloseCase{"NoLetsTheImportGoOn", 0, true},
                                           CloseCase{"YesCancelsAndCloses", 1, false}),
                         testing_support::CaseName());

}  // namespace
