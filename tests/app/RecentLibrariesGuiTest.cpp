/*
 * Checks how opened libraries are remembered, offered in the File menu and reopened at start. A
 * test makes small library files in a temporary folder, opens them through the same callback as
 * the menu, and compares the recent list, the submenu's labels and the stored settings. Dialogs
 * are answered by a script and settings live in memory, so a test can write settings to stand for
 * an earlier run and read back what was saved. The open library, its name and the lists are global
 * state shared with the window, which is built anew for each test.
 */
#include <FL/Fl_Menu_Bar.H>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/DatabaseSelection.h"
#include "app/MainWindow.h"
#include "app/RecentLibraries.h"
#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/LibraryLists.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsInMemory.h"
#include "support/TestSupport.h"
#include "widgets/WidgetHandles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using Lines = std::vector<std::string>;

class RecentLibraries : public ::testing::Test {
protected:
    // Built after the members below exist, so the window meets the in-memory settings and the
    // scripted dialogs. It is not shown, as these tests call callbacks directly.
    void SetUp() override { window = testing_support::buildLibraryWindow(); }

    // A library holding one file named `fileName`.
    fs::path makeLibrary(const std::string& name, const std::string& fileName) {
        const fs::path library = folder / name;
        CapturedStream output(std::cout);
        // Opening a path that does not exist yet creates the library with its tables, so it has to
        // come before the insert. The file name is put into the SQL text as it is and may not
        // contain a single quote.
        EXPECT_EQ(databaseCalls->openDatabase(library.string()), 0);
        testing_support::executeSql(
            library, "INSERT INTO Files (FileName, FileLocation) VALUES ('" + fileName +
                         "', '/models/" + fileName + "')");
        return library;
    }

    void chooseByHand(const fs::path& library) {
        // The answer to the file dialog has to be queued before the callback opens that dialog.
        dialogs.files.push_back(library.string());
        CapturedStream output(std::cout);
        selectDatabaseCallback(nullptr, nullptr);
    }

    // The labels of the shown items of File / Recent Databases, in order.
    Lines recentMenuLabels() const {
        const int submenu = window->menuBar->find_index(kRecentDatabasesMenu);
        EXPECT_GE(submenu, 0);
        Lines labels;
        const Fl_Menu_Item* items = window->menuBar->menu();
        // The submenu's items follow its title in the menu's flat array up to the item with a null
        // label; hidden ones are passed over.
        for (int i = submenu + 1; items[i].label() != nullptr; ++i) {
            if (items[i].visible()) {
                labels.push_back(items[i].label());
            }
        }
        return labels;
    }

    // Picks the shown item of the submenu labelled `label`, as a click on it does.
    void pickRecent(const std::string& label) {
        const int submenu = window->menuBar->find_index(kRecentDatabasesMenu);
        const Fl_Menu_Item* items = window->menuBar->menu();
        for (int i = submenu + 1; items[i].label() != nullptr; ++i) {
            if (items[i].visible() && label == items[i].label()) {
                CapturedStream output(std::cout);
                // Runs the item's callback like a click. That callback may change the menu array,
                // so the loop is left at once instead of reading on.
                window->menuBar->picked(&items[i]);
                return;
            }
        }
        ADD_FAILURE() << "no recent item " << label;
    }

    std::string recentSetting(int position) {
        // Positions count from 1, and "recent1" is the library opened last.
        return settings.values[{"Library", "recent" + std::to_string(position)}];
    }

    // Members are destroyed in reverse order: the window goes first, and the folder with the
    // library files last.
    testing_support::TemporaryFolder folder;
    testing_support::SettingsInMemory settings;
    testing_support::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(RecentLibraries, ALibraryOpenedByHandComesFirstOnceAndAtMostEightAreKept) {
    // An empty list still shows one item, which says that there is nothing to choose.
    EXPECT_EQ(recentMenuLabels(), Lines{kNoRecentLibrariesLabel});
    std::vector<fs::path> libraries;
    for (int i = 1; i <= 9; ++i) {
        libraries.push_back(makeLibrary("library" + std::to_string(i) + ".db", "part.stl"));
    }
    for (const fs::path& library : libraries) {
        chooseByHand(library);
    }
    // After nine openings the list runs from library 9 down to 2, as 1 was pushed out. Opening
    // library 5 (index 4) again moves it to the front without a second entry: 5, 9, 8, 7, 6, 4, 3,
    // 2.
    chooseByHand(libraries[4]);
    const Lines expected{libraries[4], libraries[8], libraries[7], libraries[6],
                         libraries[5], libraries[3], libraries[2], libraries[1]};
    EXPECT_EQ(recentLibraries(), expected);
    EXPECT_EQ(recentMenuLabels(), expected);
    for (int position = 1; position <= 8; ++position) {
        EXPECT_EQ(recentSetting(position), expected[position - 1]) << position;
    }
}

TEST_F(RecentLibraries, ChoosingOneFromTheMenuOpensItAndPutsItFirst) {
    const fs::path vases = makeLibrary("vases.db", "vase.stl");
    const fs::path gears = makeLibrary("gears.db", "gear.stl");
    chooseByHand(vases);
    chooseByHand(gears);
    ASSERT_EQ(databaseName, "gears.db");
    // Gears is open and first at this point, so both the open library and the order have to
    // change.
    pickRecent(vases.string());
    EXPECT_EQ(databaseName, "vases.db");
    EXPECT_STREQ(databaseNameBox->label(), "vases.db");
    EXPECT_EQ(testing_support::linesOf(*fileBrowser), Lines{"vase.stl"});
    EXPECT_EQ(recentMenuLabels(), (Lines{vases.string(), gears.string()}));
}

TEST_F(RecentLibraries, OneThatNoLongerExistsIsDroppedWithAMessage) {
    const fs::path vases = makeLibrary("vases.db", "vase.stl");
    const fs::path gears = makeLibrary("gears.db", "gear.stl");
    chooseByHand(vases);
    chooseByHand(gears);
    // The file goes while its entry stays in the menu. The dialogs are cleared so that the
    // comparison sees only what the pick asks.
    fs::remove(vases);
    dialogs.asked.clear();
    pickRecent(vases.string());
    EXPECT_EQ(dialogs.asked, Lines{"alert: " + vanishedLibraryText(vases.string())});
    EXPECT_EQ(recentMenuLabels(), Lines{gears.string()});
    // The remaining entry moves up to position 1, and the old position 2 reads empty, so no stale
    // path is left in the settings.
    EXPECT_EQ(recentSetting(1), gears.string());
    EXPECT_EQ(recentSetting(2), "");
    EXPECT_EQ(databaseName, "gears.db") << "the library open before stays open";
    EXPECT_FALSE(fs::exists(vases)) << "nothing is created in its place";
}

// Differs from the test above in that the missing file is the open library, so the window has to
// return to its state without one.
TEST_F(RecentLibraries, TheOpenLibraryThatNoLongerExistsIsClosedAndForgotten) {
    const fs::path vases = makeLibrary("vases.db", "vase.stl");
    const fs::path gears = makeLibrary("gears.db", "gear.stl");
    chooseByHand(vases);
    chooseByHand(gears);
    ASSERT_EQ(testing_support::linesOf(*fileBrowser), Lines{"gear.stl"});
    fs::remove(gears);
    dialogs.asked.clear();
    pickRecent(gears.string());
    EXPECT_EQ(dialogs.asked, Lines{"alert: " + vanishedLibraryText(gears.string())});
    EXPECT_FALSE(databaseLoaded);
    EXPECT_STREQ(databaseNameBox->label(), kNoLibraryName);
    EXPECT_EQ(fileBrowser->size(), 0);
    EXPECT_EQ(fileBrowser->emptyText(), kNoLibraryText);
    EXPECT_EQ(recentMenuLabels(), Lines{vases.string()});
    EXPECT_EQ(recentSetting(1), vases.string());
    EXPECT_EQ(recentSetting(2), "");
    EXPECT_FALSE(fs::exists(gears)) << "nothing is created in its place";

    // The window goes on as one without a library: a filter says so, another library opens.
    testing_support::typeInto(*tagFilterInput, "g");
    // The list was not cleared, so its one entry is still the alert about the missing library;
    // typing in the filter added none.
    EXPECT_EQ(dialogs.asked.size(), 1u);
    pickRecent(vases.string());
    EXPECT_TRUE(databaseLoaded);
    EXPECT_EQ(testing_support::linesOf(*fileBrowser), Lines{"vase.stl"});
}

TEST_F(RecentLibraries, ALabelShowsAnAmpersandOfThePathAsItIs) {
    const fs::path odd = makeLibrary("Fish & Chips.db", "plate.stl");
    chooseByHand(odd);
    // FLTK draws "&&" as one "&" and would read a single one as a mnemonic, so the label doubles
    // it. Picking goes by the label, while the opened name keeps the single one.
    EXPECT_EQ(recentMenuLabels(), Lines{(folder / "Fish && Chips.db").string()});
    pickRecent((folder / "Fish && Chips.db").string());
    EXPECT_EQ(databaseName, "Fish & Chips.db");
}

TEST_F(RecentLibraries, AtStartTheLastLibraryIsReopened) {
    const fs::path vases = makeLibrary("vases.db", "vase.stl");
    const fs::path gears = makeLibrary("gears.db", "gear.stl");
    // Written directly, as if an earlier run had left them. Position 1 decides which library is
    // reopened.
    settings.values[{"Library", "recent1"}] = gears.string();
    settings.values[{"Library", "recent2"}] = vases.string();
    CapturedStream output(std::cout);
    reopenLastLibrary();
    EXPECT_TRUE(databaseLoaded);
    EXPECT_EQ(databaseName, "gears.db");
    EXPECT_EQ(testing_support::linesOf(*fileBrowser), Lines{"gear.stl"});
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(RecentLibraries, AtStartReopenLastFalseKeepsTheWindowWithoutALibrary) {
    const fs::path gears = makeLibrary("gears.db", "gear.stl");
    settings.values[{"Library", "recent1"}] = gears.string();
    settings.values[{"Library", "reopenLast"}] = "False";
    // As at start: the settings are read before the window is made.
    window.reset();
    window = testing_support::buildLibraryWindow();
    reopenLastLibrary();
    EXPECT_FALSE(databaseLoaded);
    EXPECT_STREQ(databaseNameBox->label(), "None");
    // Declining to reopen does not empty the list: the library can still be picked from the menu.
    EXPECT_EQ(recentMenuLabels(), Lines{gears.string()});
}

TEST_F(RecentLibraries, AtStartTheLastLibraryPassesTheChecksOfOneChosenByHand) {
    const fs::path foreign = folder / "recipes.db";
    // A valid SQLite file with a table of another kind, so the question comes from its contents
    // and not from a failure to open it.
    testing_support::executeSql(foreign, "CREATE TABLE Recipes (Id INTEGER PRIMARY KEY);");
    // Kept to compare byte for byte afterwards, since adding tables would change the file.
    const std::string bytes = testing_support::readFile(foreign);
    settings.values[{"Library", "recent1"}] = foreign.string();
    CapturedStream output(std::cout);
    reopenLastLibrary();
    EXPECT_EQ(dialogs.asked,
              Lines{"choice: recipes.db holds no Meshkeep library. Add one to it? [No|Yes|]"});
    EXPECT_FALSE(databaseLoaded);
    EXPECT_EQ(testing_support::readFile(foreign), bytes) << "declined: left untouched";

    // The declined file is still in the settings, so the second start meets it again. Now that it
    // is missing, it is reported and dropped from the list.
    fs::remove(foreign);
    dialogs.asked.clear();
    reopenLastLibrary();
    EXPECT_EQ(dialogs.asked, Lines{"alert: " + vanishedLibraryText(foreign.string())});
    EXPECT_TRUE(recentLibraries().empty());
}

}  // namespace
