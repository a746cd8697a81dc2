/*
 * Checks the read-only lookups of DatabaseCalls against a small library with fixed row numbers, so
 * that results can be compared whole, order included. A fixture fills the tables through plain
 * SQL, a test calls one lookup, and a Console made beforehand holds what the call prints. Some
 * tests lower SQLite's parameter limit or generate many rows to show that the size of the input
 * does not change the answer. The last groups run the same lookups on a library without tables and
 * with no library open, where they must report an error and return nothing.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "database/DatabaseTestSupport.h"
#include "support/TestSupport.h"

namespace {

using database_testing::Console;
using database_testing::LibraryTest;
using Lines = std::vector<std::string>;
using WideList = std::vector<WideString>;

// Two files share a name; links are made out of order; one tag name is NULL.
class LibraryQueries : public LibraryTest {
protected:
    void SetUp() override {
        // The base set-up must come first, because the inserts below need its open library and
        // tables.
        LibraryTest::SetUp();
        // Link rows hold the file first and the tag second, so (3, 2) gives file 3 the tag 'b'.
        // File 3 is linked to 'b' before file 2, so a lookup that returned links as stored would
        // list c.obj ahead of /m/b/base.stl.
        run("INSERT INTO Files VALUES (1, 'base.stl', '/m/a/base.stl'), "
            "(2, 'base.stl', '/m/b/base.stl'), (3, 'c.obj', '/m/b/c.obj');"
            "INSERT INTO Tags VALUES (1, 'a'), (2, 'b'), (3, 'm'), (4, 'Drachen "
            "\xC3\xBC\xE2\x82\xAC'), "
            "(5, 'Bob''s'), (6, NULL);"
            "INSERT INTO FileTagIntersection VALUES (3, 2), (2, 2), (3, 3), (2, 3), (1, 3), (1, 1),"
            " (3, 5);");
    }

    // Runs after every test of this fixture and of those derived from it: a lookup must finalize
    // its statements on all paths. A test that prepares a statement of its own has to finalize it
    // too, or this count fails.
    void TearDown() override { EXPECT_EQ(database_testing::liveStatements(calls), 0); }

    // Lowers the number of ? parameters that one statement may have on this connection; a
    // statement with more fails to prepare. A handful of names is then enough to pass the limit.
    // Rows should be inserted before the call if their statements bind values.
    void limitParameters(int limit) { sqlite3_limit(db(), SQLITE_LIMIT_VARIABLE_NUMBER, limit); }
};

TEST_F(LibraryQueries, GetTagsReturnsEveryNamedTagAsWideText) {
    // The tag with the NULL name is left out, and the rest come in TagUID order. The escapes are
    // the characters that the fixture stores as the UTF-8 bytes C3 BC and E2 82 AC.
    EXPECT_EQ(calls.getTags(), (WideList{u"a", u"b", u"m", u"Drachen \u00FC\u20AC", u"Bob's"}));
}

// Stores three unusual names, reads them all back, then uses the same bytes to select files. The
// explicit length 7 is needed because a string built from the literal alone would end at the NUL.
TEST_F(LibraryQueries, TagNamesComeBackAsTheirStoredBytesAndSelectTheirFiles) {
    // Names another program may store: a NUL byte, bytes that are no UTF-8, a blob.
    const std::vector<std::pair<std::string, bool>> stored = {
        {std::string("nul\0tag", 7), false}, {"bad\xFF\xFEtag", false}, {"blob\xC0tag", true}};
    sqlite3_stmt* insert = nullptr;
    // Bound values carry a length, so a NUL or an invalid byte reaches the table unchanged, which
    // text pasted into the SQL would not ensure.
    ASSERT_EQ(sqlite3_prepare_v2(db(), "INSERT INTO Tags VALUES (?, ?)", -1, &insert, nullptr),
              SQLITE_OK);
    for (size_t i = 0; i < stored.size(); ++i) {
        const std::string& name = stored[i].first;
        // The names get the identifiers 10, 11 and 12, which the links below refer to.
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(10 + i));
        // SQLite never treats a text value as equal to a blob, even with the same bytes, so the
        // blob name checks that the lookup finds both kinds.
        if (stored[i].second) {
            sqlite3_bind_blob(insert, 2, name.data(), static_cast<int>(name.size()),
                              SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_text(insert, 2, name.data(), static_cast<int>(name.size()),
                              SQLITE_TRANSIENT);
        }
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // A statement that has been stepped must be reset before new values can be bound to it in
        // the next round.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // The NUL tag goes with file 1, the others with file 2 and 3; "nul" alone with file 3.
    run("INSERT INTO Tags VALUES (13, 'nul');"
        "INSERT INTO FileTagIntersection VALUES (1, 10), (2, 11), (3, 12), (3, 13);");

    // Names are expected in TagUID order: the fixture's 1 to 5 without the NULL one, then 10 to
    // 12, and "nul" last as 13.
    std::vector<std::string> expected = {"a", "b", "m", "Drachen \xC3\xBC\xE2\x82\xAC", "Bob's"};
    for (const auto& name : stored) {
        expected.push_back(name.first);
    }
    expected.push_back("nul");
    EXPECT_EQ(calls.getTagNames(), expected);
    const std::vector<std::string> locations = {"/m/a/base.stl", "/m/b/base.stl", "/m/b/c.obj"};
    // The name at index i belongs to file i + 1 alone. If "nul\0tag" were cut at its NUL, it would
    // match tag 13 and give /m/b/c.obj instead of /m/a/base.stl.
    for (size_t i = 0; i < stored.size(); ++i) {
        const FileList files = calls.getFilesByTags({stored[i].first});
        ASSERT_EQ(files.size(), 1u) << i;
        EXPECT_EQ(files[0].second, locations[i]);
    }
}

TEST_F(LibraryQueries, GetFilesReturnsEveryRowWithNullAsEmptyText) {
    run("INSERT INTO Files VALUES (4, NULL, '/m/n.stl')");
    EXPECT_EQ(calls.getFiles(), (FileList{{"base.stl", "/m/a/base.stl"},
                                          {"base.stl", "/m/b/base.stl"},
                                          {"c.obj", "/m/b/c.obj"},
                                          {"", "/m/n.stl"}}));
}

// One selection of tags and the locations it must list, in order. An empty list of locations means
// that nothing may be found.
struct ByTagsCase {
    std::string name;
    std::vector<std::string> tags;
    std::vector<std::string> locations;
};

class FilesByTags : public LibraryQueries, public ::testing::WithParamInterface<ByTagsCase> {};

// Compares whole lists, so a missing, repeated or misplaced file fails the case.
TEST_P(FilesByTags, ListsEveryLinkedFileOnceInFileOrder) {
    std::vector<std::string> locations;
    for (const FileEntry& file : calls.getFilesByTags(GetParam().tags)) {
        locations.push_back(file.second);
    }
    EXPECT_EQ(locations, GetParam().locations);
}

// Several tags widen the selection: 'b' gives files 2 and 3, 'm' gives 1, 2 and 3, and together
// they give three entries, not five. File 1 has only 'm' of the two, so it would be absent if all
// tags were required. Letter case counts, and an unknown name neither matches nor spoils the
// others.
INSTANTIATE_TEST_SUITE_P(
    Selections, FilesByTags,
    ::testing::Values(ByTagsCase{"NoTag", {}, {}}, ByTagsCase{"UnknownTag", {"zz"}, {}},
                      ByTagsCase{"OtherLetterCase", {"M"}, {}},
                      ByTagsCase{"OneTag", {"b"}, {"/m/b/base.stl", "/m/b/c.obj"}},
                      ByTagsCase{"TwoTagsOfOneFile",
                                 {"b", "m"},
                                 {"/m/a/base.stl", "/m/b/base.stl", "/m/b/c.obj"}},
                      ByTagsCase{"Apostrophe", {"Bob's"}, {"/m/b/c.obj"}},
                      ByTagsCase{"UnknownBesideKnown", {"zz", "a"}, {"/m/a/base.stl"}}),
    testing_support::CaseName());

TEST_F(LibraryQueries, GetFilesByTagsTakesATagLinkedToMoreFilesThanParametersAllowed) {
    // Creates files 10 to 59 and links them to one tag from 59 down to 10, so the stored link
    // order is the reverse of the expected one.
    run("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 59) "
        "INSERT INTO Files SELECT i, 'f' || i || '.stl', '/w/f' || i || '.stl' FROM n;"
        "INSERT INTO Tags VALUES (7, 'w');"
        "WITH RECURSIVE n(i) AS (SELECT 59 UNION ALL SELECT i - 1 FROM n WHERE i > 10) "
        "INSERT INTO FileTagIntersection SELECT i, 7 FROM n;");
    // One tag name fits within five parameters, but its 50 files would not if their identifiers
    // were bound one by one in a single statement.
    limitParameters(5);
    const FileList files = calls.getFilesByTags({"w"});
    ASSERT_EQ(files.size(), 50u);
    for (size_t i = 0; i < files.size(); ++i) {
        // Index 0 must be file 10 and index 49 file 59.
        EXPECT_EQ(files[i].second, "/w/f" + std::to_string(i + 10) + ".stl");
        EXPECT_EQ(files[i].fileUid, static_cast<std::int64_t>(i + 10));
    }
}

// Thousands of files, linked out of order and some through two selected tags: each once, in
// file order.
TEST_F(LibraryQueries, GetFilesByTagsListsTheFilesOfLargeTagsOnceInFileOrder) {
    // Makes 12000 files, with even numbers under 'w' and multiples of three under 'v'. That is
    // 6000 + 4000 links, of which 2000 files, such as 12, have both, so 8000 different files are
    // expected.
    run("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 12009) "
        "INSERT INTO Files SELECT i, 'f' || i || '.stl', '/w/f' || i || '.stl' FROM n;"
        "INSERT INTO Tags VALUES (7, 'w'), (8, 'v');"
        "WITH RECURSIVE n(i) AS (SELECT 12009 UNION ALL SELECT i - 1 FROM n WHERE i > 10) "
        "INSERT INTO FileTagIntersection SELECT i, 7 FROM n WHERE i % 2 = 0 UNION ALL "
        "SELECT i, 8 FROM n WHERE i % 3 = 0;");
    const FileList files = calls.getFilesByTags({"w", "v"});
    std::vector<std::string> expected;
    std::vector<std::int64_t> expectedIds;
    for (int i = 10; i <= 12009; ++i) {
        // Adds a number once even if both conditions hold: 12 goes in once, while 11 and 13 are
        // left out.
        if (i % 2 == 0 || i % 3 == 0) {
            expected.push_back("/w/f" + std::to_string(i) + ".stl");
            expectedIds.push_back(i);
        }
    }
    std::vector<std::string> locations;
    std::vector<std::int64_t> ids;
    for (const FileEntry& file : files) {
        locations.push_back(file.second);
        ids.push_back(file.fileUid);
    }
    EXPECT_EQ(locations, expected);
    EXPECT_EQ(ids, expectedIds);
}

TEST_F(LibraryQueries, GetTagsForFileShowsTheTagsOfThatLocationAmongFilesOfOneName) {
    // Both files are called base.stl, so only the location can tell them apart. File 1 was linked
    // to 'm' before 'a', yet 'a' comes first.
    EXPECT_EQ(calls.getTagsForFile("/m/a/base.stl"), (Lines{"a", "m"}));
    EXPECT_EQ(calls.getTagsForFile("/m/b/base.stl"), (Lines{"b", "m"}));
}

// A bare file name is not accepted in place of a location, although two files have that name.
TEST_F(LibraryQueries, GetTagsForFileOfAnUnknownLocationReportsItAndFindsNothing) {
    Console console;
    EXPECT_TRUE(calls.getTagsForFile("base.stl").empty());
    EXPECT_EQ(console.errors.text(), "No FileUID found for file: base.stl\n");
}

// Rows 1 and 9 now share a location and the higher number wins, without a message about the
// duplicate.
TEST_F(LibraryQueries, GetFileUIDGivesTheLastRowOfALocationStoredTwice) {
    run("INSERT INTO Files VALUES (9, 'base.stl', '/m/a/base.stl')");
    Console console;
    EXPECT_EQ(calls.getFileUID(u"/m/a/base.stl"), u"9");
    EXPECT_EQ(calls.getFileUID(u"/m/b/c.obj"), u"3");
    EXPECT_EQ(console.errors.text(), "");
}

TEST_F(LibraryQueries, GetFileUIDOfAnUnknownPathIsEmptyAndReported) {
    Console console;
    EXPECT_EQ(calls.getFileUID(u"/m/\u00FC.stl"), u"");
    // The path goes in as wide text and is reported as UTF-8, so the one character becomes the
    // bytes C3 BC.
    EXPECT_EQ(console.errors.text(), "No file UID found for file: /m/\xC3\xBC.stl\n");
}

// The name 'a' now belongs to tags 1 and 8, and both are found. The repeated 'm' gives 3 only
// once, 'zz' gives nothing, and the identifiers come in ascending order, not in the order of the
// names.
TEST_F(LibraryQueries, GetTagUIDsListsThePendingNamesAndFindsEachTagOnce) {
    run("INSERT INTO Tags VALUES (8, 'a')");
    calls.tagNames = {u"m", u"a", u"m", u"zz"};
    Console console;
    EXPECT_EQ(calls.getTagUIDs(), (WideList{u"1", u"3", u"8"}));
    // The listing shows the names as they are pending, repeats and unknown ones included; the row
    // values after it show only what was found.
    EXPECT_EQ(console.output.lines(),
              (Lines{"Contents of tagUIDs:", "[0]: m", "[1]: a", "[2]: m", "[3]: zz",
                     "TagUID rowvalue: 1", "TagUID rowvalue: 3", "TagUID rowvalue: 8"}));
    // The lookup leaves the pending names in place.
    EXPECT_EQ(calls.tagNames.size(), 4u);
}

TEST_F(LibraryQueries, GetTagUIDsOfNoNameSaysTheVectorIsEmpty) {
    Console console;
    EXPECT_TRUE(calls.getTagUIDs().empty());
    EXPECT_EQ(console.output.lines(), (Lines{"Contents of tagUIDs:", "The vector is empty."}));
    EXPECT_EQ(console.errors.text(), "");
}

// The names are asked for as tags 5, 4 and 2 but come back in ascending order. No names give no
// identifiers.
TEST_F(LibraryQueries, GetTagUIDsByNamesFindsAnApostropheAndNonAsciiNames) {
    EXPECT_EQ(calls.getTagUIDsByNames({"Bob's", "Drachen \xC3\xBC\xE2\x82\xAC", "b"}),
              (WideList{u"2", u"4", u"5"}));
    EXPECT_TRUE(calls.getTagUIDsByNames({}).empty());
}

// More names than one statement takes: the same identifiers as one statement gives.
TEST_F(LibraryQueries, TagLookupsTakeMoreNamesThanParametersAllowed) {
    // Names run from t39 down to t0 while identifiers rise from 100 to 139, so sorting by name
    // would give a different order from the expected one.
    std::vector<std::string> names;
    WideList wideNames;
    WideList expected;
    std::string insert = "INSERT INTO Tags VALUES ";
    for (int i = 0; i < 40; ++i) {
        const std::string name = "t" + std::to_string(39 - i);
        insert += (i > 0 ? ", (" : "(") + std::to_string(100 + i) + ", '" + name + "')";
        // Each name is asked for twice. Taken three at a time, the list splits as t39, t39, t38
        // and then t38, t37, t37, so t38 falls into two groups and must still give one identifier.
        names.push_back(name);
        names.push_back(name);
        wideNames.push_back(utf8ToWide(name));
        expected.push_back(utf8ToWide(std::to_string(100 + i)));
    }
    run(insert);
    names.push_back("missing");
    limitParameters(3);
    EXPECT_EQ(calls.getTagUIDsByNames(names), expected);
    calls.tagNames = wideNames;
    Console quiet;
    EXPECT_EQ(calls.getTagUIDs(), expected);
}

// The operation reduces its result to a size, so lists and texts can both be checked for being
// empty. Only the first line of the error output is compared.
struct FailureCase {
    std::string name;
    std::function<size_t(DatabaseCalls&)> operation;
    std::string firstError;
};

// A library file without tables: every query fails to prepare.
class QueryFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(QueryFailures, ReportTheFailureAndReturnNothing) {
    const FailureCase& c = GetParam();
    testing_support::TemporaryFolder folder;
    DatabaseCalls calls;
    ASSERT_EQ(calls.openExistingDatabase((folder / "empty.db").string()), 0);
    Console console;
    EXPECT_EQ(c.operation(calls), 0u);
    // Stops the test here if nothing was reported, since the next line reads the first entry.
    ASSERT_FALSE(console.errors.lines().empty());
    EXPECT_EQ(console.errors.lines()[0], c.firstError);
    // A failed query is told apart from an empty answer, and never closes the library.
    EXPECT_TRUE(calls.db != nullptr);
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
    EXPECT_EQ(database_testing::liveStatements(calls), 0);
}

// The table named in a message shows which query comes first: GetFilesByTags and GetTagsForFile
// both stop at Files, before Tags is complained about.
INSTANTIATE_TEST_SUITE_P(
    Operations, QueryFailures,
    ::testing::Values(
        FailureCase{"GetTags", [](DatabaseCalls& c) { return c.getTags().size(); },
                    "Error preparing query for select: no such table: Tags"},
        FailureCase{"GetFiles", [](DatabaseCalls& c) { return c.getFiles().size(); },
                    "Error preparing query for select: no such table: Files"},
        FailureCase{"GetFilesByTags",
                    [](DatabaseCalls& c) { return c.getFilesByTags({"a"}).size(); },
                    "Error preparing query for TagUIDs: no such table: Files"},
        FailureCase{"GetTagsForFile",
                    [](DatabaseCalls& c) { return c.getTagsForFile("/m/a.stl").size(); },
                    "Error preparing query for FileUIDs: no such table: Files"},
        FailureCase{"GetTagUIDs",
                    [](DatabaseCalls& c) {
                        // This lookup takes its names from the member and not from an argument, so
                        // they must be set before the call.
                        c.tagNames = {u"a"};
                        return c.getTagUIDs().size();
                    },
                    "Error preparing tag query for select: no such table: Tags"},
        FailureCase{"GetFileUID", [](DatabaseCalls& c) { return c.getFileUID(u"/m/a").size(); },
                    "Error preparing query for select getFileUID: no such table: Files"},
        FailureCase{"GetTagUIDsByNames",
                    [](DatabaseCalls& c) { return c.getTagUIDsByNames({"a"}).size(); },
                    "Error preparing query for TagUIDs: no such table: Tags"}),
    testing_support::CaseName());

// Without an open library the call still returns empty text, and prints the query with its ?
// placeholder, not with the path filled in.
TEST(LibraryQueriesFailures, GetFileUIDShowsTheQueryItCouldNotPrepare) {
    DatabaseCalls calls;
    Console console;
    EXPECT_EQ(calls.getFileUID(u"/m/a.stl"), u"");
    EXPECT_EQ(console.output.text(),
              "Query was: SELECT FileUID FROM Files WHERE FileLocation = ?\n");
    EXPECT_EQ(console.errors.text(),
              "Error preparing query for select getFileUID: no database is open\n");
}

}  // namespace
