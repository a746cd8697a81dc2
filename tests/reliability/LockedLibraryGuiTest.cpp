/*
 * Checks what the main window does when another connection holds a lock on the library: filtering,
 * picking a tag, importing and opening a library. Each failed action must show the busy alert and
 * leave the lists as they were. The lock lives in an inner block, so leaving the block frees the
 * library, and several tests then repeat the action to show that it works again. The scripted
 * dialogs supply the chosen paths and record the alerts.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/DatabaseSelection.h"
#include "database/DatabaseCalls.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryLock.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "widgets/WidgetHandles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::kShortLockWait;
using testing_support::LibraryLock;
using testing_support::linesOf;
using testing_support::queryRows;
using testing_support::ScriptedDialogs;
using testing_support::TemporaryFolder;
using testing_support::typeInto;
using testing_support::WorkingDirectory;

using Lines = std::vector<std::string>;

// The whole entry as the scripted dialogs record it, with the kind of dialog in front, since the
// tests compare it exactly.
const char kBusyAlert[] = "alert: The library is busy (another program is using it). Try again.";

bool mentions(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The fixture tree imported into a new library in the real main window; another connection
// then locks that library as another program would.
class LockedLibraryWindow : public testing_support::ImportedLibraryWindow {
protected:
    void SetUp() override {
        ImportedLibraryWindow::SetUp();
        // The library must already be open, so this follows the base set-up. The short wait lets
        // an action on a locked library give up soon.
        databaseCalls->setLockWait(kShortLockWait);
    }
    void TearDown() override { databaseCalls->setLockWait(database::kLockWait); }

    std::string fileCount() const {
        // Asks the library file itself rather than the window's lists. The tests call it after the
        // lock's block has ended, as the query needs to read the file; at(0) throws if no row
        // comes back.
        return queryRows(library(), "SELECT COUNT(*) FROM Files").at(0);
    }
};

TEST_F(LockedLibraryWindow, ClearingTheFileFilterDuringALockKeepsTheListAndSaysItIsBusy) {
    CapturedStream errors(std::cerr);
    typeInto(*fileFilterInput, "obj");
    const Lines narrowed = linesOf(*fileBrowser);
    ASSERT_EQ(narrowed.size(), 2u);
    {
        LibraryLock lock(library());
        typeInto(*fileFilterInput, "");
        EXPECT_EQ(linesOf(*fileBrowser), narrowed);
        // The shown lines and the files behind them must stay in step, or a click on a line would
        // lead to the wrong file.
        EXPECT_EQ(currentFiles->size(), narrowed.size());
        EXPECT_EQ(dialogs.asked, Lines{kBusyAlert});
        EXPECT_TRUE(databaseCalls->db != nullptr);
    }
    // The library was never closed: once free, the same action shows every file.
    typeInto(*fileFilterInput, "obj");
    // The failed attempt left the field empty, so it was filled again first; that makes this
    // clearing a real change of the text.
    typeInto(*fileFilterInput, "");
    EXPECT_EQ(fileBrowser->size(), 4);
    // Still one entry: the two filter changes after the lock raised no further alert.
    EXPECT_EQ(dialogs.asked, Lines{kBusyAlert});
}

TEST_F(LockedLibraryWindow, DoubleClickedTagDuringALockKeepsTheListsAndTheSelection) {
    CapturedStream errors(std::cerr);
    const Lines files = linesOf(*fileBrowser);
    const Lines tags = linesOf(*tagBrowser);
    int line = 0;
    // FLTK browsers number their lines from 1, which lets 0 mean that the tag was not found.
    for (int i = 1; i <= tagBrowser->size(); ++i) {
        if (std::string(tagBrowser->text(i)) == "Dragons") {
            line = i;
        }
    }
    ASSERT_GT(line, 0);
    {
        LibraryLock lock(library());
        // A double click arrives as two clicks, the second marked by the last argument. Together
        // they may raise just one alert.
        ASSERT_TRUE(testing_support::clickBrowserLine(*tagBrowser, line, 1, 0, 0));
        testing_support::clickBrowserLine(*tagBrowser, line, 1, 0, 1);
        EXPECT_EQ(dialogs.asked, Lines{kBusyAlert});
        EXPECT_TRUE(selectedTags.empty());
        EXPECT_EQ(selectedTagsBrowser->size(), 0);
        EXPECT_EQ(linesOf(*fileBrowser), files);
        // With no tag selected the current list is the full list itself, so the pointer is
        // compared and not just the content.
        EXPECT_EQ(currentFiles, &allFiles);
        EXPECT_EQ(linesOf(*tagBrowser), tags);
    }
}

TEST_F(LockedLibraryWindow, ImportDuringALockStoresNothingAndSaysSo) {
    folder.write("Models/Vases/jug.stl", "solid jug\nendsolid jug\n");
    const Lines files = linesOf(*fileBrowser);
    const Lines tags = linesOf(*tagBrowser);
    {
        LibraryLock lock(library());
        dialogs.files = {(folder / "Models").string()};
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        runFileLoaderCallback(nullptr, nullptr);
        EXPECT_FALSE(mentions(output.text(), "successfully")) << output.text();
        EXPECT_FALSE(mentions(output.text(), "No new tags")) << output.text();
        EXPECT_TRUE(mentions(errors.text(), "Import rolled back: database is locked"))
            << errors.text();
        // The import may have shown other dialogs before it failed, so only the last one is
        // compared.
        EXPECT_EQ(dialogs.asked.back(), kBusyAlert);
        EXPECT_EQ(linesOf(*fileBrowser), files);
        EXPECT_EQ(linesOf(*tagBrowser), tags);
    }
    EXPECT_EQ(fileCount(), "4");

    // With the lock gone the same import adds the file.
    dialogs.files = {(folder / "Models").string()};
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    runFileLoaderCallback(nullptr, nullptr);
    EXPECT_EQ(fileCount(), "5");
    EXPECT_EQ(fileBrowser->size(), 5);
    EXPECT_NE(dialogs.asked.back(), kBusyAlert);
}

TEST_F(LockedLibraryWindow, ImportDuringAnotherProgramsWriteTransactionStoresNothing) {
    folder.write("Models/Vases/jug.stl", "solid jug\nendsolid jug\n");
    {
        // In SQLite, BEGIN IMMEDIATE takes the write lock but still lets other connections read.
        // The import can therefore look at the library and is stopped only when it wants to write.
        LibraryLock lock(library(), "BEGIN IMMEDIATE");
        dialogs.files = {(folder / "Models").string()};
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        runFileLoaderCallback(nullptr, nullptr);
        EXPECT_FALSE(mentions(output.text(), "successfully")) << output.text();
        EXPECT_EQ(dialogs.asked.back(), kBusyAlert);
        EXPECT_EQ(fileBrowser->size(), 4);
    }
    EXPECT_EQ(fileCount(), "4");
}

TEST_F(LockedLibraryWindow, OpeningALockedLibraryKeepsTheOneOpenAndOpensOnceFree) {
    const fs::path other = folder / "other.db";
    // The second library holds a single file, so its list cannot be confused with the four files
    // of the first.
    testing_support::executeSql(other, std::string(testing_support::kLibrarySchemaSql) +
                                           "INSERT INTO Files (FileName, FileLocation) VALUES "
                                           "('only.stl', '/m/only.stl');");
    const Lines files = linesOf(*fileBrowser);
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    {
        LibraryLock lock(other);
        dialogs.files = {other.string()};
        selectDatabaseCallback(nullptr, nullptr);
        EXPECT_EQ(dialogs.asked.back(), kBusyAlert);
        EXPECT_STREQ(databaseNameBox->label(), "library.db");
        EXPECT_EQ(linesOf(*fileBrowser), files);
        // The unchanged labels could hide a switched connection, so the open library is also asked
        // directly and must still give its four files.
        EXPECT_EQ(databaseCalls->getFiles().size(), 4u);
    }
    dialogs.files = {other.string()};
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_STREQ(databaseNameBox->label(), "other.db");
    EXPECT_EQ(linesOf(*fileBrowser), Lines{"only.stl"});
}

TEST_F(LockedLibraryWindow, LockReleasedWithinTheWaitIsWaitedForWithoutAWord) {
    CapturedStream errors(std::cerr);
    typeInto(*fileFilterInput, "obj");
    // The fixture's short wait could run out before the lock is released, so the normal one is put
    // back first.
    databaseCalls->setLockWait(database::kLockWait);
    LibraryLock lock(library());
    lock.releaseAfter(300);
    typeInto(*fileFilterInput, "");
    EXPECT_EQ(fileBrowser->size(), 4);
    // A wait that ends in success must stay silent; an alert here would mean that the action gave
    // up too early.
    EXPECT_TRUE(dialogs.asked.empty());
}

}  // namespace
