/*
 * Follows a model file that disappears from disk, or is removed from the library, through the
 * window's menus. The fixture starts from an imported library of four files; a test deletes the
 * vase, rescans through the File menu and then looks at the dialogs asked, the lines and drawn
 * pixels of the file list, and the database rows. Dialog answers are queued before the command
 * that asks for them, and `dialogs.asked` is cleared between steps so that each check sees its own
 * questions.
 */
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "lists/BrowserState.h"
#include "lists/MissingFiles.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "widgets/FileColumns.h"
#include "widgets/FileListBrowser.h"
#include "widgets/WidgetHandles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::linesOf;

const char* const kVase = "Bob's vase.obj";

class MissingFilesInTheWindow : public testing_support::ImportedLibraryWindow {
protected:
    fs::path vase() const { return folder / "Models" / "Vases" / kVase; }

    // The path must match the menu labels exactly, ampersands included. A failed ASSERT leaves
    // this helper but not the test that called it, so the steps after it still run.
    void pick(const char* path) {
        const Fl_Menu_Item* item = window->menuBar->find_item(path);
        ASSERT_NE(item, nullptr) << path;
        window->menuBar->picked(item);
    }

    // Deletes the vase from disk and rescans through the File menu.
    void rescanWithoutTheVase() {
        fs::remove(vase());
        testing_support::CapturedStream output(std::cout);
        testing_support::CapturedStream errors(std::cerr);
        pick("&File/Rescan Library");
        // Drops the rescan's own result message, so later checks of `asked` start from an empty
        // list.
        dialogs.asked.clear();
    }

    int lineOf(const std::string& name) const {
        for (int line = 1; line <= fileBrowser->size(); ++line) {
            if (fileBrowser->text(line) == name) {
                return line;
            }
        }
        return 0;
    }

    // The darkest pixel (sum of its channels) of the Name cell of `line`, as drawn on screen.
    int darkestNameInk(int line) {
        // The window is drawn before its pixels are read, so they reflect the current list. The
        // scan covers the line's full height, from the left edge of Name up to the left edge of
        // Folder. A smaller channel sum means a darker pixel.
        testing_support::drawNow(*window->mainWindow);
        const testing_support::WindowPixels pixels(*window->mainWindow);
        int top = 0;
        int height = 0;
        fileBrowser->fileRowOfLine(line, top, height);
        const int left = fileBrowser->columnX(FileColumn::Name);
        const int right = fileBrowser->columnX(FileColumn::Folder);
        int darkest = std::numeric_limits<int>::max();
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < right; ++x) {
                const testing_support::Pixel pixel = pixels.at(x, y);
                darkest = std::min(darkest, pixel.red + pixel.green + pixel.blue);
            }
        }
        return darkest;
    }

    std::string libraryCount(const std::string& sql) const {
        // A `count(*)` query yields one row even when nothing matches, so `front()` has a row to
        // return. Counts are compared as text.
        return testing_support::queryRows(library(), sql).front();
    }
};

TEST_F(MissingFilesInTheWindow, AFileGoneFromDiskIsGreyedAndMarkedMissingAfterARescan) {
    // These steps are written out instead of using `rescanWithoutTheVase`, because that helper
    // clears the message checked below.
    fs::remove(vase());
    {
        testing_support::CapturedStream output(std::cout);
        pick("&File/Rescan Library");
    }
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_NE(dialogs.asked[0].find("result: Rescan Results: "), std::string::npos)
        << dialogs.asked[0];
    EXPECT_NE(dialogs.asked[0].find("1 marked missing, 3 unchanged"), std::string::npos)
        << dialogs.asked[0];

    ASSERT_EQ(fileBrowser->size(), 4);
    const int missing = lineOf(kVase);
    ASSERT_GT(missing, 0) << "the line's text stays the name, which sorting and filters read";
    const int present = missing == 1 ? 2 : 1;
    // However narrow the column, "(missing)" is whole and the name gives way.
    const std::string shown = fileBrowser->shownText(missing, FileColumn::Name);
    const std::string suffix = kMissingSuffix;
    // Strictly longer, so part of the name is still shown; this also keeps the subtraction in the
    // next line from wrapping below zero.
    ASSERT_GT(shown.size(), suffix.size());
    EXPECT_EQ(shown.substr(shown.size() - suffix.size()), suffix) << shown;
    EXPECT_EQ(shown.substr(0, 2), std::string(kVase).substr(0, 2)) << shown;
    EXPECT_EQ(fileBrowser->shownText(present, FileColumn::Name), fileBrowser->text(present));
    testing_support::saveScreenshot(*window->mainWindow, "missing-files");
    // Greyed: its darkest ink is much lighter than a present file's.
    EXPECT_GT(darkestNameInk(missing), darkestNameInk(present) + 150);
}

TEST_F(MissingFilesInTheWindow, ShowMissingFilesListsThemAloneUntilChosenAgain) {
    rescanWithoutTheVase();
    pick("&View/Show Missing Files");
    EXPECT_EQ(linesOf(*fileBrowser), std::vector<std::string>{kVase});
    EXPECT_TRUE(fileBrowser->showsMissingFiles);
    // The same menu item switches the view back, and the missing file is then listed among the
    // other three again.
    pick("&View/Show Missing Files");
    EXPECT_EQ(fileBrowser->size(), 4);
    EXPECT_FALSE(fileBrowser->showsMissingFiles);
}

TEST_F(MissingFilesInTheWindow, RemoveMissingFilesAsksWithTheCountAndRemovesOnlyOnYes) {
    rescanWithoutTheVase();
    const std::string question = "choice: " + removeMissingFilesQuestion(1) + " [Cancel|Remove|]";
    // The answer is the position of the button in `[Cancel|Remove|]`: 0 cancels and leaves four
    // files, 1 removes the vase.
    dialogs.choices = {0};
    pick("&File/Remove Missing Files");
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{question});
    EXPECT_EQ(fileBrowser->size(), 4);

    dialogs.asked.clear();
    dialogs.choices = {1};
    pick("&File/Remove Missing Files");
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{question});
    EXPECT_EQ(fileBrowser->size(), 3);
    EXPECT_EQ(lineOf(kVase), 0);
    EXPECT_EQ(libraryCount("SELECT count(*) FROM Files"), "3");
    EXPECT_EQ(libraryCount("SELECT count(*) FROM MissingFiles"), "0");
    // Tag links must go together with their file; a link whose `FileUID` is no longer in `Files`
    // would be counted here.
    EXPECT_EQ(libraryCount("SELECT count(*) FROM FileTagIntersection WHERE FileUID NOT IN "
                           "(SELECT FileUID FROM Files)"),
              "0");
}

TEST_F(MissingFilesInTheWindow, RemoveFromLibraryInTheFileMenuLeavesTheFileOnDisk) {
    // The file is still on disk in this test, so its bytes are read first to show afterwards that
    // removal changed the library alone.
    const std::string bytes = testing_support::readFile(vase());
    const int line = lineOf(kVase);
    ASSERT_GT(line, 0);
    // Both answers are queued before the right click, which opens the menu and then the
    // confirmation.
    dialogs.menuChoices = {"Remove from Library"};
    dialogs.choices = {1};
    // The click's line is gone from the list once the file is removed.
    testing_support::clickBrowserLine(*fileBrowser, line, 3);
    ASSERT_EQ(dialogs.menus.size(), 1u);
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{"choice: " + removeFromLibraryQuestion(1) +
                                                      " [Cancel|Remove|]"});
    EXPECT_EQ(fileBrowser->size(), 3);
    EXPECT_EQ(lineOf(kVase), 0);
    EXPECT_EQ(libraryCount("SELECT count(*) FROM Files"), "3");
    EXPECT_EQ(libraryCount("SELECT count(*) FROM ModelFacts WHERE FileUID NOT IN (SELECT "
                           "FileUID FROM Files)"),
              "0");
    EXPECT_EQ(testing_support::readFile(vase()), bytes);
}

}  // namespace
