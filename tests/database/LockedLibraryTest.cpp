/*
 * Runs library calls while a second connection holds a lock on the same database file, and checks
 * both the failure and the recovery. The cases in the table pair a call with the results expected
 * when busy and when free, and three parameterized tests send them through expectBusy and
 * expectDone. Lock lifetime is set by block scope: the rows are compared after the lock object is
 * destroyed, since a held lock could block that reading too. The later tests cover opening a
 * locked library and telling another program's database from a library.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "database/DatabaseTestSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryLock.h"
#include "support/TestSupport.h"

namespace {

using database_testing::Console;
using database_testing::LibraryTest;
using testing_support::kShortLockWait;
using testing_support::LibraryLock;
using testing_support::Rows;

// In SQLite this takes the write lock at once instead of at the first write, while other
// connections may go on reading.
const char kWriteTransaction[] = "BEGIN IMMEDIATE";

bool mentions(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One call and what it must give in both states. The two results may be equal, as for Import, so
// the tests also look at lastOutcome.
struct LockedOperation {
    std::string name;
    // Runs the operation and tells what it gave: a count of rows or a result code.
    std::function<std::string(DatabaseCalls&)> run;
    bool writes;
    // For reads this is the size of the empty list that comes back, so "0" alone doesn't tell a
    // failure from an empty library.
    std::string resultWhenBusy;
    std::string resultWhenFree;
    // For a write: a count that is 1 once it has been stored.
    std::string stored;
};

class LockedLibrary : public LibraryTest, public ::testing::WithParamInterface<LockedOperation> {
protected:
    void SetUp() override {
        // The base fixture has to set up the library before the import can fill it. The two paths
        // give a.stl the tags m and A, and b.stl the tags m and B.
        LibraryTest::SetUp();
        import({u"/m/A/a.stl", u"/m/B/b.stl"});
    }

    // The letter in the first column keeps rows of different tables apart, and NULL pads the
    // shorter ones to the four columns UNION ALL needs.
    Rows contents() const {
        return query(
            "SELECT 'F', FileUID, FileName, FileLocation FROM Files UNION ALL SELECT 'T', TagUID, "
            "TagName, NULL FROM Tags UNION ALL SELECT 'L', FileUID, TagUID, NULL FROM "
            "FileTagIntersection");
    }

    // Runs the case's operation while `lock` is held, checking that it failed as busy and
    // claimed nothing; the library is checked once the lock is gone.
    void expectBusy(const LockedOperation& c) {
        Console console;
        // The call comes first because lastOutcome and lastFailure describe the latest call.
        EXPECT_EQ(c.run(calls), c.resultWhenBusy);
        EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Busy);
        EXPECT_EQ(calls.lastFailure(), "database is locked");
        // A busy library must stay open, so that the same DatabaseCalls can retry once the lock is
        // gone.
        EXPECT_TRUE(calls.db != nullptr);
        EXPECT_TRUE(mentions(console.errors.text(), "database is locked")) << console.errors.text();
        EXPECT_FALSE(mentions(console.output.text(), "successfully")) << console.output.text();
    }

    void expectDone(const LockedOperation& c) {
        Console quiet;
        EXPECT_EQ(c.run(calls), c.resultWhenFree);
        EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done) << calls.lastFailure();
        // Reads have no stored query, and neither has RemoveTags, so for them the result and the
        // outcome are the whole check.
        if (!c.stored.empty()) {
            EXPECT_EQ(query(c.stored), (Rows{{"1"}}));
        }
    }
};

// The operation runs twice on one connection. The first run must change no row, otherwise the
// comparison fails before the second run is tried.
TEST_P(LockedLibrary, HeldLongerThanTheWaitFailsAsBusyKeepsTheLibraryAndWorksOnceFree) {
    const LockedOperation& c = GetParam();
    const Rows before = contents();
    // A short wait keeps the test quick, as the call has to sit out the whole wait before it gives
    // up.
    calls.setLockWait(kShortLockWait);
    {
        LibraryLock lock(libraryPath());
        expectBusy(c);
    }
    EXPECT_EQ(contents(), before);
    expectDone(c);
}

TEST_P(LockedLibrary, ReleasedWithinTheWaitIsWaitedFor) {
    const LockedOperation& c = GetParam();
    LibraryLock lock(libraryPath());
    // The release is arranged beforehand because expectDone then blocks this thread until the lock
    // goes. The lock wait is left as the fixture set it, since kShortLockWait is meant to run out.
    lock.releaseAfter(300);
    expectDone(c);
}

// Unlike the default lock of the tests above, this one lets reads finish while it is held, so the
// branch on writes picks the expectation.
TEST_P(LockedLibrary, WriteTransactionOfAnotherProgramHoldsBackOnlyWrites) {
    const LockedOperation& c = GetParam();
    const Rows before = contents();
    calls.setLockWait(kShortLockWait);
    {
        LibraryLock lock(libraryPath(), kWriteTransaction);
        if (c.writes) {
            expectBusy(c);
        } else {
            expectDone(c);
        }
    }
    if (c.writes) {
        EXPECT_EQ(contents(), before);
        expectDone(c);
    }
}

// Write cases other than Import return "1" on failure and "0" on success. GetTags expects 4, which
// equals the number of file and tag pairs, not the three different names m, A and B.
INSTANTIATE_TEST_SUITE_P(
    Operations, LockedLibrary,
    ::testing::Values(
        LockedOperation{"GetTags",
                        [](DatabaseCalls& c) { return std::to_string(c.getTags().size()); }, false,
                        "0", "4", ""},
        LockedOperation{"GetFiles",
                        [](DatabaseCalls& c) { return std::to_string(c.getFiles().size()); }, false,
                        "0", "2", ""},
        LockedOperation{"GetFilesByTags",
                        [](DatabaseCalls& c) {
                            return std::to_string(c.getFilesByTags({"m", "A"}).size());
                        },
                        false, "0", "2", ""},
        LockedOperation{
            "GetTagsForFile",
            [](DatabaseCalls& c) { return std::to_string(c.getTagsForFile("/m/A/a.stl").size()); },
            false, "0", "2", ""},
        LockedOperation{"Import",
                        [](DatabaseCalls& c) {
                            // Staging is part of the operation, so the second run after a busy
                            // import stages c.stl again.
                            c.stageFiles({u"/m/C/c.stl"});
                            return std::to_string(c.importStagedFiles());
                        },
                        true, "0", "0",
                        "SELECT COUNT(*) FROM Files JOIN FileTagIntersection USING (FileUID) JOIN "
                        "Tags USING (TagUID) WHERE FileName = 'c.stl' AND TagName = 'C'"},
        LockedOperation{
            "SaveTags",
            [](DatabaseCalls& c) {
                return std::to_string(c.saveFileTags(u"x", {u"/m/A/a.stl", u"/m/B/b.stl"}));
            },
            true, "1", "0",
            "SELECT COUNT(*) = 2 FROM FileTagIntersection JOIN Tags USING (TagUID) "
            "WHERE TagName = 'x'"},
        LockedOperation{"RemoveTags",
                        [](DatabaseCalls& c) {
                            // A is the folder of a.stl and not a hand-made tag there, so a free
                            // library reports success with nothing to remove.
                            return std::to_string(c.removeHandMadeTags({"A"}, {"/m/A/a.stl"}));
                        },
                        true, "1", "0", ""},
        LockedOperation{
            "RenameTag", [](DatabaseCalls& c) { return std::to_string(c.renameTag("A", "Alpha")); },
            true, "1", "0",
            "SELECT COUNT(*) FROM TagAliases WHERE FromName = 'A' AND ToName = 'Alpha'"},
        LockedOperation{"DeleteTag",
                        [](DatabaseCalls& c) { return std::to_string(c.deleteTag("B")); }, true,
                        "1", "0", "SELECT COUNT(*) = 0 FROM Tags WHERE TagName = 'B'"}),
    testing_support::CaseName());

class LockedOpen : public LibraryTest {};

TEST_F(LockedOpen, FailsAsBusyAndKeepsTheLibraryOpenBefore) {
    // This row marks the first library: finding kept.stl later proves that the failed open did not
    // replace it.
    run("INSERT INTO Files (FileName, FileLocation) VALUES ('kept.stl', '/m/kept.stl')");
    const std::string other = (folder / "other.db").string();
    testing_support::executeSql(other, testing_support::kLibrarySchemaSql);
    calls.setLockWait(kShortLockWait);
    {
        LibraryLock lock(other);
        Console console;
        EXPECT_EQ(calls.openExistingDatabase(other), 1);
        EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Busy);
        EXPECT_EQ(console.errors.text(), "Error opening SQLite3 database: database is locked\n");
    }
    Console quiet;
    EXPECT_EQ(calls.getFiles(), (FileList{{"kept.stl", "/m/kept.stl"}}));

    // The short wait would run out before the release below, so the normal one is put back first.
    calls.setLockWait(database::kLockWait);
    LibraryLock lock(other);
    lock.releaseAfter(300);
    EXPECT_EQ(calls.openExistingDatabase(other), 0);
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
    EXPECT_TRUE(calls.getFiles().empty());
    // getFiles also gives an empty list when it fails, so the outcome is what shows that the other
    // library was really read.
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
}

// The sql field has two special values: an empty one makes a file of no bytes, and "text" makes a
// file that is no database at all.
struct ForeignCase {
    std::string name;
    std::string sql;
    bool foreign;
};

class ForeignDatabase : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignDatabase, IsToldApartWithoutWritingToTheFile) {
    const ForeignCase& c = GetParam();
    testing_support::TemporaryFolder folder;
    const auto path = folder / "file.db";
    if (c.sql.empty()) {
        folder.write("file.db", "");
    } else if (c.sql == "text") {
        folder.write("file.db", "Not a database, only some words.\n");
    } else {
        testing_support::executeSql(path, c.sql);
    }
    // The bytes are taken after the file is built and compared after the call, so even a change to
    // the database header would show.
    const std::string bytes = testing_support::readFile(path);
    DatabaseCalls calls;
    EXPECT_EQ(calls.holdsOnlyForeignTables(path.string()), c.foreign);
    // A file that is no database still counts as a completed check with the answer false, not as a
    // failure.
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
    EXPECT_EQ(testing_support::readFile(path), bytes);
    EXPECT_TRUE(calls.db == nullptr);
}

// The answer is true just for a file with tables of which none is a library's. A single Tags table
// beside Recipes makes it false, and so does having a view but no table.
INSTANTIATE_TEST_SUITE_P(
    Files, ForeignDatabase,
    ::testing::Values(ForeignCase{"AnotherProgramsTables",
                                  "CREATE TABLE Recipes (Id INTEGER PRIMARY KEY, Title TEXT);"
                                  "CREATE TABLE Steps (RecipeId INTEGER, Text TEXT);"
                                  "INSERT INTO Recipes (Title) VALUES ('bread');",
                                  true},
                      ForeignCase{"ALibrary", testing_support::kLibrarySchemaSql, false},
                      ForeignCase{
                          "OneLibraryTableBesideOthers",
                          "CREATE TABLE Recipes (Id INTEGER); CREATE TABLE Tags (TagUID INTEGER "
                          "PRIMARY KEY, TagName VARCHAR);",
                          false},
                      ForeignCase{"OnlyAView", "CREATE VIEW Summary AS SELECT 1;", false},
                      ForeignCase{"EmptyFile", "", false}, ForeignCase{"TextFile", "text", false}),
    testing_support::CaseName());

// The table is foreign, yet the answer is false because it could not be read. A caller has to look
// at lastOutcome before relying on a false answer.
TEST(ForeignDatabaseLocked, IsNotTakenForOneAndTheLockIsNoted) {
    testing_support::TemporaryFolder folder;
    const auto path = folder / "file.db";
    testing_support::executeSql(path, "CREATE TABLE Recipes (Id INTEGER PRIMARY KEY);");
    LibraryLock lock(path);
    DatabaseCalls calls;
    calls.setLockWait(kShortLockWait);
    EXPECT_FALSE(calls.holdsOnlyForeignTables(path.string()));
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Busy);
}

}  // namespace
