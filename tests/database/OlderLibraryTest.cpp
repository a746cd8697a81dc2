// Libraries made by an earlier program: the three tables without the indexes Meshkeep adds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "database/DatabaseTestSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryLock.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using database_testing::Console;
using testing_support::fileRows;
using testing_support::Rows;
using testing_support::TemporaryFolder;

// Both the generated rows and the expected counts derive from this number, so it can be changed in
// one place.
constexpr int kTagsOnFirstFile = 100000;

// Long enough for any machine, short enough to catch the minutes a scan per tag took.
constexpr std::chrono::seconds kHangBound{10};

// The three tables as an earlier program wrote them, without any index of their own.
const char kOlderSchemaSql[] =
    "CREATE TABLE Files (FileUID INTEGER PRIMARY KEY, FileName VARCHAR, FileLocation VARCHAR);"
    "CREATE TABLE Tags (TagUID INTEGER PRIMARY KEY, TagName VARCHAR);"
    "CREATE TABLE FileTagIntersection (FileUID INTEGER, TagUID INTEGER, PRIMARY KEY(FileUID, "
    "TagUID), FOREIGN KEY(FileUID) REFERENCES Files(FileUID), FOREIGN KEY(TagUID) REFERENCES "
    "Tags(TagUID));";

// The first file carries 100,000 tags, `tag1` to `tag100000`; the second file carries `tag1`
// only. Its FileUIDs are 1 and 2, or 1 and 3 with a gap between them.
fs::path olderLibraryWithManyTags(const TemporaryFolder& folder, bool withGap) {
    const fs::path path = folder / "older.db";
    // With 3, the highest FileUID no longer equals the number of files, which catches a query that
    // takes one for the other.
    const std::string second = withGap ? "3" : "2";
    // One transaction spares a commit for every statement. The recursive query counts i from 1 to
    // 100000 and uses it as TagUID and in the name, so tag 77 is `tag77`. The links come to
    // 100,000 for the first file and 1 for the second.
    testing_support::executeSql(
        path, std::string(kOlderSchemaSql) +
                  "BEGIN;"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(kTagsOnFirstFile) +
                  ") INSERT INTO Tags SELECT i, 'tag' || i FROM n;"
                  "INSERT INTO Files VALUES (1, 'a.stl', '/m/a.stl');"
                  "INSERT INTO Files VALUES (" +
                  second +
                  ", 'b.stl', '/m/b.stl');"
                  "INSERT INTO FileTagIntersection SELECT 1, TagUID FROM Tags;"
                  "INSERT INTO FileTagIntersection VALUES (" +
                  second +
                  ", 1);"
                  "COMMIT;");
    return path;
}

// SQLite makes an index of its own for PRIMARY KEY(FileUID, TagUID) and stores NULL as its sql.
// Leaving those out makes the list empty for a library without added indexes.
std::vector<std::string> indexesOf(const fs::path& library) {
    std::vector<std::string> names;
    for (const std::vector<std::string>& row :
         fileRows(library.string(),
                  "SELECT name FROM sqlite_master WHERE type = 'index' AND "
                  "sql IS NOT NULL ORDER BY name")) {
        names.push_back(row.at(0));
    }
    return names;
}

// The order has to match ORDER BY name, which compares bytes: "FileT" sorts before "Files" because
// capitals come first.
const std::vector<std::string> kMeshkeepIndexes = {"FileTagIntersectionByTag", "FilesByLocation"};

// The steady clock is not moved by changes to the system time, so the measured span can't jump.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> locationsOf(const FileList& files) {
    std::vector<std::string> locations;
    for (const FileEntry& file : files) {
        locations.push_back(file.second);
    }
    return locations;
}

// Every list query the window runs on a library, each checked against what the fixture holds.
void expectListQueriesAnswer(DatabaseCalls& calls, const std::string& extraTagOnEveryFile) {
    // `tag1` is the one fixture tag both files carry. The extra tag is expected after it, so the
    // order is not alphabetical.
    std::vector<std::string> onEveryFile = {"tag1"};
    if (!extraTagOnEveryFile.empty()) {
        onEveryFile.push_back(extraTagOnEveryFile);
    }
    EXPECT_EQ(calls.getTagNamesOnEveryFile(), onEveryFile);
    const std::vector<std::string> both = {"/m/a.stl", "/m/b.stl"};
    const std::vector<std::string> first = {"/m/a.stl"};
    const std::vector<std::string> everyName = calls.getTagNames();
    // The count is 100,001 once the extra tag has been saved, hence at least and not equal.
    EXPECT_GE(everyName.size(), static_cast<std::size_t>(kTagsOnFirstFile));
    // The second file carries just a few of these names and is still expected, so one matching tag
    // is enough here.
    EXPECT_EQ(locationsOf(calls.getFilesByTags(everyName)), both);
    EXPECT_EQ(locationsOf(calls.getFilesByTags({"tag77"})), first);
    // The second file has `tag1` but not `tag2`, so asking for all of them leaves the first file.
    EXPECT_EQ(locationsOf(calls.getFilesMatchingTags({"tag1", "tag2"}, TagMatch::All, {})), first);
    // `tag1` matches both files, and the excluded `tag99999` then drops the first.
    EXPECT_EQ(locationsOf(calls.getFilesMatchingTags({"tag1"}, TagMatch::Any, {"tag99999"})),
              std::vector<std::string>{"/m/b.stl"});
    // With no wanted tag every file would qualify, but both carry at least `tag1`, which is among
    // the excluded names.
    EXPECT_EQ(locationsOf(calls.getFilesMatchingTags({}, TagMatch::All, everyName)),
              std::vector<std::string>{});
    // The first file carries every tag of the library, the extra one included, so the two counts
    // must agree.
    EXPECT_EQ(calls.getTagsForFile("/m/a.stl").size(), everyName.size());
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
}

struct OlderLibraryCase {
    std::string name;
    bool withGap;
};

class OlderLibrary : public ::testing::TestWithParam<OlderLibraryCase> {};

TEST_P(OlderLibrary, WithManyTagsOnOneFileOpensWithTheIndexesAndIsTaggedWithinSeconds) {
    TemporaryFolder folder;
    const fs::path library = olderLibraryWithManyTags(folder, GetParam().withGap);
    // If the fixture already had the indexes, finding them after the open would prove nothing, so
    // the test stops here.
    ASSERT_EQ(indexesOf(library), std::vector<std::string>{});
    DatabaseCalls calls;
    Console quiet;
    // The clock starts before the open, so the time to build the indexes counts towards the bound
    // too.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(calls.openExistingDatabase(library.string()), 0);
    EXPECT_EQ(indexesOf(library), kMeshkeepIndexes);
    // In these tests this is true after an open that found or completed the whole schema, and
    // false where the library could not be written.
    EXPECT_TRUE(calls.factsKept());
    EXPECT_EQ(calls.getTagNamesOnEveryFile(), std::vector<std::string>{"tag1"});
    ASSERT_EQ(calls.saveFileTags(u"fresh", {u"/m/a.stl", u"/m/b.stl"}), 0);
    expectListQueriesAnswer(calls, "fresh");
    EXPECT_LT(secondsSince(start), kHangBound.count());
    // The fixture has 100,001 links, and saving `fresh` on both files adds two, which gives
    // 100,003.
    EXPECT_EQ(fileRows(library.string(), "SELECT COUNT(*) FROM FileTagIntersection"),
              (Rows{{std::to_string(kTagsOnFirstFile + 3)}}));
}

TEST_P(OlderLibrary, ThatIsReadOnlyOpensAsItIsAndItsListsAnswerWithinSeconds) {
    TemporaryFolder folder;
    const fs::path library = olderLibraryWithManyTags(folder, GetParam().withGap);
    // This replaces the permissions as a whole, so the owner loses the right to write. It has to
    // follow the building of the library.
    fs::permissions(library, fs::perms::owner_read | fs::perms::group_read);
    const std::string before = testing_support::readFile(library);
    DatabaseCalls calls;
    Console quiet;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(calls.openExistingDatabase(library.string()), 0);
    // The open still returns 0: a library that can't be completed is usable for reading.
    EXPECT_FALSE(calls.factsKept());
    expectListQueriesAnswer(calls, "");
    EXPECT_LT(secondsSince(start), kHangBound.count());
    EXPECT_EQ(testing_support::readFile(library), before);
}

INSTANTIATE_TEST_SUITE_P(FileUIDs, OlderLibrary,
                         ::testing::Values(OlderLibraryCase{"InOneRun", false},
                                           OlderLibraryCase{"WithAGap", true}),
                         testing_support::CaseName());

// The suite shares its name with the fixture but doesn't use it. The parameterized tests are
// registered under the prefix FileUIDs/, so GoogleTest keeps the two suites apart.
TEST(OlderLibrary, WrittenByAnotherProgramOpensWithoutTheIndexesAndGainsThemAtTheNextWrite) {
    TemporaryFolder folder;
    const fs::path library = olderLibraryWithManyTags(folder, false);
    DatabaseCalls calls;
    calls.setLockWait(testing_support::kShortLockWait);
    {
        // The lock stops the open from writing its indexes but not from reading, so the open
        // succeeds and reports the incomplete schema on the error stream.
        testing_support::LibraryLock lock(library, "BEGIN IMMEDIATE");
        Console console;
        ASSERT_EQ(calls.openExistingDatabase(library.string()), 0);
        EXPECT_EQ(console.errors.text(), "Library schema not completed: database is locked\n");
        EXPECT_FALSE(calls.factsKept());
        expectListQueriesAnswer(calls, "");
    }
    // Releasing the lock adds nothing by itself; the save below is what completes the schema.
    EXPECT_EQ(indexesOf(library), std::vector<std::string>{});
    Console quiet;
    ASSERT_EQ(calls.saveFileTags(u"fresh", {u"/m/a.stl", u"/m/b.stl"}), 0);
    EXPECT_EQ(indexesOf(library), kMeshkeepIndexes);
    expectListQueriesAnswer(calls, "fresh");
    // The library is opened again because factsKept is checked here as the result of an open that
    // finds the indexes in place.
    ASSERT_EQ(calls.openExistingDatabase(library.string()), 0);
    EXPECT_TRUE(calls.factsKept());
}

TEST(OlderLibrary, ThatHasEverythingIsOpenedWithoutAWrite) {
    TemporaryFolder folder;
    const fs::path library = folder / "library.db";
    {
        // The inner scope closes this connection before the file is read, so the bytes compared
        // later are those of a library at rest.
        DatabaseCalls calls;
        Console quiet;
        ASSERT_EQ(calls.openDatabase(library.string()), 0);
    }
    const std::string before = testing_support::readFile(library);
    // Another program writing the library does not hold back an open that has nothing to add.
    testing_support::LibraryLock lock(library, "BEGIN IMMEDIATE");
    DatabaseCalls calls;
    Console console;
    ASSERT_EQ(calls.openExistingDatabase(library.string()), 0);
    EXPECT_EQ(console.errors.text(), "");
    EXPECT_TRUE(calls.factsKept());
    EXPECT_EQ(testing_support::readFile(library), before);
}

}  // namespace
