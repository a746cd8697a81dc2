/*
 * Tests which tags the tag list shows and how selected tags narrow the file list, using real
 * clicks and menu picks. The fixture writes a library of five files and ten tags, shows the window
 * and opens the library; settings live in memory, so a test can open a second window and find the
 * choices of the first. Double clicks select tags, right clicks change the match mode or exclude a
 * tag, and the results are read from the browsers, `currentFiles`, the status bar counts and the
 * saved settings.
 */
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/DatabaseSelection.h"
#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/LibraryLists.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "widgets/RememberedSettings.h"
#include "widgets/WidgetHandles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::clickBrowserLine;
using testing_support::linesOf;
using Names = std::vector<std::string>;

const std::string kDot = " \xC2\xB7 ";
const std::string kMinus = "\xE2\x88\x92";

// Remembered settings kept in memory for one test.
class SettingsInMemory {
public:
    // The installed functions capture `this`, so the object must stay at its address and outlive
    // their use; the destructor replaces them.
    SettingsInMemory() {
        SettingsStore store;
        // Section and key are joined, as in `Browser/matchTags`. A key without a value returns the
        // caller's fallback, which is how a test sees the defaults.
        store.read = [this](const std::string& section, const std::string& key,
                            const std::string& fallback) {
            const auto found = values.find(section + "/" + key);
            return found == values.end() ? fallback : found->second;
        };
        store.save = [this](const std::string& section, const std::string& key,
                            const std::string& value) {
            values[section + "/" + key] = value;
            return true;
        };
        installSettingsStore(std::move(store));
    }
    // An empty store takes over, so no function that points to this object's map stays installed.
    ~SettingsInMemory() { installSettingsStore({}); }

    std::map<std::string, std::string> values;
};

// Five files of three makers, all below "home"; the empty name is stored as the import stores
// it, linked to nothing. Tags are stored out of name order.
class TagChoices : public ::testing::Test {
protected:
    void SetUp() override {
        // `home` is linked to all five files, `Prusa Research` to 1, 3 and 5, `Fan Duct 31` to 1
        // and 2, and `Boats` to 4 and 5. Tag 10 is written as hex because its name contains the
        // byte FF, which is not valid UTF-8; it belongs to file 4.
        testing_support::executeSql(
            library,
            std::string(testing_support::kLibrarySchemaSql) +
                "INSERT INTO Files VALUES (1, 'duct_prusa.stl', '/home/m/duct_prusa.stl'), "
                "(2, 'duct_voron.stl', '/home/m/duct_voron.stl'), "
                "(3, 'extruder_prusa.stl', '/home/m/extruder_prusa.stl'), "
                "(4, 'benchy.stl', '/home/m/benchy.stl'), "
                "(5, 'benchy_prusa.stl', '/home/m/benchy_prusa.stl');"
                "INSERT INTO Tags VALUES (1, ''), (2, 'home'), (3, 'Prusa Research'), "
                "(4, 'Fan Duct 31'), (5, 'Voron'), (6, 'Extruder'), (7, 'Boats'), "
                "(8, 'Part 10'), (9, 'Part 2'), (10, CAST(X'626164FF746167' AS TEXT));"
                "INSERT INTO FileTagIntersection VALUES (1, 2), (2, 2), (3, 2), (4, 2), (5, 2), "
                "(1, 3), (3, 3), (5, 3), (1, 4), (2, 4), (2, 5), (3, 6), (4, 7), (5, 7), "
                "(4, 8), (5, 9), (4, 10);");
        openWindowWithLibrary();
    }

    void TearDown() override {
        // Hiding the topmost modal window brings up the next one, if there is one, so the loop
        // ends when none is left to block the following test.
        while (Fl::modal() != nullptr) {
            Fl::modal()->hide();
        }
    }

    // Called again within a test, this stands for a restart: the window is new, while the settings
    // and the library file remain.
    void openWindowWithLibrary() {
        // The widget handles are process-wide: the window before lets go of them first.
        window.reset();
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
        dialogs.files.push_back(library.string());
        testing_support::CapturedStream output(std::cout);
        selectDatabaseCallback(nullptr, nullptr);
    }

    Names shownFiles() const {
        Names names;
        for (const FileEntry& file : *currentFiles) {
            names.push_back(file.first);
        }
        // Each reading of the files also checks that the visible lines agree with `currentFiles`.
        EXPECT_EQ(linesOf(*fileBrowser), names);
        return names;
    }

    std::string counts() const {
        const char* label = window->statusBar->countsField()->label();
        return label != nullptr ? label : "";
    }

    // The tag is looked up by its shown text, and the index from 0 becomes a line from 1. A double
    // click arrives as two clicks, the second with 1 as its last argument.
    void doubleClickTag(const std::string& tag) {
        const Names lines = linesOf(*tagBrowser);
        const auto found = std::find(lines.begin(), lines.end(), tag);
        ASSERT_NE(found, lines.end()) << tag;
        const int line = static_cast<int>(found - lines.begin()) + 1;
        ASSERT_TRUE(clickBrowserLine(*tagBrowser, line));
        clickBrowserLine(*tagBrowser, line, 1, 0, 1);
    }

    // A right click on line `line` of "Selected Tags" answered with the menu item `choice`;
    // returns the items the menu offered.
    Names rightClickSelectedTag(int line, const std::string& choice) {
        // The answer has to be queued before the click, because the menu opens while the click is
        // handled.
        dialogs.menuChoices = {choice};
        clickBrowserLine(*selectedTagsBrowser, line, 3);
        EXPECT_FALSE(dialogs.menus.empty());
        return dialogs.menus.empty() ? Names{} : dialogs.menus.back();
    }

    Names rightClickBelowTheSelectedTags(const std::string& choice) {
        dialogs.menuChoices = {choice};
        // The point is 8 pixels above the bottom edge, which lies below the tags as long as they
        // do not fill the list.
        testing_support::clickAt(*window->mainWindow, selectedTagsBrowser->x() + 20,
                                 selectedTagsBrowser->y() + selectedTagsBrowser->h() - 8, 3);
        EXPECT_FALSE(dialogs.menus.empty());
        return dialogs.menus.empty() ? Names{} : dialogs.menus.back();
    }

    void pickMenuItem(const char* path) {
        const Fl_Menu_Item* item = window->menuBar->find_item(path);
        ASSERT_NE(item, nullptr) << path;
        window->menuBar->picked(item);
    }

    bool menuItemChecked(const char* path) {
        const Fl_Menu_Item* item = window->menuBar->find_item(path);
        return item != nullptr && item->value() != 0;
    }

    // Red pixels drawn in line `line` of "Selected Tags".
    int redPixelsInSelectedTagLine(int line) {
        testing_support::drawNow(*window->mainWindow);
        // `fl_height` measures the current font, so the browser's font is set first. The top of a
        // line is then the box's inset plus the height of the lines above it, which holds while
        // the list is not scrolled.
        fl_font(selectedTagsBrowser->textfont(), selectedTagsBrowser->textsize());
        const int lineHeight = fl_height();
        const int top = selectedTagsBrowser->y() + Fl::box_dy(selectedTagsBrowser->box()) +
                        (line - 1) * lineHeight;
        const testing_support::WindowPixels pixels(*window->mainWindow);
        int red = 0;
        // One pixel is left out above and below, so that ink of the neighbouring lines is not
        // counted.
        for (int y = top + 1; y < top + lineHeight - 1; ++y) {
            for (int x = selectedTagsBrowser->x() + 3;
                 x < selectedTagsBrowser->x() + selectedTagsBrowser->w() - 20; ++x) {
                const testing_support::Pixel pixel = pixels.at(x, y);
                red += pixel.red > 150 && pixel.green < 90 && pixel.blue < 90 ? 1 : 0;
            }
        }
        return red;
    }

    // Members are destroyed from the last to the first: the window goes while the settings,
    // dialogs and folder still exist.
    testing_support::TemporaryFolder folder;
    const fs::path library = folder / "library.db";
    SettingsInMemory settings;
    testing_support::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// A name's stored bytes decide its place: "bad\xFF" sorts before "Boats".
const Names kSortedTagsWorthShowing = {"bad\xEF\xBF\xBDtag", "Boats",  "Extruder",
                                       "Fan Duct 31",        "Part 2", "Part 10",
                                       "Prusa Research",     "Voron"};

TEST_F(TagChoices, TagListLeavesOutTheEmptyNameAndTagsOnEveryFileAndSortsByName) {
    EXPECT_TRUE(menuItemChecked("&View/Hide Tags on Every File"));
    EXPECT_TRUE(menuItemChecked("&View/Sort Tags by Name"));
    // Eight of the ten stored tags remain. Numbers inside names sort by value, so `Part 2` comes
    // before `Part 10`.
    EXPECT_EQ(linesOf(*tagBrowser), kSortedTagsWorthShowing);
    // Both stay stored.
    EXPECT_EQ(testing_support::queryRows(library,
                                         "SELECT COUNT(*) FROM Tags WHERE TagName IN "
                                         "('', 'home')"),
              Names{"2"});

    // `home` comes back in its sorted place, but the empty name stays out whatever this choice
    // says.
    pickMenuItem("&View/Hide Tags on Every File");
    EXPECT_FALSE(menuItemChecked("&View/Hide Tags on Every File"));
    EXPECT_EQ(settings.values["Browser/hideTagsOnEveryFile"], "false");
    EXPECT_EQ(linesOf(*tagBrowser),
              (Names{"bad\xEF\xBF\xBDtag", "Boats", "Extruder", "Fan Duct 31", "home", "Part 2",
                     "Part 10", "Prusa Research", "Voron"}));

    // Without sorting the tags follow their ids, so `Part 10` now stands before `Part 2`.
    pickMenuItem("&View/Sort Tags by Name");
    EXPECT_EQ(settings.values["Browser/sortTagsByName"], "false");
    EXPECT_EQ(linesOf(*tagBrowser),
              (Names{"home", "Prusa Research", "Fan Duct 31", "Voron", "Extruder", "Boats",
                     "Part 10", "Part 2", "bad\xEF\xBF\xBDtag"}));

    // The next start reads both choices back.
    openWindowWithLibrary();
    EXPECT_FALSE(menuItemChecked("&View/Hide Tags on Every File"));
    EXPECT_FALSE(menuItemChecked("&View/Sort Tags by Name"));
    EXPECT_EQ(linesOf(*tagBrowser).front(), "home");
}

TEST_F(TagChoices, SelectedTagsMatchAnyByDefaultAsTheFilesOfAnySelectedTag) {
    EXPECT_EQ(counts(), "5 of 5 files" + kDot + "8 tags" + kDot + "Match Any");
    doubleClickTag("Prusa Research");
    doubleClickTag("Fan Duct 31");
    ASSERT_EQ(selectedTags, (Names{"Prusa Research", "Fan Duct 31"}));
    // Files 1, 3 and 5 joined with 1 and 2 give 1, 2, 3 and 5; file 1 has both tags but is listed
    // once.
    EXPECT_EQ(shownFiles(), (Names{"duct_prusa.stl", "duct_voron.stl", "extruder_prusa.stl",
                                   "benchy_prusa.stl"}));
    EXPECT_EQ(*currentFiles, databaseCalls->getFilesByTags(selectedTags));
    EXPECT_EQ(counts(), "4 of 5 files" + kDot + "8 tags" + kDot + "Match Any");
}

TEST_F(TagChoices, TheSelectedTagsMenuSwitchesToMatchAllExcludesAndRemoves) {
    doubleClickTag("Prusa Research");
    doubleClickTag("Fan Duct 31");

    EXPECT_EQ(rightClickSelectedTag(1, "Match All"),
              (Names{"Match Any", "Match All", "Exclude", "Remove"}));
    EXPECT_EQ(selectedTagsBrowser->tagMatch, TagMatch::All);
    EXPECT_EQ(settings.values["Browser/matchTags"], "all");
    // Of files 1, 3 and 5 and files 1 and 2, just file 1 is in both.
    EXPECT_EQ(shownFiles(), Names{"duct_prusa.stl"});
    EXPECT_EQ(counts(), "1 of 5 files" + kDot + "8 tags" + kDot + "Match All");

    // Off the tags the menu offers the modes only.
    EXPECT_EQ(rightClickBelowTheSelectedTags(""), (Names{"Match Any", "Match All"}));

    rightClickSelectedTag(2, "Exclude");
    EXPECT_EQ(selectedTagsBrowser->excludedTags, Names{"Fan Duct 31"});
    // The excluded tag takes files 1 and 2 away from 1, 3 and 5, which leaves 3 and 5.
    EXPECT_EQ(shownFiles(), (Names{"extruder_prusa.stl", "benchy_prusa.stl"}));
    const std::string excludedLine = linesOf(*selectedTagsBrowser).at(1);
    const std::string shownName = kMinus + "Fan Duct 31";
    ASSERT_GE(excludedLine.size(), shownName.size());
    // The end of the line is compared, so whatever the line holds ahead of the minus sign does not
    // matter here.
    EXPECT_EQ(excludedLine.substr(excludedLine.size() - shownName.size()), shownName);
    // A selected line may be drawn in other colours, so the selection is lifted before red pixels
    // are counted.
    selectedTagsBrowser->deselect();
    EXPECT_GT(redPixelsInSelectedTagLine(2), 20);
    EXPECT_EQ(redPixelsInSelectedTagLine(1), 0);

    // Excluding it again takes it back in.
    rightClickSelectedTag(2, "Exclude");
    EXPECT_TRUE(selectedTagsBrowser->excludedTags.empty());
    EXPECT_EQ(shownFiles(), Names{"duct_prusa.stl"});
    // Excluded once more, so that the removal below has an exclusion to clear as well as a
    // selected tag.
    rightClickSelectedTag(2, "Exclude");

    rightClickSelectedTag(2, "Remove");
    EXPECT_EQ(selectedTags, Names{"Prusa Research"});
    EXPECT_TRUE(selectedTagsBrowser->excludedTags.empty());
    EXPECT_EQ(linesOf(*selectedTagsBrowser), Names{"Prusa Research"});
    EXPECT_EQ(shownFiles(), (Names{"duct_prusa.stl", "extruder_prusa.stl", "benchy_prusa.stl"}));

    rightClickSelectedTag(1, "Match Any");
    EXPECT_EQ(settings.values["Browser/matchTags"], "any");
    EXPECT_EQ(counts(), "3 of 5 files" + kDot + "8 tags" + kDot + "Match Any");
}

TEST_F(TagChoices, ExcludingAndRemovingWorkOnTheStoredNameNotTheShownText) {
    doubleClickTag("bad\xEF\xBF\xBDtag");
    // The list shows the replacement character where the stored name has the byte FF. Selecting,
    // excluding and finding files must use the stored form, as the shown text matches no tag in
    // the database.
    ASSERT_EQ(selectedTags, Names{"bad\xFFtag"});
    EXPECT_EQ(shownFiles(), Names{"benchy.stl"});
    rightClickSelectedTag(1, "Exclude");
    EXPECT_EQ(selectedTagsBrowser->excludedTags, Names{"bad\xFFtag"});
    // An excluded tag alone narrows the whole library.
    EXPECT_EQ(shownFiles(), (Names{"duct_prusa.stl", "duct_voron.stl", "extruder_prusa.stl",
                                   "benchy_prusa.stl"}));
    rightClickSelectedTag(1, "Remove");
    EXPECT_TRUE(selectedTags.empty());
    EXPECT_EQ(shownFiles().size(), 5u);
}

TEST_F(TagChoices, ARememberedMatchAllIsTheModeOfTheNextStart) {
    // The mode is read when a window is built, so the setting is changed first and the window
    // opened again. `Prusa Research` and `Boats` then share just file 5.
    settings.values["Browser/matchTags"] = "all";
    openWindowWithLibrary();
    EXPECT_EQ(selectedTagsBrowser->tagMatch, TagMatch::All);
    doubleClickTag("Prusa Research");
    doubleClickTag("Boats");
    EXPECT_EQ(shownFiles(), Names{"benchy_prusa.stl"});
    EXPECT_EQ(counts(), "1 of 5 files" + kDot + "8 tags" + kDot + "Match All");
}

TEST_F(TagChoices, CountsFollowTheFileFilterAndTheTagFilter) {
    testing_support::typeInto(*fileFilterInput, "benchy");
    // The two filters count separately: `benchy` leaves files 4 and 5 and all eight tags, and
    // `part` then cuts the tags to two without changing the files.
    EXPECT_EQ(counts(), "2 of 5 files" + kDot + "8 tags" + kDot + "Match Any");
    testing_support::typeInto(*tagFilterInput, "part");
    EXPECT_EQ(linesOf(*tagBrowser), (Names{"Part 2", "Part 10"}));
    EXPECT_EQ(counts(), "2 of 5 files" + kDot + "2 tags" + kDot + "Match Any");
}

}  // namespace

TEST_F(TagChoices, TagsForFileLeaveOutTagsOnEveryFileWhileTheTagListDoes) {
    const auto fileTagsShown = [] {
        // The buffer returns a copy that the caller must free, so the text goes into a string
        // before the release.
        char* text = fileTagsDisplay->buffer()->text();
        const std::string shown = text;
        std::free(text);
        return shown;
    };
    dialogs.asked.clear();
    // duct_prusa.stl carries home (on every file), Prusa Research and Fan Duct 31.
    ASSERT_EQ(linesOf(*fileBrowser).front(), "duct_prusa.stl");
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 1));
    EXPECT_EQ(fileTagsShown(), "Prusa Research, \nFan Duct 31, ");

    pickMenuItem("&View/Hide Tags on Every File");
    // The display follows the menu choice at once, without another click on the file.
    EXPECT_EQ(fileTagsShown(), "home, Prusa Research, \nFan Duct 31, ");

    pickMenuItem("&View/Hide Tags on Every File");
    EXPECT_EQ(fileTagsShown(), "Prusa Research, \nFan Duct 31, ");
    // Neither the click nor the menu picks may have opened a dialog since `asked` was cleared
    // above.
    EXPECT_EQ(dialogs.asked, Names{});
}
