/*
 * These GUI tests drive the main window of an imported library as a user would, with clicks,
 * typing and key presses, and then check the result from several sides. They compare the widgets,
 * the shared state behind them (selectedTags, selectedFileLines, fileTags, currentFiles) and rows
 * read straight from library.db. Menu choices are scripted: dialogs.menuChoices has to be filled
 * before the right click that opens the menu, and dialogs.menus then holds what was offered.
 * Dialogs are picked up afterwards through Fl::modal(), so a result window has to be closed before
 * the dialog under it can be reached that way. Later tests replace the file manager and the slicer
 * with recording programs and check the arguments these receive.
 */
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Text_Buffer.H>
#include <gtest/gtest.h>
// After gtest: the X headers it pulls in define None.
#include <FL/fl_draw.H>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/DatabaseSelection.h"
#include "database/DatabaseCalls.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "lists/FileContextMenu.h"
#include "lists/FileListCallbacks.h"
#include "lists/FileTagsView.h"
#include "lists/LibraryLists.h"
#include "lists/TagListContents.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/RecordingFileManager.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsInMemory.h"
#include "support/TestSupport.h"
#include "viewer/FLTKObjectViewer.h"
#include "viewer/Model.h"
#include "widgets/CompletingInput.h"
#include "widgets/WidgetHandles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::childOfType;
using testing_support::clickBrowserLine;
using testing_support::linesOf;
using testing_support::ScriptedDialogs;
using testing_support::TemporaryFolder;
using testing_support::typeInto;
using testing_support::WorkingDirectory;

using Lines = std::vector<std::string>;

// Drops the order but keeps duplicates, so a file listed twice still fails a comparison: {"a",
// "a"} differs from {"a"}.
std::multiset<std::string> asSet(const Lines& lines) {
    return {lines.begin(), lines.end()};
}

int lineOf(const Fl_Browser& browser, const std::string& text) {
    const Lines lines = linesOf(browser);
    const auto found = std::find(lines.begin(), lines.end(), text);
    return found == lines.end() ? 0 : static_cast<int>(found - lines.begin()) + 1;
}

// A library filled by the real import from the fixture tree, in the real main window.
// The tags of the file shown that not every file carries: the folders above the models are
// tags of every file, which "Tags for File" leaves out as the tag list does.
std::vector<std::string> tagsOfItsOwn() {
    const std::vector<std::string>& onEveryFile = tagListOf(tagBrowser.get())->onEveryFile;
    // Guards the premise of the filter below: the fixture's top folder has to be a tag of every
    // file. Otherwise the tests that expect "Models" to be missing from the display would not be
    // testing the leaving out.
    EXPECT_NE(std::find(onEveryFile.begin(), onEveryFile.end(), "Models"), onEveryFile.end());
    std::vector<std::string> tags;
    // The order of fileTags is kept, because callers pass the result to formatFileTags and compare
    // the whole string with the display.
    std::copy_if(
        fileTags.begin(), fileTags.end(), std::back_inserter(tags), [&](const std::string& tag) {
            return std::find(onEveryFile.begin(), onEveryFile.end(), tag) == onEveryFile.end();
        });
    return tags;
}

// Adds the gestures and database look-ups the tests share. The helpers that use ASSERT return
// void, and a failed ASSERT leaves only the helper, not the test that called it, so one failure
// here can be followed by others in the test.
class LibraryBrowser : public testing_support::ImportedLibraryWindow {
protected:
    void TearDown() override {
        // A test may end with a result window on top of its dialog. Hiding the modal window makes
        // FLTK name the next one still shown, so the loop runs until none is left; a modal window
        // that stayed would keep events from the next test's window.
        while (Fl::modal() != nullptr) {
            Fl::modal()->hide();
        }
    }

    // A double click is two clicks on the same line, with a last argument of 0 for the first and 1
    // for the second, as FLTK counts repeated clicks. The line is looked up once, before either
    // click, so the first one must leave the list as it is.
    void doubleClickTag(Fl_Browser& list, const std::string& tag) {
        const int line = lineOf(list, tag);
        ASSERT_GT(line, 0) << tag;
        ASSERT_TRUE(clickBrowserLine(list, line, 1, 0, 0));
        // The second click may refill the list it lands on, so its line is not checked.
        clickBrowserLine(list, line, 1, 0, 1);
    }

    // Finds the line by name at the time of the click, since filters and tags move files to other
    // lines. It then waits for the model load to end, so that the checks after it do not run while
    // a load is still under way. Button 3 is the right button and state takes modifiers such as
    // FL_CTRL.
    void clickFile(const std::string& name, int button = 1, int state = 0) {
        const int line = lineOf(*fileBrowser, name);
        ASSERT_GT(line, 0) << name;
        ASSERT_TRUE(clickBrowserLine(*fileBrowser, line, button, state));
        ASSERT_TRUE(testing_support::waitForModelLoad(*objectViewer->model));
    }

    // Reads the links from the database file and not from the window, so a test can tell what was
    // stored from what is displayed. The name is bound as a parameter, which lets "Bob's vase.obj"
    // pass without quoting. Only the name is matched, so files of equal name in different folders
    // would have their tags merged.
    std::set<std::string> tagsLinkedTo(const std::string& fileName) {
        const std::vector<std::string> tags = testing_support::queryRows(
            folder / "library.db",
            "SELECT TagName FROM FileTagIntersection JOIN Files USING (FileUID) JOIN Tags USING "
            "(TagUID) WHERE FileName = ?",
            {fileName});
        return std::set<std::string>(tags.begin(), tags.end());
    }

    // The label of the "Tag Save Results" window, which must be the modal window now.
    std::pair<std::string, Fl_Color> saveResult() {
        return testing_support::shownResult("Tag Save Results");
    }

    // ASSERT cannot be used in a function that returns a value, so a missing dialog is reported
    // here and returned as null. Callers have to assert on the pointer before they use it.
    Fl_Window* addTagDialogShown() {
        Fl_Window* dialog = Fl::modal();
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) {
            EXPECT_STREQ(dialog->label(), "Add New Tag");
        }
        return dialog;
    }

    // Sets the text in code, which runs no input callback, and calls the button's callback
    // directly. That tests the saving alone; the tests on Enter and on the offered names send real
    // events instead. The streams are captured to keep the messages of the save out of the test
    // output.
    void saveTags(Fl_Window& dialog, const std::string& text) {
        Fl_Input* input = childOfType<Fl_Input>(dialog);
        ASSERT_NE(input, nullptr);
        input->value(text.c_str());
        Fl_Button* save = childOfType<Fl_Button>(dialog, "Save");
        ASSERT_NE(save, nullptr);
        ASSERT_STREQ(save->label(), "Save");
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        save->do_callback();
    }

    void closeSaveResult() {
        Fl_Window* result = Fl::modal();
        ASSERT_NE(result, nullptr);
        // The button is found by its position, as the second child of the result window, so a
        // change in the order of that window's children has to be followed here.
        dynamic_cast<Fl_Button*>(result->child(1))->do_callback();
    }
};

TEST_F(LibraryBrowser, SingleClickOnATagOnlyHighlightsIt) {
    const int line = lineOf(*tagBrowser, "Dragons");
    ASSERT_TRUE(clickBrowserLine(*tagBrowser, line));
    EXPECT_TRUE(selectedTags.empty());
    // The fixture library holds four files, so a count of 4 means that the list is not narrowed.
    EXPECT_EQ(fileBrowser->size(), 4);
    EXPECT_EQ(tagBrowser->value(), line);
}

TEST_F(LibraryBrowser, DoubleClickedTagsNarrowTheFileListAndCanBeRemoved) {
    doubleClickTag(*tagBrowser, "Dragons");
    EXPECT_EQ(selectedTags, Lines{"Dragons"});
    EXPECT_EQ(linesOf(*selectedTagsBrowser), Lines{"Dragons"});
    EXPECT_EQ(selectedTagsBrowser->selection_color(), FL_RED);
    EXPECT_EQ(asSet(linesOf(*fileBrowser)), asSet({"red_dragon.stl", "wing.STL"}));
    // currentFiles is a pointer, and comparing addresses shows which list stands behind the
    // browser: taggedFiles while tags are selected, allFiles again once the last one is removed.
    EXPECT_EQ(currentFiles, &taggedFiles);

    // Again: nothing is added, the lists are refreshed.
    doubleClickTag(*tagBrowser, "Dragons");
    EXPECT_EQ(selectedTags, Lines{"Dragons"});

    // A file carrying both selected tags is listed once.
    doubleClickTag(*tagBrowser, "Wings");
    EXPECT_EQ(selectedTags, (Lines{"Dragons", "Wings"}));
    EXPECT_EQ(asSet(linesOf(*fileBrowser)), asSet({"red_dragon.stl", "wing.STL"}));

    // Selected tags add up instead of intersecting: with Vases added, the list grows from two
    // files to three. For the same reason red_dragon.stl stays listed under Dragons and Wings,
    // although it drops out below when only Wings and Vases are left.
    doubleClickTag(*tagBrowser, "Vases");
    EXPECT_EQ(asSet(linesOf(*fileBrowser)),
              asSet({"red_dragon.stl", "wing.STL", "Bob's vase.obj"}));

    // A double click in the list of selected tags removes that tag, and the others keep the order
    // in which they were selected.
    doubleClickTag(*selectedTagsBrowser, "Dragons");
    EXPECT_EQ(selectedTags, (Lines{"Wings", "Vases"}));
    EXPECT_EQ(asSet(linesOf(*fileBrowser)), asSet({"wing.STL", "Bob's vase.obj"}));

    doubleClickTag(*selectedTagsBrowser, "Wings");
    doubleClickTag(*selectedTagsBrowser, "Vases");
    EXPECT_TRUE(selectedTags.empty());
    EXPECT_EQ(fileBrowser->size(), 4);
    EXPECT_EQ(currentFiles, &allFiles);
}

TEST_F(LibraryBrowser, FileFilterMatchesNamesInAnyCaseWithinTheSelectedTags) {
    typeInto(*fileFilterInput, "DRAG");
    EXPECT_EQ(linesOf(*fileBrowser), Lines{"red_dragon.stl"});
    // No tag is selected here, yet the list in use is taggedFiles: a text filter alone is enough
    // to switch away from allFiles.
    EXPECT_EQ(currentFiles, &taggedFiles);

    typeInto(*fileFilterInput, ".obj");
    EXPECT_EQ(asSet(linesOf(*fileBrowser)), asSet({"Bob's vase.obj", "gear.obj"}));

    typeInto(*fileFilterInput, "a-name-longer-than-every-file-name.stl");
    EXPECT_EQ(fileBrowser->size(), 0);

    doubleClickTag(*tagBrowser, "Dragons");
    // "st" is found in both .stl and .STL, so both Dragons files stay. The next text then has to
    // narrow the list further inside the same tag.
    typeInto(*fileFilterInput, "st");
    EXPECT_EQ(asSet(linesOf(*fileBrowser)), asSet({"red_dragon.stl", "wing.STL"}));
    typeInto(*fileFilterInput, "wing");
    EXPECT_EQ(linesOf(*fileBrowser), Lines{"wing.STL"});
}

TEST_F(LibraryBrowser, ClearingTheFileFilterReadsTheLibraryAgain) {
    typeInto(*fileFilterInput, "gear");
    EXPECT_EQ(linesOf(*fileBrowser), Lines{"gear.obj"});
    // A file added behind the window's back shows up once the filter is cleared.
    fs::create_directories(folder / "More");
    fs::copy_file(folder / "Models/Vases/Bob's vase.obj", folder / "More/cube.obj");
    {
        // The import writes to the library without going through the window's controls. The file
        // is a copy of the vase under a new name, and the inner block limits the capture to the
        // import.
        CapturedStream output(std::cout);
        stlFileGrab.run(utf8ToWide((folder / "More").string()));
    }
    typeInto(*fileFilterInput, "");
    // Four files from the fixture and the added cube.obj make five, which the list can only show
    // if clearing the filter reads the database and does not merely restore the earlier lines.
    EXPECT_EQ(fileBrowser->size(), 5);
    EXPECT_GT(lineOf(*fileBrowser, "cube.obj"), 0);
}

TEST_F(LibraryBrowser, TagFilterListsMatchingTagNamesAlsoWithTagsSelected) {
    // The tags worth showing: the model folders, not those above them that every file carries.
    const Lines everyTag = linesOf(*tagBrowser);
    EXPECT_GE(everyTag.size(), 5u);
    typeInto(*tagFilterInput, "GE");
    EXPECT_EQ(linesOf(*tagBrowser), Lines{"Gears"});
    doubleClickTag(*tagBrowser, "Gears");
    typeInto(*tagFilterInput, "in");
    const Lines tags = linesOf(*tagBrowser);
    // Gears is selected at this point, and Wings is still found: the filter searches the tag names
    // and is not limited by the selected tag. The loop below checks the other matches, whose names
    // are not fixed here.
    EXPECT_NE(std::find(tags.begin(), tags.end(), "Wings"), tags.end());
    for (const std::string& tag : tags) {
        EXPECT_NE(toLower(tag).find("in"), std::string::npos) << tag;
    }
    typeInto(*tagFilterInput, "");
    // The full list comes back in its earlier order even though Gears is still selected.
    EXPECT_EQ(linesOf(*tagBrowser), everyTag);
}

TEST_F(LibraryBrowser, LeftClickShowsTheModelAndTheFilesTags) {
    clickFile("wing.STL");
    EXPECT_EQ(selectedFileLines, std::vector<int>{lineOf(*fileBrowser, "wing.STL")});
    // fileTags holds the complete set of links, shared folder tags included. Only the displayed
    // text leaves those out, which is why the display is compared with tagsOfItsOwn() further
    // down.
    EXPECT_EQ(std::set<std::string>(fileTags.begin(), fileTags.end()), tagsLinkedTo("wing.STL"));
    EXPECT_TRUE(std::set<std::string>(fileTags.begin(), fileTags.end()).count("Wings"));
    ASSERT_NE(fileTagsDisplay->buffer(), nullptr);
    // Fl_Text_Buffer::text() returns a copy allocated with malloc that belongs to the caller, so
    // it is freed after its last use.
    char* shown = fileTagsDisplay->buffer()->text();
    EXPECT_EQ(std::string(shown), formatFileTags(tagsOfItsOwn()));
    EXPECT_EQ(std::string(shown).find("Models"), std::string::npos);
    free(shown);
    EXPECT_EQ(fileTagsDisplay->align(), FL_ALIGN_BOTTOM);
    EXPECT_FALSE(objectViewer->model->meshes.empty());
    testing_support::drawNow(*window->mainWindow);
    testing_support::saveScreenshot(*window->mainWindow, "file-clicked");
}

TEST_F(LibraryBrowser, CtrlClickTogglesLinesAndShiftClickKeepsOnlyTheClickedLine) {
    const int wing = lineOf(*fileBrowser, "wing.STL");
    const int gear = lineOf(*fileBrowser, "gear.obj");
    clickFile("wing.STL");
    clickFile("gear.obj", 1, FL_CTRL);
    // selectedFileLines keeps the order of the clicks, not the order of the lines. Below, wing.STL
    // is toggled off and on again and therefore ends up behind gear.obj.
    EXPECT_EQ(selectedFileLines, (std::vector<int>{wing, gear}));
    EXPECT_TRUE(fileBrowser->selected(wing));
    EXPECT_TRUE(fileBrowser->selected(gear));
    // Ctrl+click also loads the clicked file.
    EXPECT_TRUE(std::set<std::string>(fileTags.begin(), fileTags.end()).count("Gears"));
    clickFile("wing.STL", 1, FL_CTRL);
    EXPECT_EQ(selectedFileLines, std::vector<int>{gear});
    // A right click with Ctrl held toggles and offers no menu.
    clickFile("wing.STL", 3, FL_CTRL);
    EXPECT_EQ(selectedFileLines, (std::vector<int>{gear, wing}));
    EXPECT_TRUE(dialogs.menus.empty());
    // Shift does not extend the selection to a range: the two lines selected so far are dropped
    // and the clicked one alone remains.
    clickFile("red_dragon.stl", 1, FL_SHIFT);
    EXPECT_EQ(selectedFileLines, std::vector<int>{lineOf(*fileBrowser, "red_dragon.stl")});
}

TEST_F(LibraryBrowser, FileTagsWrapBeforeTwentyFiveBytes) {
    fileTags = {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc"};
    // Each name takes 12 bytes with its comma and blank. Two names make 24 and stay on the line; a
    // third would make 36, so a line break goes in front of it.
    EXPECT_EQ(formatFileTags(fileTags), "aaaaaaaaaa, bbbbbbbbbb, \ncccccccccc, ");
    fileTags = {"abcdefghijklmnopqrstuvwxyz"};
    // A name of 26 letters is too long for a line even by itself, and the break is placed in front
    // of it although nothing comes before it.
    EXPECT_EQ(formatFileTags(fileTags), "\nabcdefghijklmnopqrstuvwxyz, ");
    fileTags = {};
    EXPECT_EQ(formatFileTags(fileTags), "");
    showFileTags(window->mainWindow.get());
    char* shown = fileTagsDisplay->buffer()->text();
    EXPECT_STREQ(shown, "");
    free(shown);
}

TEST_F(LibraryBrowser, RightClickOffersOpenAddTagsPropertiesAndTagsThatFile) {
    clickFile("gear.obj");
    dialogs.menuChoices = {"Add Tags"};
    clickFile("Bob's vase.obj", 3);
    ASSERT_EQ(dialogs.menus.size(), 1u);
    // These six entries are the menu for a single file. With several lines selected the menu is
    // shorter, so its content also tells which case the click was taken for.
    EXPECT_EQ(dialogs.menus[0], (Lines{"Open", "Open With Slicer", "Add Tags", "Remove Tags…",
                                       "Properties", "Remove from Library"}));
    // The selection held gear.obj only: the right-clicked file is the one tagged.
    EXPECT_EQ(selectedFileLines, std::vector<int>{lineOf(*fileBrowser, "gear.obj")});
    Fl_Window* dialog = addTagDialogShown();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->w(), 300);
    EXPECT_NE(childOfType<Fl_Box>(*dialog, "Add tags to 1 file"), nullptr);
    saveTags(*dialog, "printed, favourite");
    EXPECT_EQ(saveResult(), std::make_pair(std::string("Tags saved successfully"), FL_GREEN));
    // A save that succeeded closes the dialog: only the result is left.
    EXPECT_FALSE(dialog->shown());
    EXPECT_TRUE(tagsLinkedTo("Bob's vase.obj").count("printed"));
    EXPECT_TRUE(tagsLinkedTo("Bob's vase.obj").count("favourite"));
    EXPECT_FALSE(tagsLinkedTo("gear.obj").count("printed"));
    // A save that succeeded empties the list of target paths, so they cannot carry over into a
    // later dialog.
    EXPECT_TRUE(tagTargetPaths.empty());

    // Saving the same tags again is not an error.
    closeSaveResult();
    // The result window was the last modal window, because the successful save had already closed
    // the dialog beneath it.
    EXPECT_EQ(Fl::modal(), nullptr);
    dialogs.menuChoices = {"Add Tags"};
    clickFile("Bob's vase.obj", 3);
    dialog = addTagDialogShown();
    ASSERT_NE(dialog, nullptr);
    saveTags(*dialog, "printed, favourite");
    EXPECT_EQ(saveResult(), std::make_pair(std::string("Tags saved successfully"), FL_GREEN));

    // An empty text saves nothing and says so, and the dialog stays for another try.
    closeSaveResult();
    dialogs.menuChoices = {"Add Tags"};
    clickFile("Bob's vase.obj", 3);
    dialog = addTagDialogShown();
    ASSERT_NE(dialog, nullptr);
    saveTags(*dialog, "");
    EXPECT_EQ(saveResult(), std::make_pair(std::string("Failed to save tags"), FL_RED));
    EXPECT_TRUE(dialog->shown());
}

// The windows of the tag dialog that are on the screen now.
Lines tagWindowsShown() {
    Lines shown;
    // FLTK walks only windows that are shown, so a dialog that was hidden but not destroyed does
    // not count here.
    for (Fl_Window* window = Fl::first_window(); window != nullptr;
         window = Fl::next_window(window)) {
        const std::string label = testing_support::labelOf(*window);
        if (label == "Add New Tag" || label == "Tag Save Results") {
            shown.push_back(label);
        }
    }
    return shown;
}

TEST_F(LibraryBrowser, EnterInAddNewTagSavesAndLeavesOnlyTheResultWindow) {
    clickFile("wing.STL");
    clickFile("gear.obj", 1, FL_CTRL);
    clickFile("red_dragon.stl", 1, FL_CTRL);
    dialogs.menuChoices = {"Add Tags"};
    clickFile("red_dragon.stl", 3);
    Fl_Window* dialog = addTagDialogShown();
    ASSERT_NE(dialog, nullptr);
    // The focus check and the key press below need a window that is really on the screen, unlike a
    // direct call of the button's callback.
    ASSERT_TRUE(testing_support::waitUntilShown(*dialog));
    EXPECT_NE(childOfType<Fl_Box>(*dialog, "Add tags to 3 files"), nullptr);
    CompletingInput* input = childOfType<CompletingInput>(*dialog);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(Fl::focus(), input);
    // The text must not begin the name of a stored tag. While names are being offered, Enter takes
    // the offered name instead of saving, as the next test shows.
    testing_support::typeInto(*input, "keyed");
    testing_support::drawNow(*dialog);
    testing_support::saveScreenshot(*dialog, "add-tag-three-files");
    {
        CapturedStream output(std::cout);
        testing_support::pressKey(*dialog, FL_Enter);
    }
    EXPECT_EQ(saveResult(), std::make_pair(std::string("Tags saved successfully"), FL_GREEN));
    EXPECT_EQ(tagWindowsShown(), Lines{"Tag Save Results"});
    for (const char* name : {"wing.STL", "gear.obj", "red_dragon.stl"}) {
        EXPECT_TRUE(tagsLinkedTo(name).count("keyed")) << name;
    }
    closeSaveResult();
    EXPECT_TRUE(tagWindowsShown().empty());
    EXPECT_EQ(Fl::modal(), nullptr);
}

TEST_F(LibraryBrowser, AddNewTagOffersTheLibrarysTagsThatBeginWithWhatIsTyped) {
    // Opens the dialog directly for one file, without the menu. In allFiles the second member is
    // what the dialog takes as its target, and the first is the file name used in queries.
    showAddTagDialog({allFiles[0].second});
    ASSERT_NE(addTagDialogShown(), nullptr);
    // The names differ in letter case and are given out of order, so that the offer below can show
    // that it sorts without regard to case.
    saveTags(*Fl::modal(), "PART C, Part A, part B");
    ASSERT_EQ(saveResult().first, "Tags saved successfully");
    closeSaveResult();
    dialogs.menuChoices = {"Add Tags"};
    clickFile("gear.obj", 3);
    Fl_Window* dialog = addTagDialogShown();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(testing_support::waitUntilShown(*dialog));
    CompletingInput* input = childOfType<CompletingInput>(*dialog);
    Fl_Hold_Browser* offer = childOfType<Fl_Hold_Browser>(*dialog);
    Fl_Button* save = childOfType<Fl_Button>(*dialog, "Save");
    ASSERT_NE(input, nullptr);
    ASSERT_NE(offer, nullptr);
    ASSERT_NE(save, nullptr);
    const Lines tags =
        testing_support::queryRows(folder / "library.db", "SELECT TagName FROM Tags");
    ASSERT_NE(std::find(tags.begin(), tags.end(), "Dragons"), tags.end());

    // Letter case aside, only names that begin with the typed text, and none for no text.
    EXPECT_TRUE(input->offeredNames().empty());
    testing_support::typeInto(*input, "dR");
    EXPECT_EQ(input->offeredNames(), Lines{"Dragons"});
    testing_support::typeInto(*input, "zzz");
    EXPECT_TRUE(input->offeredNames().empty());
    // Fl_Browser has its own visible(), which takes a line number and hides the one of the widget,
    // so the base class has to be named to ask whether the list itself is visible.
    EXPECT_FALSE(offer->Fl_Widget::visible());

    // The list lies between the input and the buttons: it never covers them.
    EXPECT_GE(offer->y(), input->y() + input->h());
    EXPECT_LE(offer->y() + offer->h(), save->y());

    // The arrows move through the list, Enter takes the name into the last of the typed names.
    testing_support::typeInto(*input, "printed, par");
    // Only the part after the last comma is completed: "par" matches three names, while "printed"
    // is ignored. They appear as Part A, part B, PART C although they were entered as PART C, Part
    // A, part B, and the first is preselected.
    EXPECT_EQ(input->offeredNames(), (Lines{"Part A", "part B", "PART C"}));
    EXPECT_EQ(offer->value(), 1);
    testing_support::pressKey(*dialog, FL_Down);
    testing_support::pressKey(*dialog, FL_Down);
    testing_support::pressKey(*dialog, FL_Down);
    testing_support::pressKey(*dialog, FL_Up);
    EXPECT_EQ(offer->value(), 2);
    testing_support::drawNow(*dialog);
    testing_support::saveScreenshot(*dialog, "add-tag-offer");
    testing_support::pressKey(*dialog, FL_Enter);
    // Enter replaces "par" with the stored spelling and leaves "printed, " untouched. It does not
    // save: the dialog is still open.
    EXPECT_STREQ(input->value(), "printed, part B");
    EXPECT_TRUE(input->offeredNames().empty());
    EXPECT_TRUE(dialog->shown());

    // A double click on an offered name takes it as well, and the typing goes on in the input.
    testing_support::typeInto(*input, "PAR");
    ASSERT_EQ(input->offeredNames().size(), 3u);
    // The first click of the pair only selects the line. The offer has to stay open after it, or
    // the second click would have nothing to land on.
    ASSERT_TRUE(testing_support::clickBrowserLine(*offer, 3));
    EXPECT_EQ(input->offeredNames().size(), 3u);
    testing_support::clickBrowserLine(*offer, 3, 1, 0, 1);
    EXPECT_STREQ(input->value(), "PART C");
    EXPECT_TRUE(input->offeredNames().empty());
    EXPECT_EQ(Fl::focus(), input);

    // Escape closes the list and leaves the dialog and the text.
    testing_support::typeInto(*input, "D");
    ASSERT_EQ(input->offeredNames(), Lines{"Dragons"});
    testing_support::pressKey(*dialog, FL_Escape);
    EXPECT_TRUE(input->offeredNames().empty());
    EXPECT_TRUE(dialog->shown());
    EXPECT_STREQ(input->value(), "D");

    // A click on Save while the list is open saves what is typed.
    testing_support::typeInto(*input, "printed, pa");
    ASSERT_FALSE(input->offeredNames().empty());
    {
        CapturedStream output(std::cout);
        // A real click on the middle of the button is sent, and not its callback, so that the open
        // list is part of the test. The text is saved as typed: "pa" becomes a tag of its own and
        // is not completed to Part A.
        testing_support::clickAt(*dialog, save->x() + save->w() / 2, save->y() + save->h() / 2);
    }
    EXPECT_EQ(saveResult().first, "Tags saved successfully");
    EXPECT_TRUE(tagsLinkedTo("gear.obj").count("pa"));
    EXPECT_FALSE(dialog->shown());
}

TEST_F(LibraryBrowser, AddTagsRefusesATagLongerThan255BytesAndSavesNothing) {
    // The euro sign takes three bytes in UTF-8, so 85 of them make exactly 255 bytes and 86 make
    // 258. This shows that the limit counts bytes: 86 characters are already too many.
    const std::string euro = "\xE2\x82\xAC";
    std::string euros85;
    for (int i = 0; i < 85; ++i) {
        euros85 += euro;
    }
    // An empty savedTags means that the text must be refused; the checks in the loop choose the
    // expected message and the state of the dialog by it.
    struct TagCase {
        std::string text;
        std::vector<std::string> savedTags;
    };
    // The cases sit on both sides of the limit. The one with blanks is 259 bytes long as typed but
    // is accepted, because the blanks around the name are removed before it is measured.
    const std::vector<TagCase> cases = {
        {std::string(255, 'a'), {std::string(255, 'a')}},
        {std::string(256, 'b'), {}},
        {euros85, {euros85}},
        {euros85 + euro, {}},
        {"  " + std::string(255, 'd') + "  ", {std::string(255, 'd')}},
        // One name too long refuses the whole text.
        {"short-one, " + std::string(256, 'c'), {}},
    };
    const std::string refused = "Nothing saved: a tag may be at most 255 bytes long.";
    for (const TagCase& tagCase : cases) {
        SCOPED_TRACE(tagCase.text.size());
        // Counted anew for each case, since the accepted cases before it have added tags to the
        // same library.
        const size_t tagsBefore =
            testing_support::queryRows(folder / "library.db", "SELECT TagUID FROM Tags").size();
        showAddTagDialog({allFiles[0].second});
        Fl_Window* dialog = addTagDialogShown();
        ASSERT_NE(dialog, nullptr);
        saveTags(*dialog, tagCase.text);
        const auto result = saveResult();
        // The dialog stays open exactly when the text was refused, which leaves the user the text
        // to correct.
        EXPECT_EQ(dialog->shown(), tagCase.savedTags.empty());
        const std::vector<std::string> tags =
            testing_support::queryRows(folder / "library.db", "SELECT TagName FROM Tags");
        if (tagCase.savedTags.empty()) {
            EXPECT_EQ(result, std::make_pair(refused, FL_RED));
            testing_support::waitUntilShown(*Fl::modal());
            testing_support::saveScreenshot(*Fl::modal(), "tag-too-long");
            EXPECT_EQ(tags.size(), tagsBefore);
            EXPECT_FALSE(tagsLinkedTo(allFiles[0].first).count("short-one"));
        } else {
            EXPECT_EQ(result, std::make_pair(std::string("Tags saved successfully"), FL_GREEN));
            EXPECT_TRUE(tagsLinkedTo(allFiles[0].first).count(tagCase.savedTags[0]));
        }
        // The result window lies on top and is closed first. A refused text leaves the dialog
        // open, so it is hidden before the next case opens its own; after a successful save it is
        // hidden already.
        closeSaveResult();
        dialog->hide();
    }
}

TEST_F(LibraryBrowser, WithSeveralLinesSelectedTheMenuTagsAllOfThem) {
    clickFile("wing.STL");
    clickFile("gear.obj", 1, FL_CTRL);
    dialogs.menuChoices = {"Add Tags"};
    clickFile("red_dragon.stl", 3);
    ASSERT_EQ(dialogs.menus.size(), 1u);
    // With two lines selected, a right click on a third line acts on the selection and not on the
    // line under the mouse. That is why red_dragon.stl gets no tag below, unlike the single-file
    // case, where the clicked file is the target.
    EXPECT_EQ(dialogs.menus[0], (Lines{"Add Tags", "Remove Tags…", "Remove from Library"}));
    Fl_Window* dialog = addTagDialogShown();
    ASSERT_NE(dialog, nullptr);
    saveTags(*dialog, "batch");
    EXPECT_EQ(saveResult().first, "Tags saved successfully");
    EXPECT_TRUE(tagsLinkedTo("wing.STL").count("batch"));
    EXPECT_TRUE(tagsLinkedTo("gear.obj").count("batch"));
    EXPECT_FALSE(tagsLinkedTo("red_dragon.stl").count("batch"));
}

// Whether line `line` of the file list is drawn in the selection's blue, read from the screen.
bool fileLineDrawnSelected(Fl_Window& window, int line) {
    testing_support::drawNow(window);
    // The drawing above may leave another font current, and fl_height() measures the current one,
    // so the browser's font is set before the line height is read.
    fl_font(fileBrowser->textfont(), fileBrowser->textsize());
    const int lineHeight = fl_height();
    const int y = fileBrowser->y() + Fl::box_dy(fileBrowser->box()) + (line - 1) * lineHeight +
                  lineHeight / 2;
    // Right of the short names, where a line shows only its background.
    const int x = fileBrowser->x() + fileBrowser->w() - 8;
    const testing_support::Pixel pixel = testing_support::WindowPixels(window).at(x, y);
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    Fl::get_color(fileBrowser->selection_color(), red, green, blue);
    // Each colour channel may differ by up to 2 and still count as the selection colour.
    return std::abs(pixel.red - red) <= 2 && std::abs(pixel.green - green) <= 2 &&
           std::abs(pixel.blue - blue) <= 2;
}

TEST_F(LibraryBrowser, ARightClickKeepsEverySelectedFileHighlightedAndTagsThemAll) {
    const std::vector<std::string> selected = {"wing.STL", "gear.obj", "red_dragon.stl"};
    clickFile(selected[0]);
    clickFile(selected[1], 1, FL_CTRL);
    clickFile(selected[2], 1, FL_CTRL);
    const std::vector<int> linesBefore = selectedFileLines;
    ASSERT_EQ(linesBefore.size(), 3u);
    const int unselected = lineOf(*fileBrowser, "Bob's vase.obj");

    // On a selected line, then on the line outside the selection.
    for (const std::string& clicked : {selected[1], std::string("Bob's vase.obj")}) {
        SCOPED_TRACE(clicked);
        // Cleared on each pass so that exactly one menu is expected. The empty choice dismisses
        // the menu, which leaves the selection as the only thing the click could have changed.
        dialogs.menus.clear();
        dialogs.menuChoices = {""};
        clickFile(clicked, 3);
        ASSERT_EQ(dialogs.menus.size(), 1u);
        EXPECT_EQ(dialogs.menus[0], (Lines{"Add Tags", "Remove Tags…", "Remove from Library"}));
        EXPECT_EQ(selectedFileLines, linesBefore);
        for (const std::string& name : selected) {
            EXPECT_TRUE(fileBrowser->selected(lineOf(*fileBrowser, name))) << name;
            // The browser's own flag and the pixels on the screen are checked separately, since a
            // line can be marked as selected and still be drawn as if it were not.
            EXPECT_TRUE(fileLineDrawnSelected(*window->mainWindow, lineOf(*fileBrowser, name)))
                << name;
        }
        EXPECT_FALSE(fileBrowser->selected(unselected));
        EXPECT_FALSE(fileLineDrawnSelected(*window->mainWindow, unselected));
    }

    dialogs.menuChoices = {"Add Tags"};
    clickFile(selected[1], 3);
    Fl_Window* dialog = addTagDialogShown();
    ASSERT_NE(dialog, nullptr);
    saveTags(*dialog, "batch");
    EXPECT_EQ(saveResult().first, "Tags saved successfully");
    for (const std::string& name : selected) {
        EXPECT_TRUE(tagsLinkedTo(name).count("batch")) << name;
    }
    EXPECT_FALSE(tagsLinkedTo("Bob's vase.obj").count("batch"));
}

// The menu a right click opens takes the button's release; the next left click is a click of
// its own and shows its file.
TEST_F(LibraryBrowser, ALeftClickAfterARightClickWhoseReleaseTheMenuTookShowsItsFile) {
    clickFile("gear.obj");
    dialogs.menuChoices = {""};
    // Handles waiting events first, so that they do not overwrite the event fields set by hand
    // below.
    Fl::check();
    fl_font(fileBrowser->textfont(), fileBrowser->textsize());
    const int lineHeight = fl_height();
    const int line = lineOf(*fileBrowser, "wing.STL");
    Fl::e_x = fileBrowser->x() + fileBrowser->w() / 3;
    Fl::e_y = fileBrowser->y() + Fl::box_dy(fileBrowser->box()) + (line - 1) * lineHeight +
              lineHeight / 2;
    Fl::e_keysym = FL_Button + 3;
    Fl::e_state = FL_BUTTON3;
    // Only the push is sent, without a release, to stand for a menu that swallowed it; clickFile
    // is therefore not used here. FLTK reports the right button as FL_Button + 3 in the key field,
    // and the state is reset afterwards so that the next click does not seem to have that button
    // held.
    Fl::handle(FL_PUSH, window->mainWindow.get());
    Fl::e_state = 0;
    ASSERT_EQ(dialogs.menus.size(), 1u);

    clickFile("red_dragon.stl");
    EXPECT_EQ(selectedFileLines, std::vector<int>{lineOf(*fileBrowser, "red_dragon.stl")});
    const std::string& fileTagsLocation = window->fileTagsView->location;
    EXPECT_NE(fileTagsLocation.find("red_dragon.stl"), std::string::npos) << fileTagsLocation;
}

TEST_F(LibraryBrowser, AfterASaveTagsForFileShowsTheNewTagsOfTheFileShown) {
    clickFile("gear.obj");
    dialogs.menuChoices = {"Add Tags"};
    clickFile("gear.obj", 3);
    Fl_Window* dialog = addTagDialogShown();
    ASSERT_NE(dialog, nullptr);
    saveTags(*dialog, "printed, Part 2");
    ASSERT_EQ(saveResult().first, "Tags saved successfully");
    const std::set<std::string> gearTags = tagsLinkedTo("gear.obj");
    EXPECT_TRUE(gearTags.count("printed"));
    // gear.obj is both the file shown and the file tagged, so the save has to refresh fileTags as
    // well as the database.
    EXPECT_EQ(std::set<std::string>(fileTags.begin(), fileTags.end()), gearTags);
    char* shown = fileTagsDisplay->buffer()->text();
    EXPECT_EQ(std::string(shown), formatFileTags(tagsOfItsOwn()));
    EXPECT_NE(std::string(shown).find("printed"), std::string::npos);
    EXPECT_EQ(std::string(shown).find("Models"), std::string::npos);
    free(shown);
    // The new tags are offered in the tag list too.
    EXPECT_GT(lineOf(*tagBrowser, "printed"), 0);
    EXPECT_GT(lineOf(*tagBrowser, "Part 2"), 0);

    // Tagging another file leaves the tags of the file shown as they are.
    closeSaveResult();
    dialog->hide();
    dialogs.menuChoices = {"Add Tags"};
    clickFile("Bob's vase.obj", 3);
    dialog = addTagDialogShown();
    ASSERT_NE(dialog, nullptr);
    saveTags(*dialog, "vase-only");
    ASSERT_EQ(saveResult().first, "Tags saved successfully");
    // The right click on the vase did not change which file is shown: fileTags still belongs to
    // gear.obj, and the save for another file must not replace it.
    EXPECT_EQ(std::set<std::string>(fileTags.begin(), fileTags.end()), gearTags);
    EXPECT_TRUE(tagsLinkedTo("Bob's vase.obj").count("vase-only"));
}

TEST_F(LibraryBrowser, SaveWithAFileGoneFromTheLibraryWritesNothingAndSaysSoInRed) {
    clickFile("wing.STL");
    clickFile("gear.obj", 1, FL_CTRL);
    dialogs.menuChoices = {"Add Tags"};
    clickFile("red_dragon.stl", 3);
    Fl_Window* dialog = addTagDialogShown();
    ASSERT_NE(dialog, nullptr);
    // Another program removes one of the two files while the dialog is open.
    const fs::path library = folder / "library.db";
    // The row is deleted directly in the database, so the window and the open dialog still refer
    // to gear.obj.
    testing_support::executeSql(library, "DELETE FROM Files WHERE FileName = 'gear.obj'");
    // Counted after the deletion, so that links which may have gone with the file are not mistaken
    // for an effect of the save.
    const std::string linksBefore =
        testing_support::queryRows(library, "SELECT COUNT(*) FROM FileTagIntersection").at(0);

    Fl_Input* input = childOfType<Fl_Input>(*dialog);
    ASSERT_NE(input, nullptr);
    // The steps of saveTags are written out here because the test needs the captured error text
    // and, later, the input itself.
    input->value("batch, Dragons");
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    childOfType<Fl_Button>(*dialog, "Save")->do_callback();
    const std::string text = errors.text();
    const size_t start = text.find("No FileUID found for file: ");
    ASSERT_NE(start, std::string::npos) << text;
    const std::string line = text.substr(start, text.find('\n', start) - start);
    // The message names the file by its path; the part behind the last slash is enough to show
    // that the missing file is the one reported.
    EXPECT_EQ(line.substr(line.rfind('/') + 1), "gear.obj") << line;
    const std::string expected = "Tags not saved: 1 of the 2 files is no longer in the library.";
    EXPECT_EQ(saveResult(), std::make_pair(expected, FL_RED));
    EXPECT_EQ(testing_support::queryRows(library, "SELECT COUNT(*) FROM Tags WHERE TagName = ?",
                                         {"batch"}),
              Lines{"0"});
    EXPECT_EQ(testing_support::queryRows(library, "SELECT COUNT(*) FROM FileTagIntersection").at(0),
              linksBefore);
    // The save is all or nothing: wing.STL is still in the library, but it gets no tag either, and
    // the new name "batch" is not even created.
    EXPECT_FALSE(tagsLinkedTo("wing.STL").count("batch"));
    // The dialog stays open with what was typed.
    EXPECT_TRUE(dialog->shown());
    EXPECT_STREQ(input->value(), "batch, Dragons");

    // What the user sees: the sentence is drawn, in red, inside the window.
    Fl_Window* result = Fl::modal();
    ASSERT_NE(result, nullptr);
    testing_support::showAndWait(*result);
    testing_support::saveScreenshot(*result, "tag-save-file-gone");
    const testing_support::WindowPixels pixels(*result);
    int red = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const testing_support::Pixel p = pixels.at(x, y);
            // Counts clearly red pixels. More than 100 of them show that the sentence was really
            // drawn, which the label and colour checked above cannot tell.
            red += p.red > 180 && p.green < 90 && p.blue < 90 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 100);
}

TEST_F(LibraryBrowser, RefilledListForgetsLinesSoTagsNeverReachOtherFiles) {
    clickFile("wing.STL");
    clickFile("gear.obj", 1, FL_CTRL);
    // Every name but wing.STL contains an "o", so the list is refilled and the lines move.
    // Remembered line numbers would now point at other files, so the selection has to be emptied.
    typeInto(*fileFilterInput, "o");
    EXPECT_TRUE(selectedFileLines.empty());
    dialogs.menuChoices = {"Add Tags"};
    clickFile("Bob's vase.obj", 3);
    ASSERT_EQ(dialogs.menus.size(), 1u);
    // The menu for a single file confirms that the two earlier lines are forgotten; had they been
    // kept, the shorter menu would appear and the tags would go to them.
    EXPECT_EQ(dialogs.menus[0], (Lines{"Open", "Open With Slicer", "Add Tags", "Remove Tags…",
                                       "Properties", "Remove from Library"}));
    Fl_Window* dialog = addTagDialogShown();
    ASSERT_NE(dialog, nullptr);
    saveTags(*dialog, "only-the-vase");
    EXPECT_TRUE(tagsLinkedTo("Bob's vase.obj").count("only-the-vase"));
    EXPECT_FALSE(tagsLinkedTo("wing.STL").count("only-the-vase"));
    EXPECT_FALSE(tagsLinkedTo("gear.obj").count("only-the-vase"));
}

TEST_F(LibraryBrowser, DismissedMenuRunsNothingAndPropertiesOpensTheFilesWindow) {
    // The choices are used up in order, one for each right click: the first menu is dismissed and
    // the second opens the properties.
    dialogs.menuChoices = {"", "Properties"};
    const auto propertiesShown = [] {
        for (Fl_Window* shown = Fl::first_window(); shown; shown = Fl::next_window(shown)) {
            if (testing_support::labelOf(*shown) == "Properties") {
                return shown;
            }
        }
        // The cast gives both return statements the type Fl_Window*, without which the return type
        // of the lambda could not be deduced.
        return static_cast<Fl_Window*>(nullptr);
    };
    clickFile("gear.obj", 3);
    EXPECT_EQ(propertiesShown(), nullptr);
    clickFile("gear.obj", 3);
    EXPECT_EQ(dialogs.menus.size(), 2u);
    EXPECT_EQ(Fl::modal(), nullptr);
    Fl_Window* properties = propertiesShown();
    ASSERT_NE(properties, nullptr);
    EXPECT_NE(childOfType<Fl_Box>(*properties, "gear.obj"), nullptr);
    // This window is not modal, so TearDown would not hide it.
    properties->hide();
}

using testing_support::RecordingFileManager;

TEST_F(LibraryBrowser, OpenShowsTheFilesFolderInTheFileManager) {
    RecordingFileManager fileManager;
    dialogs.menuChoices = {"Open"};
    clickFile("Bob's vase.obj", 3);
    EXPECT_EQ(fileManager.arguments(), Lines{(folder / "Models/Vases").string()});
}

TEST_F(LibraryBrowser, OpenHandsOverOnlyExistingAbsoluteFolders) {
    RecordingFileManager fileManager;
    dialogs.asked.clear();
    openContainingFolder("relative/folder/file.stl");
    openContainingFolder("--help/file.stl");
    openContainingFolder("https://example.invalid/x/file.stl");
    openContainingFolder((folder / "missing/file.stl").string());
    openContainingFolder("file.stl");
    openContainingFolder("");
    // The folder name begins like an option and holds blanks, quotes and shell syntax. It has to
    // arrive unchanged as a single argument, which shows that no shell takes the name apart.
    const fs::path odd = folder / "-rf 'quoted' $(x)";
    fs::create_directories(odd);
    openContainingFolder((odd / "model.stl").string());
    EXPECT_EQ(fileManager.arguments(), Lines{odd.string()});
    const std::string noFolder = "alert: This file's location names no folder that can be opened.";
    // The alerts follow the order of the calls. Only the missing folder is named, since it was
    // given as an absolute path; the relative paths, the web address, the bare file name and the
    // empty text get the general sentence.
    EXPECT_EQ(dialogs.asked, (Lines{noFolder, noFolder, noFolder,
                                    "alert: The folder of this file does not exist: " +
                                        (folder / "missing").string(),
                                    noFolder, noFolder}));
}

TEST_F(LibraryBrowser, OpenWithoutAFileManagerSaysSo) {
    TemporaryFolder emptyBin;
    // Copied into a string before setenv, because the pointer from getenv may no longer be valid
    // afterwards. PATH belongs to the whole process, so it is restored before the checks.
    const std::string previousPath = std::getenv("PATH");
    setenv("PATH", emptyBin.path().c_str(), 1);
    dialogs.asked.clear();
    dialogs.menuChoices = {"Open"};
    clickFile("Bob's vase.obj", 3);
    setenv("PATH", previousPath.c_str(), 1);
    EXPECT_EQ(dialogs.asked,
              Lines{"alert: No file manager could be started to open " +
                    (folder / "Models/Vases").string() + " (xdg-open was not found)."});
}

TEST_F(LibraryBrowser, OpenWithSlicerHandsTheFileToTheConfiguredSlicerAsOneArgument) {
    testing_support::SettingsInMemory settings;
    // The blank in the program's name shows that the configured value is taken as one path and is
    // not split into a command with arguments.
    RecordingFileManager slicer("stand-in slicer");
    // Stands in for xdg-open only to prove that it is not called: its record file must not come
    // into being.
    RecordingFileManager fileManager;
    settings.values[{"Tools", "slicer"}] = (slicer.bin / "stand-in slicer").string();
    dialogs.asked.clear();
    dialogs.menuChoices = {"Open With Slicer"};
    clickFile("Bob's vase.obj", 3);
    EXPECT_EQ(slicer.arguments(), Lines{(folder / "Models/Vases/Bob's vase.obj").string()});
    EXPECT_FALSE(fs::exists(fileManager.record)) << "xdg-open is only for when no slicer is set";
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(LibraryBrowser, OpenWithSlicerFindsTheSlicerOnThePathAndKeepsSpacesAndQuotes) {
    testing_support::SettingsInMemory settings;
    RecordingFileManager slicer("stand-in-slicer");
    // A name without a folder, unlike the full path in the test before, so the program has to be
    // found through PATH.
    settings.values[{"Tools", "slicer"}] = "stand-in-slicer";
    const fs::path odd =
        folder.write("a \"quoted\" folder/it's $(x) & more; one.stl", "solid x\nendsolid x\n");
    dialogs.asked.clear();
    openWithSlicer(odd.string());
    EXPECT_EQ(slicer.arguments(), Lines{odd.string()});
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(LibraryBrowser, OpenWithSlicerUsesXdgOpenWhenNoSlicerIsSet) {
    // The settings hold no slicer, which selects xdg-open. It receives the model file itself,
    // whereas "Open" passes the folder that holds it.
    testing_support::SettingsInMemory settings;
    RecordingFileManager fileManager;
    dialogs.menuChoices = {"Open With Slicer"};
    clickFile("gear.obj", 3);
    EXPECT_EQ(fileManager.arguments(),
              Lines{(folder / "Models/Mechanical/Gears/gear.obj").string()});
}

TEST_F(LibraryBrowser, OpenWithSlicerThatCannotStartSaysSoInTheWindow) {
    testing_support::SettingsInMemory settings;
    const std::string missing = (folder / "no such slicer").string();
    settings.values[{"Tools", "slicer"}] = missing;
    dialogs.asked.clear();
    dialogs.menuChoices = {"Open With Slicer"};
    clickFile("gear.obj", 3);
    const std::string gear = (folder / "Models/Mechanical/Gears/gear.obj").string();
    // The reason comes from strerror(ENOENT) at run time, so the test does not depend on the
    // platform's wording or language.
    EXPECT_EQ(dialogs.asked, Lines{"alert: The slicer " + missing + " could not be started for " +
                                   gear + ": " + std::strerror(ENOENT)});

    // The second half covers the other route: with the slicer setting removed and PATH leading to
    // an empty folder, xdg-open is what cannot be started, and the alert has to name it instead of
    // a slicer.
    TemporaryFolder emptyBin;
    const std::string previousPath = std::getenv("PATH");
    settings.values.clear();
    setenv("PATH", emptyBin.path().c_str(), 1);
    dialogs.asked.clear();
    openWithSlicer(gear);
    setenv("PATH", previousPath.c_str(), 1);
    EXPECT_EQ(dialogs.asked, Lines{"alert: xdg-open could not be started to open " + gear + ": " +
                                   std::strerror(ENOENT)});
}

}  // namespace
