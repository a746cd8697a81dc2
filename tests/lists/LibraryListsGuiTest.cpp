/*
 * Drives the file list and tag list of the library window against a small SQL library in a
 * temporary folder. The fixture builds the window, fills the database and opens it through the
 * selection callback, with the path queued as the file dialog's answer. Tests then set filters,
 * tags or selected lines, run a callback or refill, and compare shared state such as
 * `currentFiles` and `selectedFileLines` with the browser widgets. Expected line numbers follow
 * from the order of the three inserted files.
 */
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/DatabaseSelection.h"
#include "lists/BrowserState.h"
#include "lists/FileListCallbacks.h"
#include "lists/LibraryLists.h"
#include "lists/TagListContents.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "text/TextConversions.h"
#include "widgets/WidgetHandles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::linesOf;

const FileEntry kDragon{"dragon.stl", "/m/Dragons/dragon.stl"};
const FileEntry kVase{"Bob's vase.obj", "/m/Vases/Bob's vase.obj"};
const FileEntry kDragonVase{"dragon vase.stl", "/m/Both/dragon vase.stl"};

void noCallback(Fl_Widget*, void*) {}

// Browser lines count from 1, which leaves 0 free to mean that no line has this text.
int lineOfTag(const std::string& tag) {
    for (int line = 1; line <= tagBrowser->size(); ++line) {
        if (tag == tagBrowser->text(line)) {
            return line;
        }
    }
    return 0;
}

// `openLibrary` is public because a refill case calls it from a lambda outside the class, through
// a `LibraryLists&`.
class LibraryLists : public ::testing::Test {
public:
    void SetUp() override {
        window = testing_support::buildLibraryWindow();
        // Tag `m` is linked to files 1, 2 and 3, `Dragons` to 1 and 3, and `Vases` to 2 and 3.
        // File 3 therefore carries both named tags, which the cases joining a tag and a filter
        // rely on.
        testing_support::executeSql(
            library, std::string(testing_support::kLibrarySchemaSql) +
                         "INSERT INTO Files VALUES (1, 'dragon.stl', '/m/Dragons/dragon.stl'), "
                         "(2, 'Bob''s vase.obj', '/m/Vases/Bob''s vase.obj'), "
                         "(3, 'dragon vase.stl', '/m/Both/dragon vase.stl');"
                         "INSERT INTO Tags VALUES (1, 'm'), (2, 'Dragons'), (3, 'Vases');"
                         "INSERT INTO FileTagIntersection VALUES (1, 1), (2, 1), (3, 1), (1, 2), "
                         "(3, 2), (2, 3), (3, 3);");
        openLibrary();
    }

    void openLibrary() {
        dialogs.files.push_back(library.string());
        testing_support::CapturedStream output(std::cout);
        selectDatabaseCallback(nullptr, nullptr);
    }

protected:
    // `library` is built from `folder`, so `folder` has to be declared first. Destruction runs in
    // reverse, taking the window down before the dialogs and the folder.
    testing_support::TemporaryFolder folder;
    const fs::path library = folder / "library.db";
    testing_support::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

struct RefillCase {
    std::string name;
    std::function<void(LibraryLists&)> refill;
    FileList shown;
};

class EveryFileListRefill : public LibraryLists,
                            public ::testing::WithParamInterface<RefillCase> {};

// Whichever way the list is refilled, its lines stand for the files it was filled from, the
// selection of the lines before is gone and a click on a line reaches the file list's callback.
TEST_P(EveryFileListRefill, ShowsItsFilesKeepsThemBesideTheLinesAndForgetsTheSelection) {
    // Stale lines and a foreign callback are put in place first; without them the last two checks
    // could pass even if the refill touched neither.
    selectedFileLines = {1, 2};
    fileBrowser->callback(noCallback);

    GetParam().refill(*this);

    EXPECT_EQ(*currentFiles, GetParam().shown);
    std::vector<std::string> texts;
    for (const FileEntry& file : *currentFiles) {
        // The lines hold names converted for display while `currentFiles` holds them as stored, so
        // the expected texts need the same conversion.
        texts.push_back(textForDisplay(file.first));
    }
    EXPECT_EQ(linesOf(*fileBrowser), texts);
    EXPECT_TRUE(selectedFileLines.empty());
    EXPECT_EQ(fileBrowser->callback(), fileBrowserCallback);
}

INSTANTIATE_TEST_SUITE_P(
    Refills, EveryFileListRefill,
    ::testing::Values(
        RefillCase{
            "ShowAllFiles", [](LibraryLists&) { showAllFiles(); }, {kDragon, kVase, kDragonVase}},
        RefillCase{"SetAllFiles", [](LibraryLists&) { setAllFiles({kVase}); }, {kVase}},
        RefillCase{"SelectedTag",
                   [](LibraryLists&) {
                       selectedTags = {"Vases"};
                       showFilesForSelectedTags();
                   },
                   {kVase, kDragonVase}},
        RefillCase{"FileFilter",
                   [](LibraryLists&) {
                       // Upper case on purpose: the filter ignores case and still finds both
                       // dragon files.
                       fileFilterInput->value("DRAGON");
                       fileFilterCallback(fileFilterInput.get(), nullptr);
                   },
                   {kDragon, kDragonVase}},
        RefillCase{"FileFilterWithinSelectedTag",
                   [](LibraryLists&) {
                       // Tag and filter narrow together: `Vases` gives files 2 and 3, `dragon`
                       // matches 1 and 3, so file 3 remains.
                       selectedTags = {"Vases"};
                       fileFilterInput->value("dragon");
                       fileFilterCallback(fileFilterInput.get(), nullptr);
                   },
                   {kDragonVase}},
        RefillCase{"ClearedFileFilter",
                   [](LibraryLists&) {
                       fileFilterInput->value("");
                       fileFilterCallback(fileFilterInput.get(), nullptr);
                   },
                   {kDragon, kVase, kDragonVase}},
        RefillCase{"RefillThroughFilterAndTag",
                   [](LibraryLists&) {
                       selectedTags = {"Dragons"};
                       fileFilterInput->value("vase");
                       refillListsThroughFilters();
                   },
                   {kDragonVase}},
        RefillCase{"RefillThroughSelectedTag",
                   [](LibraryLists&) {
                       selectedTags = {"Dragons"};
                       refillListsThroughFilters();
                   },
                   {kDragon, kDragonVase}},
        RefillCase{"DoubleClickOnTag",
                   [](LibraryLists&) {
                       tagBrowser->select(lineOfTag("Dragons"));
                       // FLTK counts 0 for a single click and 1 for a double click. The counter is
                       // global, so it is reset for the cases that follow.
                       Fl::e_clicks = 1;
                       tagBrowserCallback(tagBrowser.get(), nullptr);
                       Fl::e_clicks = 0;
                   },
                   {kDragon, kDragonVase}},
        RefillCase{"OpeningTheLibraryAgain",
                   [](LibraryLists& lists) {
                       // Reopening has to show the full list; if this text still applied,
                       // `dragon.stl` would be left out.
                       fileFilterInput->value("vase");
                       lists.openLibrary();
                   },
                   {kDragon, kVase, kDragonVase}}),
    testing_support::CaseName());

TEST_F(LibraryLists, RefillThroughFiltersShowsTheTagsTheTagFilterLeaves) {
    // The library's own order, with the tag every file carries ("m") shown.
    window->tagList->choices.hideTagsOnEveryFile = false;
    window->tagList->choices.sortTagsByName = false;
    // `AG` is found in `Dragons` whatever the case, but neither in `m` nor in `Vases`.
    tagFilterInput->value("AG");
    refillListsThroughFilters();
    EXPECT_EQ(linesOf(*tagBrowser), (std::vector<std::string>{"Dragons"}));
    EXPECT_EQ(window->tagList->listed, (std::vector<std::string>{"Dragons"}));
    tagFilterInput->value("");
    refillListsThroughFilters();
    EXPECT_EQ(window->tagList->listed, (std::vector<std::string>{"m", "Dragons", "Vases"}));
    EXPECT_EQ(tagBrowser->callback(), tagBrowserCallback);
}

struct ClickCase {
    std::string name;
    std::vector<int> selectedBefore;
    int line;
    bool controlHeld;
    std::vector<int> selectedAfter;
};

class FileLineClick : public LibraryLists, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(FileLineClick, ChangesTheSelectionAsTheClickSays) {
    // The selection lives in two places, as numbers here and as marks in the widget, so both are
    // set before the click.
    selectedFileLines = GetParam().selectedBefore;
    for (const int line : selectedFileLines) {
        fileBrowser->select(line, 1);
    }
    selectFileLine(GetParam().line, GetParam().controlHeld, FL_Button + 1);
    EXPECT_EQ(selectedFileLines, GetParam().selectedAfter);
    // The other lines of a plain click are deselected by the list widget itself.
    const std::vector<int>& after = GetParam().selectedAfter;
    const bool clickedLineSelected =
        std::find(after.begin(), after.end(), GetParam().line) != after.end();
    EXPECT_EQ(fileBrowser->selected(GetParam().line) != 0, clickedLineSelected);
}

// A control click toggles its line: 3 joins {1} to give {1, 3}, and 1 leaves {1, 3} to give {3}.
INSTANTIATE_TEST_SUITE_P(
    Clicks, FileLineClick,
    ::testing::Values(ClickCase{"PlainClickSelectsOnlyItsLine", {1, 3}, 2, false, {2}},
                      ClickCase{"ControlClickAddsItsLine", {1}, 3, true, {1, 3}},
                      ClickCase{"ControlClickOnASelectedLineTakesItOut", {1, 3}, 1, true, {3}}),
    testing_support::CaseName());

TEST_F(LibraryLists, ShowingAFileOfALineShowsItsTagsAndALineOutsideTheListShowsNothing) {
    showFileOfLine(3, window->mainWindow.get());
    EXPECT_EQ(fileTags, (std::vector<std::string>{"m", "Dragons", "Vases"}));
    EXPECT_EQ(formatFileTags(fileTags), "m, Dragons, Vases, ");

    fileTags.clear();
    showFileOfLine(4, window->mainWindow.get());
    showFileOfLine(0, window->mainWindow.get());
    EXPECT_TRUE(fileTags.empty());
}

}  // namespace
