/*
 * Checks removing, renaming, merging, deleting and undoing tags on a library of three files, whose
 * folder names are tags beside the ones typed by hand. The fixture makes the files, the tests
 * change tags through DatabaseCalls, and rows read back by SQL show the result. Renaming a folder
 * tag also writes an alias, which later imports follow. Most tests that expect a refusal compare
 * snapshots of the tables from before and after. An undo holds for the latest tag change and must
 * be asked for before an import or another library ends it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "database/DatabaseTestSupport.h"
#include "support/LibraryFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using database_testing::Console;
using database_testing::LibraryTest;
using database_testing::Refusal;
using testing_support::Rows;
using Names = std::vector<std::string>;

// The folders decide the tags: a.stl gets m and A, b.stl gets m and B, and c.stl gets m, A and
// Sub.
const std::string kA = "/m/A/a.stl";
const std::string kB = "/m/B/b.stl";
const std::string kC = "/m/A/Sub/c.stl";

class TagEditing : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        import({u"/m/A/a.stl", u"/m/B/b.stl", u"/m/A/Sub/c.stl"});
    }

    // This runs after every test of the fixture, since an unfinalized statement would keep SQLite
    // from closing the connection.
    void TearDown() override { EXPECT_EQ(database_testing::liveStatements(calls), 0); }

    // The text holds names separated by commas, as in "x, A". A failed ASSERT leaves just this
    // helper, so the calling test goes on after it.
    void save(const std::string& text, const std::vector<std::string>& locations) {
        Console quiet;
        ASSERT_EQ(calls.saveFileTagsOfLocations(utf8ToWide(text), locations), 0)
            << calls.lastFailure();
    }

    // Each file's tags as "file:tag", in file and tag name order.
    Rows links() const {
        return query(
            "SELECT f.FileName || ':' || t.TagName FROM FileTagIntersection l JOIN Files f USING "
            "(FileUID) JOIN Tags t USING (TagUID) ORDER BY f.FileName, t.TagName");
    }
    // The name goes into the SQL as it is, so it must hold no quote. Names sort by bytes, capitals
    // first, which is why "Sub" comes before "m" in the expected rows.
    Rows linksOf(const std::string& fileName) const {
        return query(
            "SELECT t.TagName FROM FileTagIntersection l JOIN Files f USING (FileUID) JOIN Tags t "
            "USING (TagUID) WHERE f.FileName = '" +
            fileName + "' ORDER BY t.TagName");
    }
    // Gives the TagUID and not the name, so a test can tell a tag that was kept from one deleted
    // and made anew.
    Rows tagsNamed(const std::string& name) const {
        return query("SELECT TagUID FROM Tags WHERE TagName = '" + name + "'");
    }
    Rows aliases() const {
        return query("SELECT FromName, ToName FROM TagAliases ORDER BY FromName");
    }
    // Every row of the tables a tag change may write, in a fixed order.
    Rows everything() const {
        // Sorting makes two snapshots comparable whatever order the rows are stored in. The ids
        // are included, so a row written back under a new id counts as a difference.
        return query(
            "SELECT 'F', FileUID, FileName, FileLocation FROM Files UNION ALL SELECT 'T', TagUID, "
            "TagName, NULL FROM Tags UNION ALL SELECT 'L', FileUID, TagUID, NULL FROM "
            "FileTagIntersection UNION ALL SELECT 'A', FromName, ToName, NULL FROM TagAliases "
            "ORDER BY 1, 2, 3");
    }
    void importMore(const std::vector<WideString>& paths) { import(paths); }
};

// Whether a tag is hand-made is decided for each file by its own folders, not once for the tag.
TEST_F(TagEditing, HandMadeTagsOfFilesLeaveOutTheNamesOfTheirFolders) {
    // "A" typed on b.stl is hand-made there; on a.stl it is a folder's name.
    save("x, A", {kA, kB});
    EXPECT_EQ(calls.handMadeTagsOf({kA}), (Names{"x"}));
    EXPECT_EQ(calls.handMadeTagsOf({kB}), (Names{"A", "x"}));
    // For several files the result joins their hand-made tags without repeats: A counts because of
    // b.stl, although it is a folder of the other two.
    EXPECT_EQ(calls.handMadeTagsOf({kA, kB, kC}), (Names{"A", "x"}));
    EXPECT_EQ(calls.handMadeTagsOf({kC}), Names{});
}

TEST_F(TagEditing, RemoveTagsTakesOnlyHandMadeOnesAndNeverAFolderTag) {
    save("x, A, B", {kA, kB});
    Console quiet;
    // The four names are asked for on both files, but the links that go are x on both, B on a.stl
    // and A on b.stl.
    ASSERT_EQ(calls.removeHandMadeTags({"A", "B", "m", "x"}, {kA, kB}), 0) << calls.lastFailure();
    // a.stl keeps its folder A, b.stl its folder B and both "m"; every hand-made link went.
    EXPECT_EQ(linksOf("a.stl"), (Rows{{"A"}, {"m"}}));
    EXPECT_EQ(linksOf("b.stl"), (Rows{{"B"}, {"m"}}));
    EXPECT_EQ(linksOf("c.stl"), (Rows{{"A"}, {"Sub"}, {"m"}}));
    // A hand-made tag on no file any more leaves the library; folder tags stay.
    EXPECT_EQ(tagsNamed("x"), Rows{});
    EXPECT_EQ(tagsNamed("A").size(), 1u);
}

TEST_F(TagEditing, RemoveTagsForAFileGoneFromTheLibraryRemovesNothing) {
    save("x", {kA, kB});
    const Rows before = everything();
    Console quiet;
    // One missing file refuses the whole request, so x also stays on a.stl, which is still there.
    EXPECT_EQ(calls.removeHandMadeTags({"x"}, {kA, "/m/gone.stl"}), 1);
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
    EXPECT_EQ(calls.lastFailure(), "1 of 2 files are no longer in the library");
    EXPECT_EQ(everything(), before);
}

TEST_F(TagEditing, RenameKeepsTheTagAndItsLinksUnderTheNewName) {
    save("pritner", {kA, kB});
    // The id is read before the rename so that the comparison below can show that the same row now
    // has the new name.
    const Rows id = tagsNamed("pritner");
    Console quiet;
    ASSERT_EQ(calls.renameTag("pritner", "printer"), 0) << calls.lastFailure();
    EXPECT_EQ(tagsNamed("printer"), id);
    EXPECT_EQ(tagsNamed("pritner"), Rows{});
    EXPECT_EQ(linksOf("a.stl"), (Rows{{"A"}, {"m"}, {"printer"}}));
    EXPECT_EQ(linksOf("b.stl"), (Rows{{"B"}, {"m"}, {"printer"}}));
    // A hand-made tag names no folder: no alias.
    EXPECT_EQ(aliases(), Rows{});
}

// Here a.stl carries both y and z while b.stl carries y alone, so the merge has to drop one link
// and move the other.
TEST_F(TagEditing, RenameOntoAnExistingTagMergesWithoutDuplicateLinks) {
    save("y", {kA, kB});
    save("z", {kA});
    const Rows target = tagsNamed("z");
    Console quiet;
    ASSERT_EQ(calls.renameTag("y", "z"), 0) << calls.lastFailure();
    EXPECT_EQ(tagsNamed("y"), Rows{});
    // The tag that was already there survives with its id, and the renamed one is removed.
    EXPECT_EQ(tagsNamed("z"), target);
    EXPECT_EQ(linksOf("a.stl"), (Rows{{"A"}, {"m"}, {"z"}}));
    EXPECT_EQ(linksOf("b.stl"), (Rows{{"B"}, {"m"}, {"z"}}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM (SELECT FileUID, TagUID FROM FileTagIntersection "
                    "GROUP BY FileUID, TagUID HAVING COUNT(*) > 1)"),
              (Rows{{"0"}}));
    EXPECT_EQ(calls.filesCarryingTag("z"), 2u);
}

TEST_F(TagEditing, DeleteRemovesTheTagAndEveryLinkOfIt) {
    save("x", {kA, kB, kC});
    EXPECT_EQ(calls.filesCarryingTag("x"), 3u);
    // This count comes from folders alone: a.stl and c.stl both lie below A.
    EXPECT_EQ(calls.filesCarryingTag("A"), 2u);
    Console quiet;
    ASSERT_EQ(calls.deleteTag("x"), 0) << calls.lastFailure();
    EXPECT_EQ(tagsNamed("x"), Rows{});
    // Looks for links whose tag is gone, which linksOf would miss because its join leaves them
    // out.
    EXPECT_EQ(query("SELECT COUNT(*) FROM FileTagIntersection WHERE TagUID NOT IN (SELECT TagUID "
                    "FROM Tags)"),
              (Rows{{"0"}}));
    EXPECT_EQ(calls.filesCarryingTag("x"), 0u);
    EXPECT_EQ(linksOf("c.stl"), (Rows{{"A"}, {"Sub"}, {"m"}}));
    // Deleting a name the library doesn't have is a failure, not a silent success.
    EXPECT_EQ(calls.deleteTag("x"), 1);
}

TEST_F(TagEditing, ARenamedFolderTagIsAnAliasTheNextImportLinksThrough) {
    Console quiet;
    ASSERT_EQ(calls.renameTag("A", "Alpha"), 0) << calls.lastFailure();
    EXPECT_EQ(aliases(), (Rows{{"A", "Alpha"}}));
    importMore({u"/m/A/d.stl"});
    // The file lies in folder A, but the alias leads to Alpha, so no tag A is made again.
    EXPECT_EQ(linksOf("d.stl"), (Rows{{"Alpha"}, {"m"}}));
    EXPECT_EQ(tagsNamed("A"), Rows{});
    // The renamed tag is still a folder tag of the files below A.
    EXPECT_EQ(calls.handMadeTagsOf({kA, "/m/A/d.stl"}), Names{});
}

TEST_F(TagEditing, ChainsOfRenamesEndAtTheLastNameAndNeverLoop) {
    Console quiet;
    ASSERT_EQ(calls.renameTag("A", "Alpha"), 0);
    ASSERT_EQ(calls.renameTag("Alpha", "Beta"), 0);
    // The second rename also turns the earlier alias, so A leads straight to Beta and not by way
    // of Alpha.
    EXPECT_EQ(aliases(), (Rows{{"A", "Beta"}, {"Alpha", "Beta"}}));
    // The folder Alpha is new to the library, yet its name is an old tag name with an alias, so
    // e.stl gets Beta too.
    importMore({u"/m/A/d.stl", u"/m/Alpha/e.stl"});
    EXPECT_EQ(linksOf("d.stl"), (Rows{{"Beta"}, {"m"}}));
    EXPECT_EQ(linksOf("e.stl"), (Rows{{"Beta"}, {"m"}}));
    // Back to the first name: A is a tag again, and nothing leads away from it.
    ASSERT_EQ(calls.renameTag("Beta", "A"), 0);
    // The alias that led away from A is dropped, since with Beta leading to A it would close a
    // loop.
    EXPECT_EQ(aliases(), (Rows{{"Alpha", "A"}, {"Beta", "A"}}));
    importMore({u"/m/A/f.stl", u"/m/Beta/g.stl"});
    EXPECT_EQ(linksOf("f.stl"), (Rows{{"A"}, {"m"}}));
    EXPECT_EQ(linksOf("g.stl"), (Rows{{"A"}, {"m"}}));
}

// Renaming B merges it into the Parts made from A, and both aliases stay.
TEST_F(TagEditing, TwoFoldersRenamedToOneNameGiveTheNextImportOneTagOfIt) {
    Console quiet;
    ASSERT_EQ(calls.renameTag("A", "Parts"), 0);
    ASSERT_EQ(calls.renameTag("B", "Parts"), 0);
    EXPECT_EQ(aliases(), (Rows{{"A", "Parts"}, {"B", "Parts"}}));
    // Deleting the tag leaves the aliases, so the import has to make Parts anew for two folders at
    // once and must do it a single time.
    ASSERT_EQ(calls.deleteTag("Parts"), 0);
    importMore({u"/m/A/d.stl", u"/m/B/e.stl"});
    EXPECT_EQ(tagsNamed("Parts").size(), 1u);
    EXPECT_EQ(linksOf("d.stl"), (Rows{{"Parts"}, {"m"}}));
    EXPECT_EQ(linksOf("e.stl"), (Rows{{"Parts"}, {"m"}}));
}

// An alias map made by hand can hold a loop, so the lookup has to end without relying on the
// renames to prevent one.
TEST(TagAliasResolution, FollowsAChainAndStopsWhereItLoops) {
    const database::TagAliases chain{{"a", "b"}, {"b", "c"}};
    EXPECT_EQ(database::resolvedTagName(chain, "a"), "c");
    EXPECT_EQ(database::resolvedTagName(chain, "c"), "c");
    const database::TagAliases loop{{"a", "b"}, {"b", "a"}};
    // From a the lookup goes to b, whose target a was already seen, so it stops at b. Starting
    // from b it ends at a in the same way.
    EXPECT_EQ(database::resolvedTagName(loop, "a"), "b");
    EXPECT_EQ(database::resolvedTagName(loop, "b"), "a");
    EXPECT_EQ(database::resolvedTagName({}, "a"), "a");
}

TEST_F(TagEditing, AFailedWriteOfARenameLeavesTheLibraryAsItWas) {
    // By the time the alias is refused the tag has its new name, so an equal snapshot shows that
    // the earlier write was rolled back.
    const Rows before = everything();
    Console quiet;
    {
        // The alias is the rename's last write.
        Refusal refusal(calls.db, SQLITE_INSERT, "TagAliases");
        EXPECT_EQ(calls.renameTag("A", "Alpha"), 1);
    }
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
    EXPECT_EQ(everything(), before);
    // A change that was rolled back must not be offered for undo.
    EXPECT_FALSE(calls.canUndoTagChange());
}

// Each kind of tag change, made on a library with hand-made tags on several files.
struct UndoCase {
    std::string name;
    std::function<int(DatabaseCalls&)> change;
    // A change made before, which the undo leaves as it is.
    std::function<int(DatabaseCalls&)> earlier = [](DatabaseCalls&) { return 0; };
};

class UndoTagChange : public TagEditing, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(UndoTagChange, WritesBackEveryRowExactlyAndOnlyOnce) {
    // The two saves put x and y on a.stl and b.stl, and z on a.stl and c.stl. Merging y into z
    // thus meets one file with both tags and one with y alone.
    save("x, y", {kA, kB});
    save("z", {kA, kC});
    Console quiet;
    ASSERT_EQ(GetParam().earlier(calls), 0) << calls.lastFailure();
    // The change before is undone no more once this one is made.
    const Rows before = everything();
    ASSERT_EQ(GetParam().change(calls), 0) << calls.lastFailure();
    // Without this check a change that did nothing would pass the comparison after the undo.
    ASSERT_NE(everything(), before);
    ASSERT_TRUE(calls.canUndoTagChange());
    ASSERT_EQ(calls.undoTagChange(), 0) << calls.lastFailure();
    EXPECT_EQ(everything(), before);
    EXPECT_FALSE(calls.canUndoTagChange());
    // The undo is used up by the first call. The second one reports failure and must leave the
    // rows alone.
    EXPECT_EQ(calls.undoTagChange(), 1);
    EXPECT_EQ(everything(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UndoTagChange,
    ::testing::Values(
        UndoCase{"RemoveTags",
                 [](DatabaseCalls& c) {
                     // These names cover every link of x and z, so both tags leave the library and
                     // the undo has to bring back their rows with the old ids.
                     return c.removeHandMadeTags({"x", "z"}, {kA, kB, kC});
                 }},
        UndoCase{"Rename", [](DatabaseCalls& c) { return c.renameTag("x", "printer"); }},
        UndoCase{"Merge", [](DatabaseCalls& c) { return c.renameTag("y", "z"); }},
        UndoCase{"MergeOfAFolderTag", [](DatabaseCalls& c) { return c.renameTag("B", "A"); }},
        UndoCase{"RenameOfARenamedFolderTag",
                 [](DatabaseCalls& c) { return c.renameTag("Alpha", "Beta"); },
                 [](DatabaseCalls& c) { return c.renameTag("A", "Alpha"); }},
        UndoCase{"Delete", [](DatabaseCalls& c) { return c.deleteTag("A"); }},
        UndoCase{"Save",
                 [](DatabaseCalls& c) {
                     // x is already on a.stl and b.stl, so the save adds it to c.stl alone. The
                     // undo must take back that one link and keep the older two.
                     return c.saveFileTagsOfLocations(u"x, new", {kA, kB, kC});
                 }}),
    testing_support::CaseName());

// An alias left behind would send the next file from folder A to a tag name that the undo has
// removed.
TEST_F(TagEditing, UndoOfARenamedFolderTagForgetsItsAliasForTheNextImport) {
    Console quiet;
    ASSERT_EQ(calls.renameTag("A", "Alpha"), 0);
    ASSERT_EQ(calls.undoTagChange(), 0);
    EXPECT_EQ(aliases(), Rows{});
    importMore({u"/m/A/d.stl"});
    EXPECT_EQ(linksOf("d.stl"), (Rows{{"A"}, {"m"}}));
}

TEST_F(TagEditing, AnImportOrAnotherLibraryEndsTheUndo) {
    save("x", {kA});
    EXPECT_TRUE(calls.canUndoTagChange());
    // The import touches neither x nor its link, yet it ends the undo.
    importMore({u"/m/B/d.stl"});
    EXPECT_FALSE(calls.canUndoTagChange());

    save("y", {kA});
    EXPECT_TRUE(calls.canUndoTagChange());
    Console quiet;
    // The undo belongs to the library it was made in, so opening another one drops it.
    ASSERT_EQ(calls.openDatabase((folder / "other.db").string()), 0);
    EXPECT_FALSE(calls.canUndoTagChange());
}

TEST_F(TagEditing, UndoAfterAnotherProgramChangedTheSameRowsWritesNothing) {
    save("x", {kA, kB});
    Console quiet;
    ASSERT_EQ(calls.deleteTag("x"), 0);
    // A new tag with the deleted name stands in for the other program's change; writing back the
    // old row would give the library two tags named x.
    run("INSERT INTO Tags (TagName) VALUES ('x')");
    const Rows before = everything();
    EXPECT_EQ(calls.undoTagChange(), 1);
    EXPECT_EQ(calls.lastFailure(), "the library has changed since the tag change");
    EXPECT_EQ(everything(), before);
    // The refused undo is dropped and not kept for a second try.
    EXPECT_FALSE(calls.canUndoTagChange());
}

TEST(TagAliasesTable, AnOlderLibraryGainsItAndAReadOnlyOneOpensWithoutIt) {
    testing_support::TemporaryFolder folder;
    const fs::path library = folder / "older.db";
    testing_support::executeSql(
        library,
        "CREATE TABLE Files (FileUID INTEGER PRIMARY KEY, FileName VARCHAR, FileLocation VARCHAR);"
        "CREATE TABLE Tags (TagUID INTEGER PRIMARY KEY, TagName VARCHAR);"
        "CREATE TABLE FileTagIntersection (FileUID INTEGER, TagUID INTEGER, PRIMARY KEY(FileUID, "
        "TagUID));"
        "INSERT INTO Files VALUES (1, 'a.stl', '/m/A/a.stl');"
        "INSERT INTO Tags VALUES (1, 'A'), (2, 'x');"
        "INSERT INTO FileTagIntersection VALUES (1, 1), (1, 2);");
    const fs::path readOnly = folder / "read-only.db";
    // The copy is made before the first open, because opening the original adds the table to it.
    fs::copy_file(library, readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    const std::string readOnlyBefore = testing_support::readFile(readOnly);
    Console quiet;
    {
        DatabaseCalls calls;
        ASSERT_EQ(calls.openExistingDatabase(library.string()), 0);
        EXPECT_EQ(
            testing_support::fileRows(
                library.string(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'TagAliases'"),
            (Rows{{"1"}}));
    }
    DatabaseCalls calls;
    ASSERT_EQ(calls.openExistingDatabase(readOnly.string()), 0);
    // The folder names come from the file's location, so A is told from the hand-made x even
    // without the alias table.
    EXPECT_EQ(calls.handMadeTagsOf({"/m/A/a.stl"}), (Names{"x"}));
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
    EXPECT_EQ(calls.filesCarryingTag("x"), 1u);
    EXPECT_EQ(testing_support::readFile(readOnly), readOnlyBefore);
}

}  // namespace
