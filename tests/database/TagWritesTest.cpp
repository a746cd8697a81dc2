/*
 * Runs the tag-writing calls of DatabaseCalls against a library of three files and reads the
 * resulting rows back with plain SQL. insertTags works from the pending list in calls.tagNames and
 * adds the names the Tags table lacks. saveFileTags starts a step earlier: it splits typed text
 * into that list, stores the names, then links them to the files found by path. Failures are
 * provoked with triggers, refused permissions and a lowered parameter limit, and the tests then
 * check that a failed write left no rows behind. Console captures what a call prints, so it has to
 * be created before that call.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "database/DatabaseTestSupport.h"
#include "support/LibraryFile.h"
#include "support/TestSupport.h"

namespace {

using database_testing::Console;
using database_testing::LibraryTest;
using database_testing::Refusal;
using testing_support::Rows;
using Lines = std::vector<std::string>;
using WideList = std::vector<WideString>;

// Matches one whole line exactly and ignores its position, for tests that leave the rest of the
// output open.
bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class TagWrites : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // The fixed FileUIDs matter: expected lines such as "FileUID: 3" and the trigger that
        // refuses file 2 depend on them.
        run("INSERT INTO Files VALUES (1, 'a.stl', '/m/a.stl'), (2, 'b.stl', '/m/b.stl'), "
            "(3, 'c.stl', '/m/c.stl')");
    }

    // Runs after the injected failures too, so an early return that leaves a statement open fails
    // its own test.
    void TearDown() override { EXPECT_EQ(database_testing::liveStatements(calls), 0); }

    // The names are pasted into the SQL text as they are, so they must hold no single quote. Their
    // bytes pass through untouched, which lets a test store a name that is not UTF-8. One INSERT
    // per name makes the row order follow the list.
    void storeTags(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            run("INSERT INTO Tags (TagName) VALUES ('" + name + "')");
        }
    }

    // Ordering by TagUID shows the order of insertion, which sorting by name would hide: tags
    // stored as a, c, b come back as a, c, b.
    Rows tags() const { return query("SELECT TagName FROM Tags ORDER BY TagUID"); }

    // Each file's tags as "file:tag" text, in file and tag order.
    Lines links() const {
        Lines result;
        // A pair linked twice would appear twice here, so comparing with an exact list also proves
        // that no link is duplicated.
        for (const auto& row : query("SELECT f.FileName || ':' || t.TagName FROM "
                                     "FileTagIntersection l JOIN Files f USING (FileUID) JOIN "
                                     "Tags t USING (TagUID) ORDER BY l.FileUID, l.TagUID")) {
            result.push_back(row[0]);
        }
        return result;
    }

    // For tests that care about the rows only: the output is captured for the length of this one
    // call and then dropped.
    int save(const WideString& text, const WideList& paths) {
        Console quiet;
        return calls.saveFileTags(text, paths);
    }
};

// The stored names go into the table first and the pending ones into calls.tagNames. The tags are
// the whole table expected afterwards in TagUID order, and the line is the only output expected.
struct InsertTagsCase {
    std::string name;
    std::vector<std::string> stored;
    WideList pending;
    Rows tags;
    std::string line;
};

class InsertTags : public TagWrites, public ::testing::WithParamInterface<InsertTagsCase> {};

TEST_P(InsertTags, AddsThePendingNamesNotStoredYet) {
    const InsertTagsCase& c = GetParam();
    storeTags(c.stored);
    calls.tagNames = c.pending;
    Console console;
    EXPECT_EQ(calls.insertTags(), 0);
    EXPECT_EQ(console.output.lines(), Lines{c.line});
    EXPECT_EQ(console.errors.text(), "");
    EXPECT_EQ(tags(), c.tags);
    // insertTags leaves the pending list as it found it, stored names included. Emptying it
    // belongs to saveFileTags.
    EXPECT_EQ(calls.tagNames, c.pending);
}

// With "a" stored and c, a, b pending, the table ends as a, c, b: the known name is skipped and
// the others keep their pending order. In the last case the two letters outside ASCII must arrive
// as UTF-8, two bytes for U+00FC and three for U+20AC.
INSTANTIATE_TEST_SUITE_P(
    Names, InsertTags,
    ::testing::Values(
        InsertTagsCase{"NothingPending", {}, {}, {}, "No new tags to insert."},
        InsertTagsCase{
            "AllStored", {"a", "b"}, {u"b", u"a"}, {{"a"}, {"b"}}, "No new tags to insert."},
        InsertTagsCase{"SomeNewInTheirOrder",
                       {"a"},
                       {u"c", u"a", u"b"},
                       {{"a"}, {"c"}, {"b"}},
                       "Successfully inserted non-duplicate tags."},
        InsertTagsCase{"EmptyNameIsATag",
                       {"a"},
                       {u"", u"a"},
                       {{"a"}, {""}},
                       "Successfully inserted non-duplicate tags."},
        InsertTagsCase{"LetterCaseMakesAnotherTag",
                       {"Models"},
                       {u"models"},
                       {{"Models"}, {"models"}},
                       "Successfully inserted non-duplicate tags."},
        InsertTagsCase{"NonAscii",
                       {},
                       {u"Drachen \u00FC\u20AC"},
                       {{"Drachen \xC3\xBC\xE2\x82\xAC"}},
                       "Successfully inserted non-duplicate tags."}),
    testing_support::CaseName());

TEST_F(TagWrites, InsertTagsTakesMoreNamesThanParametersAllowed) {
    storeTags({"n3", "n17"});
    // The stored names have the lowest TagUIDs and so come first, followed by the 28 new ones in
    // pending order.
    Rows expected = {{"n3"}, {"n17"}};
    for (int i = 0; i < 30; ++i) {
        const std::string name = "n" + std::to_string(i);
        calls.tagNames.push_back(utf8ToWide(name));
        if (i != 3 && i != 17) {
            expected.push_back({name});
        }
    }
    // Statements prepared on this connection from now on may hold four parameters at most, so 30
    // names cannot be bound in one statement and the work has to be split. The message must still
    // appear just once.
    sqlite3_limit(db(), SQLITE_LIMIT_VARIABLE_NUMBER, 4);
    Console console;
    EXPECT_EQ(calls.insertTags(), 0);
    EXPECT_EQ(console.output.lines(), Lines{"Successfully inserted non-duplicate tags."});
    EXPECT_EQ(tags(), expected);
}

TEST_F(TagWrites, InsertTagsThatFailsPartWayInsertsNone) {
    // RAISE(ABORT) undoes only the statement that hit it and leaves earlier ones in place. If x
    // and y are gone as well, insertTags itself must have rolled them back.
    run("CREATE TRIGGER refuse BEFORE INSERT ON Tags WHEN NEW.TagName = 'bad' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    calls.tagNames = {u"x", u"y", u"bad"};
    // With two parameters to a statement, the three names cannot share one INSERT, so "bad" fails
    // after an earlier statement has succeeded.
    sqlite3_limit(db(), SQLITE_LIMIT_VARIABLE_NUMBER, 2);
    Console console;
    // A refused row still gives 0 here and shows only in the error text, whereas an INSERT that
    // cannot be prepared gives 1, as the next test expects.
    EXPECT_EQ(calls.insertTags(), 0);
    EXPECT_EQ(console.errors.text(), "Error executing INSERT insertTagSQL: refused\n");
    EXPECT_EQ(console.output.text(), "");
    EXPECT_TRUE(tags().empty());
}

TEST_F(TagWrites, InsertTagsThatCannotPrepareItsInsertKeepsTheConnection) {
    calls.tagNames = {u"x"};
    // SQLite asks for permission while it prepares a statement, so the INSERT fails before it
    // touches a row. The refusal lasts as long as this object.
    Refusal refusal(calls.db, SQLITE_INSERT, "Tags");
    Console console;
    EXPECT_EQ(calls.insertTags(), 1);
    EXPECT_EQ(console.errors.text(), "Failed to prepare statement insertTagSQL: not authorized\n");
    EXPECT_TRUE(calls.db != nullptr);
}

// Stands outside the fixture because it needs a database without tables. Opening one succeeds, and
// the lack shows only when insertTags looks up which names are stored, before any INSERT.
TEST(TagWritesFailures, InsertTagsWithoutATagsTableKeepsTheConnection) {
    testing_support::TemporaryFolder folder;
    DatabaseCalls calls;
    ASSERT_EQ(calls.openExistingDatabase((folder / "empty.db").string()), 0);
    calls.tagNames = {u"x"};
    Console console;
    EXPECT_EQ(calls.insertTags(), 1);
    EXPECT_EQ(console.errors.text(),
              "Error preparing query selectTagCheck for select: no such table: Tags\n");
    EXPECT_TRUE(calls.db != nullptr);
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
}

TEST_F(TagWrites, SaveSplitsTheTextAndLinksEveryNamedTagToEveryFileOnce) {
    Console console;
    // The text splits into " a ", " b", "", "a " and "   ". Trimming spaces and dropping empty
    // pieces leaves a, b, a. The repeated a stays in the printed list as [2] but yields a single
    // row and a single link per file.
    EXPECT_EQ(calls.saveFileTags(u" a , b,,a ,   ", {u"/m/a.stl", u"/m/b.stl"}), 0);
    EXPECT_EQ(tags(), (Rows{{"a"}, {"b"}}));
    EXPECT_EQ(links(), (Lines{"a.stl:a", "a.stl:b", "b.stl:a", "b.stl:b"}));
    EXPECT_EQ(console.output.lines(),
              (Lines{"Successfully inserted non-duplicate tags.", "Contents of tagUIDs:", "[0]: a",
                     "[1]: b", "[2]: a", "TagUID rowvalue: 1", "TagUID rowvalue: 2", "FileUID: 1",
                     "FileUID: 2"}));
    EXPECT_EQ(console.errors.text(), "");
    // A save leaves no pending names behind that the next one could pick up.
    EXPECT_TRUE(calls.tagNames.empty());
}

// A location another program stored that is not UTF-8 names its own file, never the one its
// reading with U+FFFD would name.
TEST_F(TagWrites, SaveByStoredLocationsTagsTheFilesOfThoseBytes) {
    const std::string latin1 = "/m/gr\xFCn.stl";
    // The bytes EF BF BD are U+FFFD in UTF-8, so file 5 sits exactly where file 4's location would
    // end up after a lossy conversion. Such a conversion would give replaced.stl the tag.
    run("INSERT INTO Files VALUES (4, 'latin.stl', '" + latin1 +
        "'), (5, 'replaced.stl', '/m/gr\xEF\xBF\xBDn.stl')");
    Console quiet;
    EXPECT_EQ(calls.getFileUID(latin1), u"4");
    EXPECT_EQ(calls.saveFileTagsOfLocations(u"x", {latin1, "/m/a.stl"}), 0);
    EXPECT_EQ(links(), (Lines{"a.stl:x", "latin.stl:x"}));
}

// Read with U+FFFD, the stored "gr\xFC" would be the typed "gr\uFFFD", which would then be
// neither stored nor linked.
TEST_F(TagWrites, SaveStoresATypedNameThatAStoredNameNotUtf8OnlyResembles) {
    storeTags({"gr\xFC"});
    EXPECT_EQ(save(u"gr\uFFFD", {u"/m/a.stl"}), 0);
    // The names differ as bytes, FC against EF BF BD, so they are two tags and only the typed one
    // is linked.
    EXPECT_EQ(tags(), (Rows{{"gr\xFC"}, {"gr\xEF\xBF\xBD"}}));
    EXPECT_EQ(links(), (Lines{"a.stl:gr\xEF\xBF\xBD"}));
}

TEST_F(TagWrites, SaveKeepsTabsAndLetterCaseOfTheNames) {
    storeTags({"Models"});
    // Only spaces are trimmed: "\tx " loses its last character but keeps the tab. "models" does
    // not match the stored "Models" and becomes a second tag.
    EXPECT_EQ(save(u"models,\tx ", {u"/m/a.stl"}), 0);
    EXPECT_EQ(tags(), (Rows{{"Models"}, {"models"}, {"\tx"}}));
    EXPECT_EQ(links(), (Lines{"a.stl:models", "a.stl:\tx"}));
}

// An empty name in the pending list counts as a tag, but splitting typed text never puts one
// there. The files are looked up even so, as their FileUID lines show.
TEST_F(TagWrites, SaveOfOnlyCommasAndSpacesStoresNothingAndSucceeds) {
    Console console;
    EXPECT_EQ(calls.saveFileTags(u" , ,, ", {u"/m/a.stl", u"/m/c.stl"}), 0);
    EXPECT_TRUE(tags().empty());
    EXPECT_TRUE(links().empty());
    EXPECT_TRUE(contains(console.output.lines(), "FileUID: 1"));
    EXPECT_TRUE(contains(console.output.lines(), "FileUID: 3"));
}

TEST_F(TagWrites, ResavingATagSucceedsAndTagsTheRemainingFiles) {
    // Links b.stl to x beforehand, so the save below meets one of its six pairs already stored and
    // must pass over it without an error.
    ASSERT_EQ(save(u"x", {u"/m/b.stl"}), 0);
    Console console;
    EXPECT_EQ(calls.saveFileTags(u"x, y", {u"/m/a.stl", u"/m/b.stl", u"/m/c.stl"}), 0);
    EXPECT_EQ(console.errors.text(), "");
    EXPECT_EQ(tags(), (Rows{{"x"}, {"y"}}));
    EXPECT_EQ(links(), (Lines{"a.stl:x", "a.stl:y", "b.stl:x", "b.stl:y", "c.stl:x", "c.stl:y"}));
}

// An empty selection is no failure, unlike a path that cannot be found: the tag is kept without
// links.
TEST_F(TagWrites, SaveWithNoFileSelectedStoresTheTagsOnly) {
    EXPECT_EQ(save(u"x", {}), 0);
    EXPECT_EQ(tags(), (Rows{{"x"}}));
    EXPECT_TRUE(links().empty());
}

TEST_F(TagWrites, SaveWithAPathNoLongerInTheLibraryWritesNothingAndFails) {
    storeTags({"old"});
    Console console;
    EXPECT_NE(calls.saveFileTags(u"x, old", {u"/m/a.stl", u"/m/zz.stl", u"/m/c.stl", u"/m/yy.stl"}),
              0);
    // The look-up goes on after the first missing path, so both are reported, in the order given,
    // before the closing count of 2 out of 4.
    EXPECT_EQ(
        console.errors.lines(),
        (Lines{"No file UID found for file: /m/zz.stl", "No FileUID found for file: /m/zz.stl",
               "No file UID found for file: /m/yy.stl", "No FileUID found for file: /m/yy.stl",
               "Tag save rolled back: 2 of 4 files are no longer in the library"}));
    EXPECT_EQ(tags(), (Rows{{"old"}}));
    EXPECT_TRUE(links().empty());
    EXPECT_EQ(calls.missingFilesOfLastSave, 2u);
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
    EXPECT_TRUE(calls.tagNames.empty());

    // The next save of files that are all there counts none missing.
    EXPECT_EQ(save(u"x", {u"/m/a.stl"}), 0);
    EXPECT_EQ(calls.missingFilesOfLastSave, 0u);
    EXPECT_EQ(links(), (Lines{"a.stl:x"}));
}

struct SaveFailureCase {
    std::string name;
    // Makes one write of the save fail; what it returns lives as long as the save.
    std::function<std::unique_ptr<Refusal>(const database::Connection&)> inject;
    std::string failureLine;
    int result;
};

// A save that fails anywhere leaves none of its tags and links.
class SaveFailures : public TagWrites, public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(SaveFailures, LeaveNothingOfTheSave) {
    const SaveFailureCase& c = GetParam();
    storeTags({"old"});
    // Kept in a variable because a discarded result would be destroyed at once and lift the
    // refusal before the save runs.
    const auto injected = c.inject(calls.db);
    Console console;
    EXPECT_EQ(calls.saveFileTags(u"new, old", {u"/m/a.stl", u"/m/b.stl", u"/m/c.stl"}), c.result);
    const Lines errors = console.errors.lines();
    EXPECT_TRUE(contains(errors, c.failureLine)) << console.errors.text();
    // Stops here when there are no lines, since back() on an empty vector is undefined.
    ASSERT_FALSE(errors.empty());
    // rfind with position 0 can match only at the very start, so this is a starts-with test. The
    // text after the prefix is left open because it depends on the failure.
    EXPECT_EQ(errors.back().rfind("Tag save rolled back: ", 0), 0u) << errors.back();
    EXPECT_EQ(tags(), (Rows{{"old"}}));
    EXPECT_TRUE(links().empty());
    EXPECT_TRUE(calls.tagNames.empty());
    EXPECT_TRUE(calls.db != nullptr);
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
}

// The trigger lets file 1 through and refuses file 2, so there are links to undo, and the save
// returns SQLite's own constraint code. The other cases are refused while a statement is being
// prepared and return 1.
INSTANTIATE_TEST_SUITE_P(
    Writes, SaveFailures,
    ::testing::Values(
        SaveFailureCase{"LinkOfTheSecondFile",
                        [](const database::Connection& db) {
                            testing_support::execute(
                                db.get(),
                                "CREATE TRIGGER refuse BEFORE INSERT ON FileTagIntersection WHEN "
                                "NEW.FileUID = 2 BEGIN SELECT RAISE(ABORT, 'refused'); END;");
                            return std::unique_ptr<Refusal>();
                        },
                        "Failed to execute statement: refused", SQLITE_CONSTRAINT},
        SaveFailureCase{"TagInsert",
                        [](const database::Connection& db) {
                            return std::make_unique<Refusal>(db, SQLITE_INSERT, "Tags");
                        },
                        "Failed to prepare statement insertTagSQL: not authorized", 1},
        SaveFailureCase{"LinkInsert",
                        [](const database::Connection& db) {
                            return std::make_unique<Refusal>(db, SQLITE_INSERT,
                                                             "FileTagIntersection");
                        },
                        "Failed to prepare statement insertIntersect: not authorized", 1},
        SaveFailureCase{
            "FileLookUpKeepsTheConnection",
            [](const database::Connection& db) {
                return std::make_unique<Refusal>(db, SQLITE_READ, "Files");
            },
            "Error preparing query for select getFileUID: access to Files.FileUID is prohibited",
            1}),
    testing_support::CaseName());

}  // namespace
