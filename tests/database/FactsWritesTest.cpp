/*
 * Checks how the ModelFacts table comes into a library and how DatabaseCalls writes it. Each test
 * builds a library without that table in its own temporary folder, opens it, which adds the table
 * where the file can be written, stores rows with writeModelFacts() and compares them with what
 * the file or the calls give back. Expected numbers come from measuredRow(), which derives its
 * values from the FileUID. Writing facts reports through lastFactsOutcome(), apart from the
 * lastOutcome() of other operations.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <limits>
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

// The order matters as well as the names: the table's columns are compared with this list, and a
// test further down reads them with SELECT *.
const std::vector<std::string> kFactsColumns = {"FileUID", "FileSize",    "FileTime",  "SizeX",
                                                "SizeY",   "SizeZ",       "Triangles", "Volume",
                                                "Closed",  "Fingerprint", "Problem"};

std::vector<std::string> factsColumns(const fs::path& library) {
    std::vector<std::string> names;
    for (const std::vector<std::string>& row :
         fileRows(library.string(), "SELECT name FROM pragma_table_info('ModelFacts')")) {
        names.push_back(row.at(0));
    }
    return names;
}

// A library as an older Meshkeep left it: the three tables and `files` files.
fs::path olderLibrary(const TemporaryFolder& folder, int files) {
    const fs::path path = folder / "older.db";
    std::string sql = testing_support::kLibrarySchemaSql;
    // Numbering starts at 1 so that FileUID, name and location agree: file 7 is f7.stl at
    // /m/f7.stl.
    for (int i = 1; i <= files; ++i) {
        sql += "INSERT INTO Files VALUES (" + std::to_string(i) + ", 'f" + std::to_string(i) +
               ".stl', '/m/f" + std::to_string(i) + ".stl');";
    }
    testing_support::executeSql(path, sql);
    return path;
}

// Several values depend on the FileUID so that mixed-up rows show. File 2 gets the size 686, the
// time 1700000002, a Z size of 2, closed set because 2 is even, and the fingerprint ab2; file 7
// gets the size 691 and is not closed.
ModelFactsRow measuredRow(std::int64_t fileUid) {
    ModelFactsRow row;
    row.fileUid = fileUid;
    row.fileSize = 684 + fileUid;
    row.fileTime = 1700000000 + fileUid;
    row.measured = true;
    row.sizeX = 20.5;
    row.sizeY = 0.1;
    row.sizeZ = static_cast<double>(fileUid);
    row.triangles = 12;
    row.volume = 8000.25;
    row.closed = fileUid % 2 == 0;
    row.fingerprint = "ab" + std::to_string(fileUid);
    return row;
}

// A commit hook for SQLite that counts through the pointer given at registration. It must return
// 0, because any other value turns the commit into a rollback.
int commitsOf(void* counter) {
    ++*static_cast<int*>(counter);
    return 0;
}

TEST(FactsTable, OlderLibraryGainsItWhenOpenedEitherWay) {
    for (const bool existing : {true, false}) {
        // A new folder for each round, so that the second way of opening also meets a library
        // without the table.
        TemporaryFolder folder;
        const fs::path library = olderLibrary(folder, 2);
        DatabaseCalls calls;
        Console quiet;
        ASSERT_EQ(existing ? calls.openExistingDatabase(library.string())
                           : calls.openDatabase(library.string()),
                  0);
        EXPECT_TRUE(calls.factsKept()) << existing;
        EXPECT_EQ(factsColumns(library), kFactsColumns) << existing;
        EXPECT_EQ(fileRows(library.string(), "SELECT COUNT(*) FROM Files"), (Rows{{"2"}}));
    }
}

TEST(FactsTable, ReadOnlyLibraryOpensWithoutItAndWritesNoFacts) {
    TemporaryFolder folder;
    const fs::path library = olderLibrary(folder, 3);
    // The write permission is taken away before opening, so opening the library cannot add the
    // table.
    fs::permissions(library, fs::perms::owner_read | fs::perms::group_read);
    const std::string before = testing_support::readFile(library);
    DatabaseCalls calls;
    Console quiet;
    ASSERT_EQ(calls.openExistingDatabase(library.string()), 0);
    EXPECT_FALSE(calls.factsKept());
    EXPECT_EQ(calls.getFiles().size(), 3u);
    // With no table to write to, the call reports 0 rows written.
    EXPECT_EQ(calls.writeModelFacts({measuredRow(1)}), 0u);
    // The list is empty although getFiles() finds three files: where facts cannot be kept, no file
    // is offered with a facts state.
    EXPECT_TRUE(calls.filesWithFactsState().empty());
    // The bytes of the file are compared, so neither opening nor the attempted write may have
    // touched it.
    EXPECT_EQ(testing_support::readFile(library), before);
}

TEST(FactsWrites, RowsGoInBatchesOfAtMostFiveHundredAndReadBackAsWritten) {
    TemporaryFolder folder;
    const fs::path library = olderLibrary(folder, 1201);
    DatabaseCalls calls;
    Console quiet;
    ASSERT_EQ(calls.openDatabase(library.string()), 0);
    std::vector<ModelFactsRow> rows;
    for (int i = 1; i <= 1201; ++i) {
        rows.push_back(measuredRow(i));
    }
    int commits = 0;
    // Counts the transactions committed on this connection. 1201 rows in batches of at most 500 go
    // in as 500, 500 and 201, hence the 3 expected below.
    sqlite3_commit_hook(calls.db.get(), commitsOf, &commits);
    EXPECT_EQ(calls.writeModelFacts(rows), 1201u);
    // The hook points at the local counter, which is destroyed before calls is, so it has to be
    // removed within the test.
    sqlite3_commit_hook(calls.db.get(), nullptr, nullptr);
    EXPECT_EQ(commits, 3);
    EXPECT_EQ(calls.lastFactsOutcome(), LibraryOutcome::Done);

    // The rows are read from the file as text: a Z size of 2 shows as 2.0 because the value is a
    // real number, closed is 1, and the absent problem shows as NULL.
    EXPECT_EQ(
        fileRows(library.string(),
                 "SELECT FileUID, FileSize, FileTime, SizeX, SizeY, SizeZ, Triangles, Volume, "
                 "Closed, Fingerprint, Problem FROM ModelFacts WHERE FileUID = 2"),
        (Rows{{"2", "686", "1700000002", "20.5", "0.1", "2.0", "12", "8000.25", "1", "ab2",
               "NULL"}}));
    // File 7 has an odd FileUID, so this read also covers a row that is not closed.
    const std::optional<ModelFactsRow> read = calls.factsForLocation("/m/f7.stl");
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->measured);
    EXPECT_EQ(read->fileUid, 7);
    EXPECT_EQ(read->fileSize, 691);
    EXPECT_EQ(read->sizeZ, 7.0);
    EXPECT_EQ(read->volume, 8000.25);
    EXPECT_FALSE(read->closed);
    EXPECT_EQ(read->fingerprint, "ab7");
    // A location the library does not hold gives no row, in contrast to a file whose measuring
    // failed, which does give one.
    EXPECT_FALSE(calls.factsForLocation("/m/elsewhere.stl").has_value());
}

TEST(FactsWrites, AFileMeasuredAgainKeepsOneRowAndAFailureLeavesTheFactsNull) {
    TemporaryFolder folder;
    const fs::path library = olderLibrary(folder, 2);
    DatabaseCalls calls;
    Console quiet;
    ASSERT_EQ(calls.openDatabase(library.string()), 0);
    ASSERT_EQ(calls.writeModelFacts({measuredRow(1), measuredRow(2)}), 2u);
    // Carries only the size, the time and the problem; measured keeps its default of false.
    ModelFactsRow failed;
    failed.fileUid = 1;
    failed.fileSize = 3;
    failed.fileTime = 1800000000;
    failed.problem = "Bob's file: \"not STL\"";
    ASSERT_EQ(calls.writeModelFacts({failed}), 1u);
    // The second write replaced the whole row of file 1: the sizes, triangles and fingerprint
    // stored before are NULL now, not left over next to the problem. The row of file 2 is as it
    // was. The quotes and the apostrophe in the problem text come back unchanged.
    EXPECT_EQ(fileRows(library.string(), "SELECT * FROM ModelFacts ORDER BY FileUID"),
              (Rows{{"1", "3", "1800000000", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL",
                     "Bob's file: \"not STL\""},
                    {"2", "686", "1700000002", "20.5", "0.1", "2.0", "12", "8000.25", "1", "ab2",
                     "NULL"}}));
    const std::optional<ModelFactsRow> read = calls.factsForLocation("/m/f1.stl");
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->measured);
    EXPECT_EQ(read->problem, failed.problem);
}

TEST(FactsWrites, FilesComeWithTheSizeAndTimeTheyWereMeasuredAt) {
    TemporaryFolder folder;
    const fs::path library = olderLibrary(folder, 3);
    DatabaseCalls calls;
    Console quiet;
    ASSERT_EQ(calls.openDatabase(library.string()), 0);
    ASSERT_EQ(calls.writeModelFacts({measuredRow(2)}), 1u);
    // Files without facts are listed too, with hasFacts false, so a caller can tell what is still
    // to be measured.
    const std::vector<FileFactsState> files = calls.filesWithFactsState();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].fileUid, 1);
    EXPECT_EQ(files[0].location, "/m/f1.stl");
    EXPECT_FALSE(files[0].hasFacts);
    EXPECT_TRUE(files[1].hasFacts);
    // The size and time are those stored with the facts, 684 + 2 and 1700000000 + 2; no file
    // exists at the location to take them from.
    EXPECT_EQ(files[1].measuredSize, 686);
    EXPECT_EQ(files[1].measuredTime, 1700000002);
    EXPECT_FALSE(files[2].hasFacts);
}

TEST(FactsWrites, PagesOfFilesFollowOneAnotherWithoutGapsOrRepeats) {
    TemporaryFolder folder;
    const fs::path library = olderLibrary(folder, 7);
    DatabaseCalls calls;
    Console quiet;
    ASSERT_EQ(calls.openDatabase(library.string()), 0);
    ASSERT_EQ(calls.writeModelFacts({measuredRow(3)}), 1u);
    const std::vector<FileFactsState> whole = calls.filesWithFactsState();
    ASSERT_EQ(whole.size(), 7u);
    std::vector<FileFactsState> paged;
    // Each page holds the FileUIDs above this bound, so it starts at the smallest value of the
    // type to leave out no ordinary FileUID.
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    std::size_t pages = 0;
    for (;;) {
        const std::vector<FileFactsState> page = calls.filesWithFactsState(after, 3);
        ASSERT_LE(page.size(), 3u);
        // An empty page is the end mark. Seven files in pages of three come as 3, 3 and 1, and the
        // fourth call finds nothing and is not counted.
        if (page.empty()) {
            break;
        }
        ++pages;
        paged.insert(paged.end(), page.begin(), page.end());
        // The last FileUID of a page is the next bound. This works because pages come in ascending
        // order and the bound itself is excluded; otherwise files would be repeated or skipped.
        after = page.back().fileUid;
    }
    EXPECT_EQ(pages, 3u);
    ASSERT_EQ(paged.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(paged[i].fileUid, whole[i].fileUid);
        EXPECT_EQ(paged[i].location, whole[i].location);
        EXPECT_EQ(paged[i].hasFacts, whole[i].hasFacts);
    }
    // Index 2 is file 3, the only one with facts, so the state must survive paging as well as the
    // ids.
    EXPECT_TRUE(paged[2].hasFacts);
}

TEST(FactsWrites, ALockedLibraryWritesNothingAndSaysItIsBusy) {
    TemporaryFolder folder;
    const fs::path library = olderLibrary(folder, 2);
    DatabaseCalls calls;
    Console quiet;
    ASSERT_EQ(calls.openDatabase(library.string()), 0);
    // Shortens the wait for a lock, so that the busy result comes soon.
    calls.setLockWait(testing_support::kShortLockWait);
    {
        // The lock is held only inside this block. The same write after it succeeds, which shows
        // that being busy left nothing behind that blocks a retry.
        testing_support::LibraryLock lock(library.string());
        EXPECT_EQ(calls.writeModelFacts({measuredRow(1)}), 0u);
        EXPECT_EQ(calls.lastFactsOutcome(), LibraryOutcome::Busy);
    }
    // The facts' outcome is their own: the window's last operation is not disturbed.
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
    EXPECT_EQ(calls.writeModelFacts({measuredRow(1)}), 1u);
    EXPECT_EQ(fileRows(library.string(), "SELECT COUNT(*) FROM ModelFacts"), (Rows{{"1"}}));
}

}  // namespace
