/*
 * Drives the view options of the main window (the fits-in size, the sort orders, the duplicates
 * and the column widths) by typing, menu items and clicks, then reads the file list, the counts
 * field and the saved settings. SetUp builds the window, fills a library with models whose
 * measures give each sort its own order, and opens it by a scripted file dialog. Settings are kept
 * in a map that outlives the window, so a test can drop the window, build another and see what was
 * remembered. The last test works without the fixture and checks at several window heights that
 * the fits-in input and its label cover no neighbour.
 */
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/DatabaseSelection.h"
#include "app/MainWindow.h"
#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/FileListCallbacks.h"
#include "lists/LibraryLists.h"
#include "lists/ViewChoices.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/ModelFactsRows.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "widgets/FileColumns.h"
#include "widgets/WidgetHandles.h"
#include "work/LibraryMeasuring.h"
#include "work/LibraryWork.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FactsRow;
using testing_support::linesOf;
using testing_support::typeInto;
using Lines = std::vector<std::string>;

// Remembered settings kept in the test, as the per-user config.ini would keep them.
struct SettingsInMemory {
    // Both functions of the store capture this, so the object must stay where it is for as long as
    // the store is installed.
    SettingsInMemory() {
        SettingsStore store;
        store.read = [this](const std::string& section, const std::string& key,
                            const std::string& fallback) {
            // Uses find and not operator[], so reading an unknown setting gives the fallback and
            // leaves no empty entry behind.
            const auto found = values.find(section + "/" + key);
            return found == values.end() ? fallback : found->second;
        };
        store.save = [this](const std::string& section, const std::string& key,
                            const std::string& value) {
            values[section + "/" + key] = value;
            return true;
        };
        installSettingsStore(store);
    }
    // Replaces the store by an empty one, since the captured pointer is about to dangle.
    ~SettingsInMemory() { installSettingsStore({}); }
    // The key is section and name joined by a slash, such as "Browser/fitsIn".
    std::map<std::string, std::string> values;
};

// Builds a facts row for a test library. Files given the same fingerprint count as copies of one
// another, whatever their names: "cube" is shared by files 3, 5 and 8.
FactsRow measured(std::int64_t fileId, double x, double y, double z, std::int64_t triangles,
                  double volume, const std::string& fingerprint) {
    FactsRow row;
    row.fileId = fileId;
    row.sizeX = x;
    row.sizeY = y;
    row.sizeZ = z;
    row.triangles = triangles;
    row.volume = volume;
    row.fingerprint = fingerprint;
    return row;
}

// FLTK returns null for a widget without a label, and a std::string must not be made from null.
std::string labelOf(const Fl_Widget& widget) {
    return widget.label() != nullptr ? widget.label() : "";
}

// Seven files: a rod, a plate, a cube and its two renamed copies, a copied bracket and one
// file not measured yet; the Printed tag is on the rod, a cube copy and the unmeasured file.
class ViewChoices : public ::testing::Test {
protected:
    void SetUp() override {
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
        testing_support::executeSql(
            library,
            std::string(testing_support::kLibrarySchemaSql) +
                "INSERT INTO Files VALUES (1, 'rod.stl', '/m/rod.stl'), "
                "(2, 'plate.stl', '/m/plate.stl'), (3, 'cube.stl', '/m/cube.stl'), "
                "(4, 'bracket.obj', '/m/a/bracket.obj'), (5, 'cube copy.stl', '/m/cube copy.stl'),"
                " (6, 'new.3mf', '/m/new.3mf'), (7, 'bracket.obj', '/m/b/bracket.obj'), "
                "(8, 'Cube final.obj', '/m/Cube final.obj');"
                "INSERT INTO Tags VALUES (1, 'Printed');"
                "INSERT INTO FileTagIntersection VALUES (1, 1), (5, 1), (6, 1);");
        // File 6 gets no row, which makes it the unmeasured one. The rod is the longest but the
        // plate has the largest volume, so the sorts by size and by volume must differ.
        testing_support::writeModelFacts(
            library,
            {measured(1, 200, 10, 10, 96, 20000, "rod"),
             measured(2, 150, 150, 3, 12, 67500, "plate"),
             measured(3, 20, 20, 20, 12, 8000, "cube"), measured(4, 30, 40, 5, 400, 900, "bracket"),
             measured(5, 20, 20, 20, 12, 8000, "cube"), measured(7, 30, 40, 5, 400, 900, "bracket"),
             measured(8, 20, 20, 20, 12, 8000, "cube")});
        // The answer is queued before the callback that opens the dialog. Expecting eight lines
        // stops a test here if the library did not load.
        dialogs.files.push_back(library.string());
        testing_support::CapturedStream output(std::cout);
        selectDatabaseCallback(nullptr, nullptr);
        ASSERT_EQ(fileBrowser->size(), 8);
    }

    void TearDown() override {
        while (Fl::modal() != nullptr) {
            Fl::modal()->hide();
        }
    }

    void pick(const char* path) {
        const Fl_Menu_Item* item = window->menuBar->find_item(path);
        ASSERT_NE(item, nullptr) << path;
        // Besides running the callback, picked() sets a radio item and clears the others of its
        // group, as a user's choice would.
        window->menuBar->picked(item);
    }

    // Compares by location because two files are both called bracket.obj and their lines in the
    // list read the same.
    std::vector<std::string> shownLocations() const {
        std::vector<std::string> locations;
        for (const FileEntry& file : *currentFiles) {
            locations.push_back(file.second);
        }
        return locations;
    }

    // The facts the library holds for a file, as last read.
    const FileFacts* fileFacts(std::int64_t fileUid) const {
        return databaseCalls->lastFileFacts().find(fileUid);
    }

    // Clicks the middle of a column's header in the main window.
    void clickHeader(FileColumn column) {
        // The middle is well clear of the column's edges, where a press starts a change of width
        // and not a sort.
        const int x = fileBrowser->columnX(column) +
                      fileBrowser->columnWidths()[static_cast<std::size_t>(column)] / 2;
        testing_support::clickAt(*window->mainWindow, x,
                                 fileBrowser->headerY() + fileBrowser->headerHeight() / 2);
    }

    bool menuShows(const char* order) const {
        const std::string path = std::string("&View/Sort Files By/") + order;
        const Fl_Menu_Item* item = window->menuBar->find_item(path.c_str());
        // A missing item gives false just as an unset one does, so a false result alone does not
        // prove that the item exists.
        return item != nullptr && item->value() != 0;
    }

    // Members are destroyed in reverse order: the window goes first, while the scripted dialogs,
    // the settings store and the folder still exist. The library path is built from the folder, so
    // it has to follow it.
    testing_support::TemporaryFolder folder;
    const fs::path library = folder / "library.db";
    SettingsInMemory settings;
    testing_support::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ViewChoices, FitsInKeepsWhatFitsTurnedAnyWayAndTheUnmeasuredFileLast) {
    // The rod is stored as 200 x 10 x 10. It fits here because the sides are compared without
    // regard to which axis they lie on.
    typeInto(*window->fitsInInput, "10x200x10");
    EXPECT_EQ(linesOf(*fileBrowser), (Lines{"rod.stl", "new.3mf"}));
    // Spaces and a capital X are accepted. The cubes of 20 now fit, but the bracket of 30 x 40 x 5
    // does not: two of its sides exceed 25, and the box has only one longer side.
    typeInto(*window->fitsInInput, "25 X 200 X 25");
    EXPECT_EQ(linesOf(*fileBrowser),
              (Lines{"rod.stl", "cube.stl", "cube copy.stl", "Cube final.obj", "new.3mf"}));
    // Commas part the numbers as well. The plate's 150 x 150 x 3 fits within 160 x 160 x 40, while
    // the rod's 200 is longer than any side of the box.
    typeInto(*window->fitsInInput, "160, 160,40");
    EXPECT_EQ(linesOf(*fileBrowser), (Lines{"plate.stl", "cube.stl", "bracket.obj", "cube copy.stl",
                                            "bracket.obj", "Cube final.obj", "new.3mf"}));
    // The lines stand for the files shown, the second bracket being the second one.
    EXPECT_EQ(shownLocations()[4], "/m/b/bracket.obj");
    // The text is saved as it was typed, spacing included, and not in a tidied form.
    EXPECT_EQ(settings.values["Browser/fitsIn"], "160, 160,40");
    EXPECT_EQ(labelOf(*window->fitsInInput), kFitsInLabel);

    typeInto(*window->fitsInInput, "");
    EXPECT_EQ(fileBrowser->size(), 8);
    EXPECT_EQ(settings.values["Browser/fitsIn"], "");
}

TEST_F(ViewChoices, FitsInCombinesWithTheSelectedTagAndTheFileFilter) {
    // A single number stands for all three sides, so this is a cube of 25.
    typeInto(*window->fitsInInput, "25");
    selectedTags = {"Printed"};
    refreshSelectedTags(window->mainWindow.get());
    // Both names that remain contain "e", so clearing this filter below changes nothing; clearing
    // the size then brings the rod back.
    typeInto(*fileFilterInput, "e");
    // Of the tagged rod, cube copy and new file, the rod is too long.
    EXPECT_EQ(shownLocations(), (Lines{"/m/cube copy.stl", "/m/new.3mf"}));
    typeInto(*fileFilterInput, "");
    EXPECT_EQ(shownLocations(), (Lines{"/m/cube copy.stl", "/m/new.3mf"}));
    typeInto(*window->fitsInInput, "");
    EXPECT_EQ(shownLocations(), (Lines{"/m/rod.stl", "/m/cube copy.stl", "/m/new.3mf"}));
}

TEST_F(ViewChoices, NonsenseIsRefusedInTheLabelAndFiltersNothing) {
    // The limit itself still fits: the three cubes measure exactly 20, and with the unmeasured
    // file that makes four lines.
    typeInto(*window->fitsInInput, "20");
    ASSERT_EQ(fileBrowser->size(), 4);
    typeInto(*window->fitsInInput, "big");
    EXPECT_EQ(labelOf(*window->fitsInInput), kFitsInRefusal);
    EXPECT_EQ(window->fitsInInput->labelcolor(), FL_RED);
    // Refused text drops the filter altogether. The limit of 20 typed before does not stay in
    // force, although it stays in the settings.
    EXPECT_EQ(fileBrowser->size(), 8);
    // The refused text is not what is remembered.
    EXPECT_EQ(settings.values["Browser/fitsIn"], "20");
    // The message is drawn where the input's label goes, within the input's width.
    fl_font(window->fitsInInput->labelfont(), window->fitsInInput->labelsize());
    // fl_width measures in the font set last, hence the call to fl_font just before it.
    EXPECT_LE(fl_width(kFitsInRefusal), window->fitsInInput->w());
    testing_support::saveScreenshot(*window->mainWindow, "fits-in-refused");

    // A valid size clears the refusal. The rod of 200 is the one file left out, which makes seven.
    typeInto(*window->fitsInInput, "190x190x190");
    EXPECT_EQ(labelOf(*window->fitsInInput), kFitsInLabel);
    EXPECT_NE(window->fitsInInput->labelcolor(), FL_RED);
    EXPECT_EQ(fileBrowser->size(), 7);
}

TEST_F(ViewChoices, EachSortOfTheViewMenuOrdersTheListAndIsRemembered) {
    struct Case {
        const char* item;
        const char* setting;
        Lines names;
    };
    // Size agrees with the longest side: 20 for the cubes, 40 for the brackets, 150 for the plate,
    // 200 for the rod. Equal values keep the library order, so with 12 triangles each the plate
    // (file 2) comes before the cubes (3, 5 and 8). Names ignore case, and the space in "cube
    // copy.stl" sorts before the dot in "cube.stl". The unmeasured file ends the three sorts by
    // facts but has its normal place in the other two.
    const Case cases[] = {
        {"&View/Sort Files By/Name",
         "name",
         {"bracket.obj", "bracket.obj", "cube copy.stl", "Cube final.obj", "cube.stl", "new.3mf",
          "plate.stl", "rod.stl"}},
        {"&View/Sort Files By/Size",
         "size",
         {"cube.stl", "cube copy.stl", "Cube final.obj", "bracket.obj", "bracket.obj", "plate.stl",
          "rod.stl", "new.3mf"}},
        {"&View/Sort Files By/Triangles",
         "triangles",
         {"plate.stl", "cube.stl", "cube copy.stl", "Cube final.obj", "rod.stl", "bracket.obj",
          "bracket.obj", "new.3mf"}},
        {"&View/Sort Files By/Volume",
         "volume",
         {"bracket.obj", "bracket.obj", "cube.stl", "cube copy.stl", "Cube final.obj", "rod.stl",
          "plate.stl", "new.3mf"}},
        {"&View/Sort Files By/Library Order",
         "library",
         {"rod.stl", "plate.stl", "cube.stl", "bracket.obj", "cube copy.stl", "new.3mf",
          "bracket.obj", "Cube final.obj"}},
    };
    // The cases run in the same window one after another, so the last one also shows that the
    // library order can be had back after four sorts.
    for (const Case& c : cases) {
        pick(c.item);
        EXPECT_EQ(linesOf(*fileBrowser), c.names) << c.item;
        EXPECT_EQ(settings.values["Browser/sortFiles"], c.setting);
        EXPECT_TRUE(window->menuBar->find_item(c.item)->value()) << c.item;
    }
    // A sort applies within a selected tag too.
    pick("&View/Sort Files By/Size");
    selectedTags = {"Printed"};
    // Setting selectedTags changes only the variable; this call rebuilds the file list from it.
    showFilesForSelectedTags();
    EXPECT_EQ(linesOf(*fileBrowser), (Lines{"cube copy.stl", "rod.stl", "new.3mf"}));
}

TEST_F(ViewChoices, TheSortAndTheFitsInSeeFactsWrittenSinceTheyLastArrangedTheList) {
    // No loader of the measuring may write its own facts for the file meanwhile.
    window->libraryWork->stopMeasuring();
    // This first sort reads the facts while file 6 has none, which gives the later picks something
    // outdated to hold on to.
    pick("&View/Sort Files By/Size");
    ASSERT_EQ(linesOf(*fileBrowser).back(), "new.3mf");
    // A batch of the measuring, through the program's own connection: the new file is smallest.
    ModelFactsRow row;
    row.fileUid = 6;
    row.measured = true;
    row.sizeX = 1;
    row.sizeY = 2;
    row.sizeZ = 3;
    row.triangles = 4;
    row.volume = 5;
    ASSERT_EQ(databaseCalls->writeModelFacts({row}), 1u);
    // Picking the order already in force has to arrange the list again with the new facts. The
    // file's longest side is now 3, below the cubes' 20.
    pick("&View/Sort Files By/Size");
    EXPECT_EQ(linesOf(*fileBrowser).front(), "new.3mf");
    // The new file's 1 x 2 x 3 fits a cube of 3, and as a measured file it would be dropped if it
    // did not.
    typeInto(*window->fitsInInput, "3");
    EXPECT_EQ(linesOf(*fileBrowser), Lines{"new.3mf"});
    // Another program's commit shrinks the rod.
    testing_support::writeModelFacts(library, {measured(1, 3, 3, 3, 1, 1, "rod")});
    // The size is the same as before in other words, typed to have the list arranged again. The
    // rod, now 3 x 3 x 3, fits exactly.
    typeInto(*window->fitsInInput, "3 x 3 x 3");
    EXPECT_EQ(linesOf(*fileBrowser), (Lines{"rod.stl", "new.3mf"}));
}

TEST_F(ViewChoices, FactsNoModelHasAreUnknownToTheSortsAndTheFitsIn) {
    window->libraryWork->stopMeasuring();
    // Another program wrote, for the file not measured yet, facts that no model has.
    testing_support::writeModelFacts(
        library, {measured(6, std::numeric_limits<double>::infinity(), 1, 1, -5, 1e308, "bad")});
    // Taken as a number, -5 would put the file first; at the end it counts as unknown.
    pick("&View/Sort Files By/Triangles");
    EXPECT_EQ(linesOf(*fileBrowser).back(), "new.3mf");
    pick("&View/Sort Files By/Volume");
    EXPECT_EQ(linesOf(*fileBrowser).back(), "new.3mf");
    // Its box unknown, it is kept after the fitting files as an unmeasured one is.
    typeInto(*window->fitsInInput, "25");
    // An infinite side read as a real size would be too big and drop the file. It stays in the
    // list because its size counts as unknown.
    EXPECT_EQ(linesOf(*fileBrowser),
              (Lines{"cube.stl", "cube copy.stl", "Cube final.obj", "new.3mf"}));
}

TEST_F(ViewChoices, TheViewMenuStandsBetweenFileAndAboutWithTheOrdersAsRadioItems) {
    Lines topLevel;
    const Fl_Menu_Item* menu = window->menuBar->menu();
    // next() steps over the contents of a submenu, so the loop sees the menu bar's own titles, and
    // the item without a label ends the array.
    for (const Fl_Menu_Item* item = menu; item->label() != nullptr; item = item->next()) {
        topLevel.push_back(item->label());
    }
    EXPECT_EQ(topLevel, (Lines{"&File", "&Edit", "&View", "&About"}));
    for (const char* order : {"Library Order", "Name", "Size", "Triangles", "Volume"}) {
        const std::string path = std::string("&View/Sort Files By/") + order;
        const Fl_Menu_Item* item = window->menuBar->find_item(path.c_str());
        ASSERT_NE(item, nullptr) << path;
        EXPECT_TRUE(item->radio()) << path;
        // The settings start out empty, so the library order is the one set in a fresh window.
        EXPECT_EQ(item->value() != 0, path == "&View/Sort Files By/Library Order") << path;
    }
    ASSERT_NE(window->menuBar->find_item("&View/Show Duplicates"), nullptr);
}

TEST_F(ViewChoices, TheNextWindowStartsWithTheRememberedSortAndSizes) {
    pick("&View/Sort Files By/Volume");
    typeInto(*window->fitsInInput, "45 x 45 x 45");
    const Lines shown = linesOf(*fileBrowser);
    // The old window is destroyed before the new one is built, because both are reached through
    // the same shared handles, such as fileBrowser.
    window.reset();
    window = testing_support::buildLibraryWindow();
    EXPECT_STREQ(window->fitsInInput->value(), "45 x 45 x 45");
    const Fl_Menu_Item* volume = window->menuBar->find_item("&View/Sort Files By/Volume");
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(volume->value());
    EXPECT_FALSE(window->menuBar->find_item("&View/Sort Files By/Library Order")->value());
    // The new window has its sort and size but no library yet, so the dialog needs a second
    // answer.
    dialogs.files.push_back(library.string());
    testing_support::CapturedStream output(std::cout);
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_EQ(linesOf(*fileBrowser), shown);
    // A cube of 45 leaves out the plate and the rod. By volume the brackets (900) come before the
    // cubes (8000), and the unmeasured file is last.
    EXPECT_EQ(shown, (Lines{"bracket.obj", "bracket.obj", "cube.stl", "cube copy.stl",
                            "Cube final.obj", "new.3mf"}));
}

TEST_F(ViewChoices, ShowDuplicatesGroupsTheCopiesAndTheirLinesWorkAsAnyOther) {
    // The brackets are 40 long and do not fit 25, yet they appear among the duplicates: this view
    // looks at the whole library and leaves the size aside.
    typeInto(*window->fitsInInput, "25");
    pick("&View/Show Duplicates");
    EXPECT_EQ(shownLocations(), (Lines{"/m/cube.stl", "/m/cube copy.stl", "/m/Cube final.obj",
                                       "/m/a/bracket.obj", "/m/b/bracket.obj"}));
    EXPECT_EQ(labelOf(*window->statusBar->countsField()), "2 groups of duplicates, 5 files");
    // Each group under its heading; the Folder column tells the copies apart.
    ASSERT_NE(fileBrowser->shownFiles(), nullptr);
    std::vector<std::string> folders;
    for (int line = 1; line <= fileBrowser->size(); ++line) {
        folders.push_back(fileBrowser->folderOfLine(line));
    }
    // Folders are given relative to the common top folder /m, whose own files show an empty text.
    EXPECT_EQ(folders, (Lines{"", "", "", "a", "b"}));
    int firstRow = 0;
    int rowHeight = 0;
    // A heading has no line of its own. It takes the upper part of its group's first line, so the
    // file's row starts below the line's top there and exactly at it on the other lines.
    fileBrowser->fileRowOfLine(1, firstRow, rowHeight);
    EXPECT_GT(firstRow, fileBrowser->lineTop(1)) << "a heading over the first group";
    int fourthRow = 0;
    fileBrowser->fileRowOfLine(4, fourthRow, rowHeight);
    EXPECT_GT(fourthRow, fileBrowser->lineTop(4)) << "a heading over the second group";
    int secondRow = 0;
    fileBrowser->fileRowOfLine(2, secondRow, rowHeight);
    EXPECT_EQ(secondRow, fileBrowser->lineTop(2)) << "no heading inside a group";
    // The heading is made from the number of copies and the facts of one of them, which will do
    // for the group because the copies measure the same.
    EXPECT_EQ(duplicatesHeading(3, fileFacts(3)),
              "3 copies \u00b7 20 \u00d7 20 \u00d7 20 mm \u00b7 12 triangles");
    EXPECT_EQ(duplicatesHeading(2, fileFacts(4)),
              "2 copies \u00b7 30 \u00d7 40 \u00d7 5 mm \u00b7 400 triangles");
    testing_support::drawNow(*window->mainWindow);
    testing_support::saveScreenshot(*window->mainWindow, "duplicates");

    // A right-click on the second bracket tags that file and no other.
    dialogs.menuChoices = {"Add Tags"};
    ASSERT_TRUE(testing_support::clickBrowserLine(*fileBrowser, 5, 3));
    ASSERT_EQ(dialogs.menus.size(), 1u);
    EXPECT_EQ(dialogs.menus[0], (Lines{"Open", "Open With Slicer", "Add Tags", "Remove Tags…",
                                       "Properties", "Remove from Library"}));
    Fl_Window* dialog = Fl::modal();
    ASSERT_NE(dialog, nullptr);
    ASSERT_STREQ(dialog->label(), "Add New Tag");
    testing_support::childOfType<Fl_Input>(*dialog)->value("copy");
    {
        testing_support::CapturedStream output(std::cout);
        testing_support::childOfType<Fl_Button>(*dialog, "Save")->do_callback();
    }
    // Asks for the location and not the name, since the first bracket has the same name and must
    // not carry the tag.
    EXPECT_EQ(testing_support::queryRows(library,
                                         "SELECT FileLocation FROM Files JOIN FileTagIntersection "
                                         "USING (FileUID) JOIN Tags USING (TagUID) WHERE "
                                         "TagName = 'copy'"),
              Lines{"/m/b/bracket.obj"});
    Fl::modal()->hide();

    // Chosen again, the list is as the inputs say once more.
    pick("&View/Show Duplicates");
    // The size of 25 was still in its input all along and applies again: three cubes and the
    // unmeasured file.
    EXPECT_EQ(linesOf(*fileBrowser),
              (Lines{"cube.stl", "cube copy.stl", "Cube final.obj", "new.3mf"}));
    // The right field counts the list again instead of the duplicates.
    EXPECT_EQ(labelOf(*window->statusBar->countsField()).rfind("4 of 8 files", 0), 0u);
}

TEST_F(ViewChoices, AHeaderClickSortsByItsColumnAndASecondClickReversesAsTheMenuShows) {
    clickHeader(FileColumn::Name);
    const Lines byName = {"bracket.obj", "bracket.obj", "cube copy.stl", "Cube final.obj",
                          "cube.stl",    "new.3mf",     "plate.stl",     "rod.stl"};
    EXPECT_EQ(linesOf(*fileBrowser), byName);
    EXPECT_TRUE(menuShows("Name"));
    EXPECT_FALSE(menuShows("Library Order"));
    EXPECT_EQ(settings.values["Browser/sortFiles"], "name");
    EXPECT_EQ(settings.values["Browser/sortReversed"], "0");

    clickHeader(FileColumn::Name);
    // With the names alone to compare, the reversed list is the exact mirror of the first one.
    EXPECT_EQ(linesOf(*fileBrowser), Lines(byName.rbegin(), byName.rend()));
    EXPECT_TRUE(fileBrowser->sorting.reversed);
    EXPECT_TRUE(menuShows("Name"));
    EXPECT_EQ(settings.values["Browser/sortReversed"], "1");

    // Largest first by a second click on Size; the unmeasured file stays last.
    clickHeader(FileColumn::Size);
    // The click before this one chose a new column and so began with the smallest first, although
    // the Name order had been reversed.
    clickHeader(FileColumn::Size);
    // Reversing turns the sizes round but not the ties: 200, 150, 40, 40, then the cubes at 20,
    // with a/ still before b/ and the cubes in library order.
    EXPECT_EQ(shownLocations(),
              (Lines{"/m/rod.stl", "/m/plate.stl", "/m/a/bracket.obj", "/m/b/bracket.obj",
                     "/m/cube.stl", "/m/cube copy.stl", "/m/Cube final.obj", "/m/new.3mf"}));
    EXPECT_TRUE(menuShows("Size"));
    EXPECT_FALSE(menuShows("Name"));

    // The Folder order: the top folder's files, then a/ and b/.
    clickHeader(FileColumn::Folder);
    // Within a folder the files go by name.
    EXPECT_EQ(shownLocations(),
              (Lines{"/m/cube copy.stl", "/m/Cube final.obj", "/m/cube.stl", "/m/new.3mf",
                     "/m/plate.stl", "/m/rod.stl", "/m/a/bracket.obj", "/m/b/bracket.obj"}));
    EXPECT_TRUE(menuShows("Folder"));

    // The menu's choice is smallest first again, and the next window starts as last chosen.
    clickHeader(FileColumn::Triangles);
    clickHeader(FileColumn::Triangles);
    ASSERT_TRUE(fileBrowser->sorting.reversed);
    const Lines largestFirst = linesOf(*fileBrowser);
    window.reset();
    window = testing_support::buildLibraryWindow();
    EXPECT_TRUE(menuShows("Triangles"));
    // The direction is remembered along with the column.
    EXPECT_TRUE(fileBrowser->sorting.reversed);
    dialogs.files.push_back(library.string());
    {
        testing_support::CapturedStream output(std::cout);
        selectDatabaseCallback(nullptr, nullptr);
    }
    EXPECT_EQ(linesOf(*fileBrowser), largestFirst);
    pick("&View/Sort Files By/Triangles");
    EXPECT_FALSE(fileBrowser->sorting.reversed);
    // A choice from the menu clears the reversal, so the plate with its 12 triangles leads again.
    EXPECT_EQ(linesOf(*fileBrowser).front(), "plate.stl");
}

TEST_F(ViewChoices, TheColumnWidthsTheUserDraggedAreRememberedForTheNextWindow) {
    const ColumnWidths before = fileBrowser->columnWidths();
    // The left edge of the Folder column is the border it shares with the Name column, and that
    // border is what gets dragged.
    const int edge = fileBrowser->columnX(FileColumn::Folder);
    const int y = fileBrowser->headerY() + fileBrowser->headerHeight() / 2;
    Fl_Window& mainWindow = *window->mainWindow;
    // FLTK handlers read the pointer, button and modifiers from these globals, so they have to be
    // set before each event is sent.
    Fl::e_x = edge;
    Fl::e_y = y;
    Fl::e_keysym = FL_Button + 1;
    Fl::e_state = FL_BUTTON1;
    Fl::handle(FL_PUSH, &mainWindow);
    Fl::e_x = edge - 12;
    Fl::handle(FL_DRAG, &mainWindow);
    // No button is held any more by the time of the release.
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, &mainWindow);
    const ColumnWidths dragged = fileBrowser->columnWidths();
    // The drag moves the border by 12 pixels: Name loses what Folder gains, and their sum stays
    // the same.
    EXPECT_EQ(dragged[0], before[0] - 12);
    EXPECT_EQ(dragged[1], before[1] + 12);
    EXPECT_EQ(settings.values["Browser/fileColumns"], columnWidthsSetting(dragged));
    window.reset();
    window = testing_support::buildLibraryWindow();
    testing_support::showAndWait(*window->mainWindow);
    EXPECT_EQ(fileBrowser->columnWidths(), dragged);
}

TEST_F(ViewChoices, ATagOrAFilterLeavesTheDuplicates) {
    struct Leave {
        const char* name;
        // A plain function pointer takes only lambdas that capture nothing, so these reach the
        // widgets through the shared handles; the fits-in input comes from fileBrowser and not
        // from the fixture's window.
        void (*leave)();
        size_t shown;
    };
    const Leave leaves[] = {
        {"tag",
         [] {
             selectedTags = {"Printed"};
             refreshSelectedTags(nullptr);
             // FLTK keeps the click count in a global, where 1 means a double click. The callback
             // reads the event state, so the count is set before the call and put back to 0 after
             // it; otherwise later clicks would count as double.
             Fl::e_clicks = 1;
             tagBrowser->select(1);
             tagBrowserCallback(tagBrowser.get(), nullptr);
             Fl::e_clicks = 0;
         },
         3},
        {"file filter", [] { typeInto(*fileFilterInput, "rod"); }, 1},
        {"fits in", [] { typeInto(*fileBrowser->fitsInInput, "1"); }, 1},
    };
    for (const Leave& leave : leaves) {
        // Each case starts from empty inputs. Setting value() runs no callback, so the list itself
        // changes only with the pick that follows.
        selectedTags.clear();
        fileFilterInput->value("");
        window->fitsInInput->value("");
        pick("&View/Show Duplicates");
        ASSERT_TRUE(fileBrowser->showsDuplicates) << leave.name;
        ASSERT_EQ(fileBrowser->size(), 5) << leave.name;
        leave.leave();
        EXPECT_FALSE(fileBrowser->showsDuplicates) << leave.name;
        EXPECT_EQ(fileBrowser->size(), static_cast<int>(leave.shown)) << leave.name;
        // rfind with position 0 can match only at the start, so this checks how the text begins
        // and leaves the rest of the counts open.
        EXPECT_EQ(labelOf(*window->statusBar->countsField())
                      .rfind(std::to_string(leave.shown) + " of 8 files", 0),
                  0u)
            << leave.name;
    }
}

TEST_F(ViewChoices, ALibraryWithoutDuplicatesSaysSoAndOneWithoutFactsShowsEveryFile) {
    // Forgets what was asked so far, so the last check speaks of this test's own steps.
    dialogs.asked.clear();
    // The FileUID differs for each file, so no two fingerprints are equal any more.
    testing_support::executeSql(library, "UPDATE ModelFacts SET Fingerprint = FileUID");
    pick("&View/Show Duplicates");
    EXPECT_EQ(fileBrowser->size(), 0);
    EXPECT_EQ(labelOf(*window->statusBar->countsField()), "No duplicates found");
    // The second pick turns the duplicates view off again, so the rest of the test works on the
    // normal list.
    pick("&View/Show Duplicates");

    testing_support::executeSql(library, "DROP TABLE ModelFacts");
    pick("&View/Sort Files By/Size");
    // With the table gone no file has a known size, so even a cube of 1 leaves all eight in the
    // list, and no message comes up.
    typeInto(*window->fitsInInput, "1");
    EXPECT_EQ(fileBrowser->size(), 8);
    EXPECT_EQ(dialogs.asked, Lines{});
}

// The input and its label, as the window holds them.
struct Box {
    int x, y, w, h;
};

bool overlap(const Box& a, const Box& b) {
    // The comparisons are strict, so boxes that merely touch do not overlap: with one from 0 to 10
    // and the next starting at 10, 10 < 10 is false.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The widget with the label the window draws above or below it, measured in its own font.
Box withOutsideLabel(const Fl_Widget& widget) {
    Box box{widget.x(), widget.y(), widget.w(), widget.h()};
    // A label drawn inside the widget, or none at all, adds nothing to its box.
    if (widget.label() == nullptr || (widget.align() & FL_ALIGN_INSIDE) != 0) {
        return box;
    }
    // A width of 0 going in tells FLTK to measure the text without wrapping it.
    int labelWidth = 0;
    int labelHeight = 0;
    widget.measure_label(labelWidth, labelHeight);
    // The label is centred, so a wide one sticks out on both sides: for a widget at 100 that is 50
    // wide, a label of 70 gives a box from 90 that is 70 wide.
    const int left = std::min(box.x, box.x + (box.w - labelWidth) / 2);
    box.w = std::max(box.w, labelWidth);
    box.x = left;
    if ((widget.align() & FL_ALIGN_TOP) != 0) {
        // A label on top moves the box's upper edge up and adds its height, so the lower edge
        // stays put; one at the bottom adds the height alone.
        box.y -= labelHeight;
        box.h += labelHeight;
    } else if ((widget.align() & FL_ALIGN_BOTTOM) != 0) {
        box.h += labelHeight;
    }
    return box;
}

// Below the File Filter at any height the window can have: one asked lower opens at the least.
TEST(FitsInPlace, BelowTheFileFilterOrWhereNothingElseLiesAtAnyHeight) {
    for (const int height : {730, 600, 565, 564, 530, 400}) {
        WindowSettings shape;
        shape.width = 1010;
        shape.height = height;
        // The window lives for one turn of the loop, so each height is laid out from scratch.
        MainWindow window(shape);
        const int windowHeight = window.mainWindow->h();
        EXPECT_EQ(windowHeight, std::max(height, kMinimumWindowHeight)) << height;
        EXPECT_EQ(window.fitsInInput->x(), fileFilterInput->x()) << height;
        EXPECT_GT(window.fitsInInput->y(), fileFilterInput->y() + fileFilterInput->h()) << height;
        EXPECT_LE(window.fitsInInput->y() + window.fitsInInput->h(), windowHeight) << height;
        // The label's room above the input, in both of its states.
        for (const char* text : {"big", ""}) {
            window.fitsInInput->value(text);
            // Setting the value by code runs no callback, so the handler is called by hand. It
            // puts the refusal in the label for "big" and the normal text for an empty input.
            fitsInChanged();
            int labelWidth = 0;
            int labelHeight = 0;
            window.fitsInInput->measure_label(labelWidth, labelHeight);
            EXPECT_LE(labelWidth, window.fitsInInput->w()) << height << text;
            const Box input = withOutsideLabel(*window.fitsInInput);
            EXPECT_GE(input.y, 0) << height << text;
            for (int i = 0; i < window.mainWindow->children(); ++i) {
                const Fl_Widget* child = window.mainWindow->child(i);
                // The input would overlap with itself, so it is passed over.
                if (child == window.fitsInInput.get()) {
                    continue;
                }
                EXPECT_FALSE(overlap(input, withOutsideLabel(*child)))
                    << height << text << ": " << labelOf(*child);
            }
        }
    }
}

}  // namespace
