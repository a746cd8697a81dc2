/*
 * Exercises the reads of the ModelFacts table through DatabaseCalls: facts by FileUID, duplicate
 * groups, the facts kept between calls and the version that tells when they are out of date. The
 * fixture opens a library in a temporary folder and stores six files through the connection under
 * test. Facts then mostly arrive through helpers that are given the library's path, so the tests
 * also cover what another writer leaves in the file. An empty result can mean no facts or a failed
 * read, so the tests pair results with lastOutcome().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "database/DatabaseTestSupport.h"
#include "support/LibraryFile.h"
#include "support/ModelFactsRows.h"
#include "support/TestSupport.h"

namespace {

using database_testing::Console;
using database_testing::LibraryTest;
using testing_support::FactsRow;

// Six files; the facts are written by each test.
class FactsQueries : public LibraryTest {
protected:
    // The base SetUp comes first because it opens the connection that run() uses. FileUIDs are
    // given explicitly so that tests can name files by number, and the doubled quotes in the SQL
    // store a single apostrophe, giving file 6 the name Bob's f.stl.
    void SetUp() override {
        LibraryTest::SetUp();
        run("INSERT INTO Files VALUES (1, 'a.stl', '/m/a.stl'), (2, 'b.stl', '/m/b.stl'), "
            "(3, 'c.obj', '/m/c.obj'), (4, 'd.ply', '/m/d.ply'), (5, 'e.3mf', '/m/e.3mf'), "
            "(6, 'Bob''s f.stl', '/m/Bob''s f.stl');");
    }

    // Runs after each test of the fixture, so a read that leaves a statement unfinalized fails the
    // test that called it, even when its results were right.
    void TearDown() override { EXPECT_EQ(database_testing::liveStatements(calls), 0); }

    // Triangles and volume are derived from the arguments: file 2 gets 200 triangles, and a box of
    // 1 x 2 x 3 gets the volume 6. Tests that need a missing value reset it in the returned row.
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
    // The outcome is read straight after each call, since an empty result looks the same whether
    // the table is absent or the read failed. An absent table counts as Done, with nothing printed
    // to the error stream.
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

TEST_F(FactsQueries, FactsComeByFileUIDForMeasuredFilesOfTheLibraryOnly) {
    // A box is enough for a file to be listed: this row loses its triangles and volume and is
    // still expected below, with those two values empty.
    FactsRow boxOnly = measured(2, 40, 41, 42, "ff");
    boxOnly.triangles.reset();
    boxOnly.volume.reset();
    // A row with a problem and no sizes, as a measuring that failed leaves it. It is in the table
    // but must not appear among the facts.
    FactsRow failed;
    failed.fileId = 3;
    failed.problem = "The file could not be read";
    // A row of a file no longer in the library has no location to be shown at.
    testing_support::writeModelFacts(libraryPath(),
                                     {measured(1, 200, 10.5, 0.25, "aa"), boxOnly, failed,
                                      measured(6, 1, 2, 3, "bb"), measured(99, 5, 5, 5, "cc")});
    const FactsByFileUID facts = calls.getFileFacts();
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
    // Five rows were written and three come back: file 3 has no box, and 99 has no row in Files.
    ASSERT_EQ(facts.size(), 3u);
    // The vector comparison also fixes the order, ascending by FileUID.
    EXPECT_EQ(facts.fileUids, (std::vector<std::int64_t>{1, 2, 6}));
    ASSERT_NE(facts.find(1), nullptr);
    const FileFacts& first = *facts.find(1);
    EXPECT_DOUBLE_EQ(first.sizeX, 200);
    EXPECT_DOUBLE_EQ(first.sizeY, 10.5);
    EXPECT_DOUBLE_EQ(first.sizeZ, 0.25);
    EXPECT_EQ(first.triangles, 100);
    ASSERT_TRUE(first.volume.has_value());
    EXPECT_DOUBLE_EQ(*first.volume, 200 * 10.5 * 0.25);
    ASSERT_NE(facts.find(2), nullptr);
    const FileFacts& second = *facts.find(2);
    EXPECT_DOUBLE_EQ(second.sizeZ, 42);
    EXPECT_FALSE(second.triangles.has_value());
    EXPECT_FALSE(second.volume.has_value());
    EXPECT_NE(facts.find(6), nullptr);
    EXPECT_EQ(facts.find(3), nullptr);
    EXPECT_EQ(facts.find(99), nullptr);
    // No file or facts row has the number 0; looking up an unknown FileUID gives null.
    EXPECT_EQ(facts.find(0), nullptr);
}

// A value another program or damage wrote into the facts table, and what is read of it.
struct BadFactsCase {
    // The name becomes the test's suffix. The Y size has no field here because the test fixes it
    // at 20 for each case.
    std::string name;
    double sizeX;
    double sizeZ;
    std::int64_t triangles;
    double volume;
    // The three flags are the expected verdicts. The box is judged as a whole, while triangles and
    // volume are each judged alone.
    bool boxKnown;
    bool trianglesKnown;
    bool volumeKnown;
};

class BadFacts : public FactsQueries, public ::testing::WithParamInterface<BadFactsCase> {};

// Stores one doubtful row next to a sound one and reads it in two ways that express "unknown"
// differently: getFileFacts() leaves the file out or the optional empty, whereas
// factsForLocation() fills in NaN or -1. Both must reach the same verdict on the same stored
// value.
TEST_P(BadFacts, AreReadAsUnknownWhereverFactsAreRead) {
    const BadFactsCase& c = GetParam();
    FactsRow row = measured(1, c.sizeX, 20, c.sizeZ, "aa");
    row.triangles = c.triangles;
    row.volume = c.volume;
    testing_support::writeModelFacts(libraryPath(), {row, measured(2, 1, 2, 3, "bb")});

    const FactsByFileUID facts = calls.getFileFacts();
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
    ASSERT_NE(facts.find(2), nullptr);
    // The sound row of file 2, 1 x 2 x 3, must come through with its volume of 6 whatever its
    // neighbour holds.
    EXPECT_EQ(facts.find(2)->volume, 6.0);
    const FileFacts* read = facts.find(1);
    // A file whose box is unknown is as one not measured: listed, never sorted or fitted by it.
    ASSERT_EQ(read != nullptr, c.boxKnown);
    // With an unknown box there is no entry to look into. The triangles and volume of such a case
    // are still checked through factsForLocation() below.
    if (read != nullptr) {
        EXPECT_EQ(read->sizeX, c.sizeX);
        EXPECT_EQ(read->sizeZ, c.sizeZ);
        EXPECT_EQ(read->triangles.has_value(), c.trianglesKnown);
        EXPECT_EQ(read->volume.has_value(), c.volumeKnown);
    }

    // Unlike getFileFacts(), the lookup by location returns the row even when its box is unknown,
    // and still calls it measured.
    const std::optional<ModelFactsRow> shown = calls.factsForLocation("/m/a.stl");
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->measured);
    EXPECT_EQ(std::isnan(shown->sizeX), !c.boxKnown);
    // The stored Y size is a sound 20 in each case, yet it reads as NaN as soon as X or Z is bad,
    // because a box is not given in part.
    EXPECT_EQ(std::isnan(shown->sizeY), !c.boxKnown);
    EXPECT_EQ(shown->triangles, c.trianglesKnown ? c.triangles : -1);
    EXPECT_EQ(std::isnan(shown->volume), !c.volumeKnown);
    // NaN is unequal to everything, itself included, so the stored volume can be compared only
    // where it is expected to be known.
    if (c.volumeKnown) {
        EXPECT_EQ(shown->volume, c.volume);
    }
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The cases fence in the accepted ranges. A volume of 1e18 is kept and -1e19 is not, so the bound
// applies to the magnitude, while -6000 is a valid volume. A size of 0 is kept, but -1 and 1e10
// are not. In NegativeTriangles only the triangles are lost, which shows that one bad value does
// not spoil the others.
INSTANTIATE_TEST_SUITE_P(
    Values, BadFacts,
    ::testing::Values(
        BadFactsCase{"AllSound", 10, 30, 12, 6000, true, true, true},
        BadFactsCase{"InsideOutVolumeIsAFact", 10, 30, 12, -6000, true, true, true},
        BadFactsCase{"FlatBoxIsAFact", 10, 0, 2, 0, true, true, true},
        BadFactsCase{"VolumeAtTheBound", 10, 30, 12, 1e18, true, true, true},
        BadFactsCase{"HugeVolume", 10, 30, 12, 1e308, true, true, false},
        BadFactsCase{"InfiniteVolume", 10, 30, 12, kInfinity, true, true, false},
        BadFactsCase{"MinusInfiniteVolume", 10, 30, 12, -kInfinity, true, true, false},
        BadFactsCase{"VolumePastTheBound", 10, 30, 12, -1e19, true, true, false},
        BadFactsCase{"NegativeTriangles", 10, 30, -5, 6000, true, false, true},
        BadFactsCase{"TrianglesPastTheBound", 10, 30, 2000000000000, 6000, true, false, true},
        BadFactsCase{"InfiniteSize", kInfinity, 30, 12, 6000, false, true, true},
        BadFactsCase{"NegativeSize", -1, 30, 12, 6000, false, true, true},
        BadFactsCase{"HugeSize", 10, 1e10, 12, 6000, false, true, true},
        BadFactsCase{"EverythingBad", 1e308, -kInfinity, -1, kInfinity, false, false, false}),
    testing_support::CaseName());

// File 40 leaves a gap after 6, so a FileUID taken from a file's position in the list would show:
// the seventh file must carry 40, not 7.
TEST_F(FactsQueries, EveryListOfFilesCarriesEachFilesFileUID) {
    // File 2 carries both tags, 40 only t and 5 only u, so that matching all tags and excluding
    // one give different lists.
    run("INSERT INTO Files VALUES (40, 'g.stl', '/m/g.stl');"
        "INSERT INTO Tags VALUES (1, 't'), (2, 'u');"
        "INSERT INTO FileTagIntersection VALUES (40, 1), (2, 1), (2, 2), (5, 2);");
    // Files 3 and 40 share a fingerprint, which makes them the one duplicate group.
    testing_support::writeModelFacts(libraryPath(),
                                     {measured(40, 1, 1, 1, "aa"), measured(3, 1, 1, 1, "aa")});
    const std::map<std::int64_t, std::string> locations = {
        {1, "/m/a.stl"}, {2, "/m/b.stl"},       {3, "/m/c.obj"}, {4, "/m/d.ply"},
        {5, "/m/e.3mf"}, {6, "/m/Bob's f.stl"}, {40, "/m/g.stl"}};
    // Checks each entry's FileUID against the location stored under it, then returns the ids in
    // list order. It uses EXPECT because an ASSERT macro cannot be used in a lambda that returns a
    // value.
    const auto idsOf = [&locations](const FileList& files) {
        std::vector<std::int64_t> ids;
        for (const FileEntry& file : files) {
            // The FileUID is the one of the row the location came from.
            const auto found = locations.find(file.fileUid);
            EXPECT_TRUE(found != locations.end() && found->second == file.second)
                << file.fileUid << " " << file.second;
            ids.push_back(file.fileUid);
        }
        return ids;
    };
    using Ids = std::vector<std::int64_t>;
    EXPECT_EQ(idsOf(calls.getFiles()), (Ids{1, 2, 3, 4, 5, 6, 40}));
    EXPECT_EQ(idsOf(calls.getFilesByTags({"t"})), (Ids{2, 40}));
    EXPECT_EQ(idsOf(calls.getFilesMatchingTags({"t", "u"}, TagMatch::All, {})), Ids{2});
    // With no wanted tags, just an excluded one, the list is the whole library without files 2 and
    // 5, which carry u.
    EXPECT_EQ(idsOf(calls.getFilesMatchingTags({}, TagMatch::Any, {"u"})), (Ids{1, 3, 4, 6, 40}));
    EXPECT_EQ(idsOf(calls.getDuplicateFiles().files), (Ids{3, 40}));
}

TEST_F(FactsQueries, TheLibraryVersionMovesWithEveryWriteAndOpenButNotWithReads) {
    // Closes and opens the same file and returns the new version. In between, with no connection,
    // there must be no version at all.
    const auto reopen = [this] {
        calls.db.close();
        EXPECT_FALSE(calls.libraryVersion().has_value());
        Console quiet;
        EXPECT_EQ(calls.openDatabase(libraryPath()), 0);
        return calls.libraryVersion();
    };
    const std::optional<LibraryVersion> opened = reopen();
    ASSERT_TRUE(opened.has_value());
    // Opened again, the same file may hold what another program wrote meanwhile, which a new
    // connection's counts cannot tell.
    const std::optional<LibraryVersion> reopened = reopen();
    ASSERT_TRUE(reopened.has_value());
    EXPECT_NE(*reopened, *opened);

    // Three different reads, after which the version must equal the one taken right after opening.
    calls.getFileFacts();
    calls.getFiles();
    calls.getDuplicateFiles();
    ASSERT_TRUE(calls.libraryVersion().has_value());
    EXPECT_EQ(*calls.libraryVersion(), *reopened);

    // A batch of facts written through this connection, as the measuring writes them.
    ModelFactsRow row;
    // Only the box is filled in; the other facts keep their defaults, since the content does not
    // matter for the version.
    row.fileUid = 1;
    row.measured = true;
    row.sizeX = 1;
    row.sizeY = 2;
    row.sizeZ = 3;
    ASSERT_EQ(calls.writeModelFacts({row}), 1u);
    const std::optional<LibraryVersion> afterOwnWrite = calls.libraryVersion();
    ASSERT_TRUE(afterOwnWrite.has_value());
    EXPECT_NE(*afterOwnWrite, *reopened);

    // This write is given the path instead of going through calls, so the version must also notice
    // changes its own connection did not make.
    testing_support::writeModelFacts(libraryPath(), {measured(2, 1, 1, 1, "aa")});
    const std::optional<LibraryVersion> afterOtherWrite = calls.libraryVersion();
    ASSERT_TRUE(afterOtherWrite.has_value());
    EXPECT_NE(*afterOtherWrite, *afterOwnWrite);
    // Reading the version is no change of its own.
    EXPECT_EQ(*calls.libraryVersion(), *afterOtherWrite);
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
}

// Files 1 and 6 share "zz", and 2 and 5 share "aa", which makes two groups. The "unique" of file 3
// is repeated only by row 98, which belongs to no file of the library, so it forms no group.
TEST_F(FactsQueries, DuplicatesAreTheSharedFingerprintsGroupedInTheOrderOfTheirFirstFile) {
    FactsRow unfingerprinted = measured(4, 1, 1, 1, "");
    // Without a fingerprint, file 4 cannot be a duplicate of anything.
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
    // Groups follow their first file, 1 before 2, and files within a group follow their FileUIDs:
    // 1, 6, then 2, 5.
    EXPECT_EQ(duplicates.files, (FileList{{"a.stl", "/m/a.stl"},
                                          {"Bob's f.stl", "/m/Bob's f.stl"},
                                          {"b.stl", "/m/b.stl"},
                                          {"e.3mf", "/m/e.3mf"}}));
}

TEST_F(FactsQueries, AFactsTableThatCannotBeReadIsAFailedRead) {
    // Another program made a table of that name with other columns.
    run("DROP TABLE ModelFacts");
    // The table exists but lacks the columns the reads need. That is a failure with a message, in
    // contrast to a table that is absent, which counts as Done.
    run("CREATE TABLE ModelFacts (Something TEXT)");
    Console quiet;
    EXPECT_TRUE(calls.getFileFacts().empty());
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
    EXPECT_FALSE(calls.lastFailure().empty());
    calls.getDuplicateFiles();
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
}

// currentFileFacts() hands out a pointer to facts it keeps. The test follows it through an
// unchanged library, a change by another writer and a read that fails.
TEST_F(FactsQueries, CurrentFactsFollowTheLibraryAndAFailedReadKeepsNone) {
    testing_support::writeModelFacts(libraryPath(), {measured(1, 1, 2, 3, "aa")});
    const FactsByFileUID* first = calls.currentFileFacts();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->fileUids, (std::vector<std::int64_t>{1}));
    // The same address comes back while the library is unchanged.
    EXPECT_EQ(calls.currentFileFacts(), first);
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);

    // Another program's write is seen at the next look.
    testing_support::writeModelFacts(libraryPath(), {measured(2, 4, 5, 6, "bb")});
    // From here on only the new pointer is used, as the facts behind the earlier one belonged to
    // the library before the change.
    const FactsByFileUID* changed = calls.currentFileFacts();
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->fileUids, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(calls.currentFileFacts(), changed);

    // Another program made a table of that name with other columns.
    testing_support::executeSql(libraryPath(),
                                "DROP TABLE ModelFacts; CREATE TABLE ModelFacts (Something TEXT)");
    Console quiet;
    // A failed read gives null instead of the facts read before, so a caller has to test the
    // pointer each time.
    EXPECT_EQ(calls.currentFileFacts(), nullptr);
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
}

}  // namespace
