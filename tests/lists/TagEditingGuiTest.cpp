/*
 * Edits tags through the real window and checks the result twice: in the lists on screen and by
 * SQL in the library. The helpers stand in for the user: they script the answer to a menu or
 * question first, then click, because both come up while the click or callback is still running.
 * Dialogs are found through Fl::modal(), so a test has to open one before calling the helper that
 * fills it in. Several tests end with an undo, or compare the links with an earlier snapshot, to
 * show that nothing else changed.
 */
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Return_Button.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryLock.h"
#include "support/LibraryWindow.h"
#include "support/TestSupport.h"
#include "widgets/WidgetHandles.h"

namespace {

using testing_support::CapturedStream;
using testing_support::childOfType;
using testing_support::clickBrowserLine;
using testing_support::linesOf;
using testing_support::queryRows;
using Lines = std::vector<std::string>;

bool holds(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Browser lines count from 1, which leaves 0 free to mean that the text is absent: a match at
// index 0 returns 1.
int lineOf(const Fl_Browser& browser, const std::string& text) {
    const Lines lines = linesOf(browser);
    const auto found = std::find(lines.begin(), lines.end(), text);
    return found == lines.end() ? 0 : static_cast<int>(found - lines.begin()) + 1;
}

// The real window over the fixture tree's library (Dragons with Wings, Mechanical with Gears,
// Vases), its menus answered by the test.
class TagEditingWindow : public testing_support::ImportedLibraryWindow {
protected:
    void TearDown() override {
        // Hiding one modal window can bring another to the front, so this repeats until none is
        // left to swallow the next test's events.
        while (Fl::modal() != nullptr) {
            Fl::modal()->hide();
        }
    }

    // Every link of the library as "file:tag", in order.
    Lines links() const {
        // The order is that of the joined text and not of the rows, so a snapshot taken before an
        // edit equals one taken after its undo even if the links were stored anew in another
        // order.
        return queryRows(library(),
                         "SELECT f.FileName || ':' || t.TagName FROM FileTagIntersection l JOIN "
                         "Files f USING (FileUID) JOIN Tags t USING (TagUID) ORDER BY 1",
                         {});
    }
    Lines tagsOf(const std::string& fileName) const {
        // The name is bound to the ? and not pasted into the SQL, so the apostrophe of "Bob's
        // vase.obj" needs no escaping.
        return queryRows(library(),
                         "SELECT t.TagName FROM FileTagIntersection l JOIN Files f USING "
                         "(FileUID) JOIN Tags t USING (TagUID) WHERE f.FileName = ? ORDER BY 1",
                         {fileName});
    }

    // Right-clicks the tag list's line `tag` and chooses `item` of its menu.
    void chooseFromTagMenu(const std::string& tag, const std::string& item) {
        const int line = lineOf(*tagBrowser, tag);
        // A failed ASSERT leaves this helper and not the test that called it, so the test goes on
        // and may report further failures that follow from this one.
        ASSERT_GT(line, 0) << tag;
        dialogs.menuChoices = {item};
        // Counting the menus before and after catches a click that opened none, which would
        // otherwise leave the scripted choice waiting for a later menu.
        const std::size_t menusBefore = dialogs.menus.size();
        // The chosen item may refill the list, so the clicked line is not checked.
        clickBrowserLine(*tagBrowser, line, 3);
        ASSERT_EQ(dialogs.menus.size(), menusBefore + 1);
    }

    // Types `name` into the Rename Tag window that must be shown and presses Rename.
    void renameTo(const std::string& name) {
        Fl_Window* dialog = Fl::modal();
        ASSERT_NE(dialog, nullptr);
        ASSERT_STREQ(dialog->label(), "Rename Tag");
        Fl_Input* input = childOfType<Fl_Input>(*dialog);
        ASSERT_NE(input, nullptr);
        input->value(name.c_str());
        Fl_Return_Button* rename = childOfType<Fl_Return_Button>(*dialog, "Rename");
        ASSERT_NE(rename, nullptr);
        CapturedStream errors(std::cerr);
        // Runs the button's handler at once, without an event, so the rename is over when this
        // returns.
        rename->do_callback();
    }

    // Looked up afresh on each call, since FLTK may move a menu's items when the menu is changed
    // and a kept pointer would then dangle.
    const Fl_Menu_Item* undoItem() const { return window->menuBar->find_item("&Edit/Undo"); }

    void undo() {
        const Fl_Menu_Item* item = undoItem();
        ASSERT_NE(item, nullptr);
        // picked() runs the item's callback even if the item is greyed out, so its state has to be
        // checked first.
        ASSERT_TRUE(item->active());
        CapturedStream errors(std::cerr);
        window->menuBar->picked(item);
    }

    void rightClickFile(const std::string& name, const std::string& item) {
        const int line = lineOf(*fileBrowser, name);
        ASSERT_GT(line, 0) << name;
        // The plain click makes this file the selection before the menu opens on it. The menu's
        // answer is queued between the two clicks, since the second one runs the menu.
        ASSERT_TRUE(clickBrowserLine(*fileBrowser, line));
        dialogs.menuChoices = {item};
        ASSERT_TRUE(clickBrowserLine(*fileBrowser, line, 3));
    }

    // Goes straight to the database calls and not through the Add Tags window. Tags are saved by
    // location, so each name is looked up first and must belong to exactly one file. A comma in
    // the text parts two tags, as in "keep, oops".
    void addTagsByHand(const std::string& text, const std::vector<std::string>& fileNames) {
        std::vector<std::string> locations;
        for (const std::string& name : fileNames) {
            const Lines found =
                queryRows(library(), "SELECT FileLocation FROM Files WHERE FileName = ?", {name});
            ASSERT_EQ(found.size(), 1u) << name;
            locations.push_back(found[0]);
        }
        CapturedStream output(std::cout);
        ASSERT_EQ(databaseCalls->saveFileTagsOfLocations(utf8ToWide(text), locations), 0);
    }

    // The check list of the Remove Tags window that must be shown.
    Fl_Check_Browser* removeTagsList() {
        Fl_Window* dialog = Fl::modal();
        // ASSERT macros work only in functions that return nothing, so a missing window is
        // reported by EXPECT and handed on as null; the caller asserts on the pointer before using
        // it.
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr) {
            return nullptr;
        }
        EXPECT_STREQ(dialog->label(), "Remove Tags");
        return childOfType<Fl_Check_Browser>(*dialog);
    }

    Lines offered(Fl_Check_Browser& list) const {
        Lines names;
        // Items of the check browser count from 1 up to and including nitems().
        for (int line = 1; line <= list.nitems(); ++line) {
            names.push_back(list.text(line));
        }
        return names;
    }

    void pressRemove() {
        Fl_Window* dialog = Fl::modal();
        ASSERT_NE(dialog, nullptr);
        Fl_Button* remove = childOfType<Fl_Button>(*dialog, "Remove");
        ASSERT_NE(remove, nullptr);
        CapturedStream errors(std::cerr);
        remove->do_callback();
    }

    // The text and colour of the Tag Remove Results window that must be shown.
    std::pair<std::string, Fl_Color> removeResult() {
        return testing_support::shownResult("Tag Remove Results");
    }
};

TEST_F(TagEditingWindow, RenamingASelectedFolderTagRenamesItInEveryListAndUndoBringsItBack) {
    EXPECT_FALSE(undoItem()->active());
    const Lines before = links();
    const int vases = lineOf(*tagBrowser, "Vases");
    ASSERT_GT(vases, 0);
    ASSERT_TRUE(clickBrowserLine(*tagBrowser, vases));
    // The second click on the line brings Vases into the selected tags, so the rename has to reach
    // that list as well as the list of all tags.
    clickBrowserLine(*tagBrowser, vases, 1, 0, 1);
    ASSERT_EQ(linesOf(*selectedTagsBrowser), Lines{"Vases"});

    chooseFromTagMenu("Vases", "Rename Tag\u2026");
    ASSERT_EQ(dialogs.menus.back(), (Lines{"Rename Tag\u2026", "Delete Tag\u2026", "Show Files"}));
    renameTo("Pottery");

    EXPECT_EQ(Fl::modal(), nullptr);
    EXPECT_TRUE(holds(linesOf(*tagBrowser), "Pottery"));
    EXPECT_FALSE(holds(linesOf(*tagBrowser), "Vases"));
    EXPECT_EQ(linesOf(*selectedTagsBrowser), Lines{"Pottery"});
    // The tag is still selected under its new name and still finds its one file.
    EXPECT_EQ(currentFiles->size(), 1u);
    EXPECT_TRUE(holds(tagsOf("Bob's vase.obj"), "Pottery"));
    // A rename also stores the old name as an alias of the new one. The undo has to take that row
    // away too, which is checked further down.
    EXPECT_EQ(queryRows(library(), "SELECT FromName || '>' || ToName FROM TagAliases", {}),
              Lines{"Vases>Pottery"});
    EXPECT_TRUE(undoItem()->active());

    undo();
    EXPECT_EQ(links(), before);
    EXPECT_TRUE(holds(linesOf(*tagBrowser), "Vases"));
    EXPECT_FALSE(holds(linesOf(*tagBrowser), "Pottery"));
    EXPECT_TRUE(queryRows(library(), "SELECT FromName FROM TagAliases", {}).empty());
    // One undo used up the whole rename: names, links and alias were a single step, and no other
    // step is left.
    EXPECT_FALSE(undoItem()->active());
    // The streamed part is evaluated only when the check fails, so front() isn't called on an
    // empty list.
    EXPECT_TRUE(dialogs.asked.empty()) << dialogs.asked.front();
}

TEST_F(TagEditingWindow, RenamingOntoAnExistingTagAsksAndMergesTheTwo) {
    chooseFromTagMenu("Wings", "Rename Tag\u2026");
    // The number is the button's place in "[Cancel|Merge|]", counted from 0. It has to be set
    // before renameTo, which raises the question while it runs.
    dialogs.choices = {1};
    renameTo("Dragons");
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0],
              "choice: \u201cDragons\u201d exists already. Merge \u201cWings\u201d into it? Every "
              "file that carries \u201cWings\u201d then carries \u201cDragons\u201d. "
              "[Cancel|Merge|]");
    EXPECT_FALSE(holds(linesOf(*tagBrowser), "Wings"));
    // wing.STL carried both: it carries Dragons once.
    const Lines wing = tagsOf("wing.STL");
    EXPECT_EQ(std::count(wing.begin(), wing.end(), "Dragons"), 1);
    EXPECT_FALSE(holds(wing, "Wings"));
}

TEST_F(TagEditingWindow, DeleteTagAsksWithTheCountAndTakesTheTagAway) {
    // No answer is scripted for the question here, and that counts as Cancel; the second attempt
    // below sets 1 for Delete.
    chooseFromTagMenu("Dragons", "Delete Tag\u2026");
    // Cancelled: nothing changes.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0],
              "choice: Delete the tag \u201cDragons\u201d? 2 files carry it; the files stay in the "
              "library. [Cancel|Delete|]");
    EXPECT_TRUE(holds(linesOf(*tagBrowser), "Dragons"));

    dialogs.choices = {1};
    chooseFromTagMenu("Dragons", "Delete Tag\u2026");
    EXPECT_FALSE(holds(linesOf(*tagBrowser), "Dragons"));
    EXPECT_FALSE(holds(tagsOf("red_dragon.stl"), "Dragons"));
    // The file list still holds the fixture's four files: the links went, the files did not.
    EXPECT_EQ(fileBrowser->size(), 4);
    EXPECT_TRUE(undoItem()->active());
}

TEST_F(TagEditingWindow, ShowFilesListsTheFilesOfTheTagAsSelectingItAlone) {
    chooseFromTagMenu("Dragons", "Show Files");
    EXPECT_EQ(selectedTags, Lines{"Dragons"});
    EXPECT_EQ(linesOf(*selectedTagsBrowser), Lines{"Dragons"});
    EXPECT_EQ(currentFiles->size(), 2u);
}

TEST_F(TagEditingWindow, RemoveTagsOffersOnlyTheHandMadeTagsAndTakesTheTickedOnesOff) {
    // The tags must be in the library before the menu item is chosen, because the window offers
    // what the file carries when it opens.
    addTagsByHand("keep, oops", {"red_dragon.stl"});
    rightClickFile("red_dragon.stl", "Remove Tags\u2026");
    Fl_Check_Browser* list = removeTagsList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(offered(*list), (Lines{"keep", "oops"}));
    list->checked(2, 1);
    pressRemove();
    EXPECT_EQ(removeResult(), std::make_pair(std::string("Tags removed successfully"), FL_GREEN));
    const Lines tags = tagsOf("red_dragon.stl");
    EXPECT_TRUE(holds(tags, "keep"));
    EXPECT_TRUE(holds(tags, "Dragons"));
    EXPECT_FALSE(holds(tags, "oops"));
    // No other file carried "oops", so the name leaves the tag list together with its last link.
    EXPECT_FALSE(holds(linesOf(*tagBrowser), "oops"));
    // The result window is modal and would take the key press, so it has to go before the shortcut
    // is tried.
    Fl::modal()->hide();

    // Ctrl+Z with the keyboard in the file list, back in the main window.
    Fl::focus(fileBrowser.get());
    testing_support::pressKey(*window->mainWindow, 'z', FL_CTRL);
    EXPECT_TRUE(holds(tagsOf("red_dragon.stl"), "oops"));
    EXPECT_TRUE(holds(linesOf(*tagBrowser), "oops"));
}

TEST_F(TagEditingWindow, RemoveTagsOnAFileWithoutHandMadeTagsSaysSo) {
    // gear.obj has its tags from its folder alone, so the menu item ends in an alert and no window
    // opens.
    rightClickFile("gear.obj", "Remove Tags\u2026");
    EXPECT_EQ(Fl::modal(), nullptr);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0],
              "alert: This file carries no tags added by hand; the tags of its folders follow the "
              "folders.");
}

TEST_F(TagEditingWindow, RemoveTagsOnALockedLibraryWaitsThenSaysItIsBusyAndRemovesNothing) {
    addTagsByHand("oops", {"red_dragon.stl", "wing.STL"});
    const int first = lineOf(*fileBrowser, "red_dragon.stl");
    const int second = lineOf(*fileBrowser, "wing.STL");
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, first));
    // Ctrl adds the second file to the selection. Both carry "oops", yet the window offers it
    // once.
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, second, 1, FL_CTRL));
    dialogs.menuChoices = {"Remove Tags\u2026"};
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, second, 3));
    Fl_Check_Browser* list = removeTagsList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(offered(*list), Lines{"oops"});
    list->checked(1, 1);
    const Lines before = links();
    // With the short wait, the removal gives up soon and the test does not sit through the normal
    // one.
    databaseCalls->setLockWait(testing_support::kShortLockWait);
    {
        // The lock spans the press and ends with the block, so the library can be read again for
        // the comparison with the snapshot.
        testing_support::LibraryLock lock(library());
        pressRemove();
    }
    databaseCalls->setLockWait(database::kLockWait);
    const auto result = removeResult();
    EXPECT_EQ(result.first, "The library is busy (another program is using it). Try again.");
    EXPECT_EQ(result.second, FL_RED);
    EXPECT_EQ(links(), before);
}

}  // namespace
