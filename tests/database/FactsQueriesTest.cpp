#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "database/DatabaseTestSupport.h"
#include "support/ModelFactsRows.h"

namespace {

using database_testing::Console;
using database_testing::LibraryTest;
using testing_support::FactsRow;

// Six files; the facts are written by each test.
class FactsQueries : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        run("INSERT INTO Files VALUES (1, 'a.stl', '/m/a.stl'), (2, 'b.stl', '/m/b.stl'), "
            "(3, 'c.obj', '/m/c.obj'), (4, 'd.ply', '/m/d.ply'), (5, 'e.3mf', '/m/e.3mf'), "
            "(6, 'Bob''s f.stl', '/m/Bob''s f.stl');");
    }

    void TearDown() override { EXPECT_EQ(database_testing::liveStatements(calls), 0); }

    static FactsRow measured(std::int64_t fileId, double x, double y, double z,
                             const std::string& fingerprint) {
        FactsRow row;
        row.fileId = fileId;
        row.sizeX = x;
        row.sizeY = y;
        row.sizeZ = z;
        row.triangles = fileId * 100;
        row.volume = x * y * z;
        row.fingerprint = fingerprint;
        return row;
    }
};

TEST_F(FactsQueries, ALibraryWithoutTheFactsTableHasNoFactsAndNoDuplicatesAndDidNotFail) {
    // As a library that could not be given the table when it was opened (a read-only file).
    run("DROP TABLE ModelFacts");
    Console quiet;
    EXPECT_TRUE(calls.getFileFacts().empty());
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
    const DuplicateFiles duplicates = calls.getDuplicateFiles();
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
    EXPECT_TRUE(duplicates.files.empty());
    EXPECT_EQ(duplicates.groups, 0u);
    EXPECT_TRUE(quiet.errors.text().empty());
    // Reading wrote nothing: the table is still missing.
    EXPECT_EQ(query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ModelFacts'")[0][0], "0");
}

TEST_F(FactsQueries, FactsComeByLocationForMeasuredFilesOnly) {
    FactsRow boxOnly = measured(2, 40, 41, 42, "ff");
    boxOnly.triangles.reset();
    boxOnly.volume.reset();
    FactsRow failed;
    failed.fileId = 3;
    failed.problem = "The file could not be read";
    // A row of a file no longer in the library has no location to be shown at.
    testing_support::writeModelFacts(libraryPath(),
                                     {measured(1, 200, 10.5, 0.25, "aa"), boxOnly, failed,
                                      measured(6, 1, 2, 3, "bb"), measured(99, 5, 5, 5, "cc")});
    const FactsByLocation facts = calls.getFileFacts();
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
    ASSERT_EQ(facts.size(), 3u);
    const FileFacts& first = facts.at("/m/a.stl");
    EXPECT_DOUBLE_EQ(first.sizeX, 200);
    EXPECT_DOUBLE_EQ(first.sizeY, 10.5);
    EXPECT_DOUBLE_EQ(first.sizeZ, 0.25);
    EXPECT_EQ(first.triangles, 100);
    ASSERT_TRUE(first.volume.has_value());
    EXPECT_DOUBLE_EQ(*first.volume, 200 * 10.5 * 0.25);
    const FileFacts& second = facts.at("/m/b.stl");
    EXPECT_DOUBLE_EQ(second.sizeZ, 42);
    EXPECT_FALSE(second.triangles.has_value());
    EXPECT_FALSE(second.volume.has_value());
    EXPECT_EQ(facts.count("/m/Bob's f.stl"), 1u);
    EXPECT_EQ(facts.count("/m/c.obj"), 0u);
}

TEST_F(FactsQueries, DuplicatesAreTheSharedFingerprintsGroupedInTheOrderOfTheirFirstFile) {
    FactsRow unfingerprinted = measured(4, 1, 1, 1, "");
    unfingerprinted.fingerprint.reset();
    // "zz" sorts after "aa" but its first file comes first in the library.
    testing_support::writeModelFacts(
        libraryPath(),
        {measured(1, 1, 1, 1, "zz"), measured(2, 1, 1, 1, "aa"), measured(3, 1, 1, 1, "unique"),
         unfingerprinted, measured(5, 1, 1, 1, "aa"), measured(6, 1, 1, 1, "zz"),
         measured(98, 1, 1, 1, "unique"), measured(99, 1, 1, 1, "")});
    const DuplicateFiles duplicates = calls.getDuplicateFiles();
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
    EXPECT_EQ(duplicates.groups, 2u);
    EXPECT_EQ(duplicates.files, (FileList{{"a.stl", "/m/a.stl"},
                                          {"Bob's f.stl", "/m/Bob's f.stl"},
                                          {"b.stl", "/m/b.stl"},
                                          {"e.3mf", "/m/e.3mf"}}));
}

TEST_F(FactsQueries, AFactsTableThatCannotBeReadIsAFailedRead) {
    // Another program made a table of that name with other columns.
    run("DROP TABLE ModelFacts");
    run("CREATE TABLE ModelFacts (Something TEXT)");
    Console quiet;
    EXPECT_TRUE(calls.getFileFacts().empty());
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
    EXPECT_FALSE(calls.lastFailure().empty());
    calls.getDuplicateFiles();
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
}

}  // namespace
