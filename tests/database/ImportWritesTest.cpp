/*
 * Tests the import from staging to commit: stageFiles() keeps the new model files, and
 * importStagedFiles() stores the files, their folders as tags and the links between both, or rolls
 * everything back. Some tests run a single phase, such as insertFileTagIntersections(), by filling
 * filePaths or fileRecords themselves. Results are checked in the tables, on the captured console
 * and in the logs written to the temporary working folder. Failures are provoked by an authorizer,
 * a trigger, a reader that blocks the commit or a database that may not grow.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "database/DatabaseTestSupport.h"
#include "platform/LogFiles.h"
#include "support/LibraryFile.h"
#include "support/LibraryLock.h"
#include "support/TestSupport.h"

namespace {

using database_testing::Console;
using database_testing::LibraryTest;
using database_testing::Refusal;
using testing_support::readFile;
using testing_support::Rows;
using Lines = std::vector<std::string>;
using WideList = std::vector<WideString>;

// What intersect.sql holds when no link was left to write: the start and end of the statement with
// nothing between them.
const char kEmptyLinkStatement[] = "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES ;";

// Searching backwards from position 0 can match only at the start of the line, which makes rfind a
// prefix test that does not scan the rest.
bool hasLineStartingWith(const Lines& lines, const std::string& prefix) {
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Adds short readers for the tables and logs to an opened library. The table readers go through
// the library's path instead of calls.db, so they still work after an import that closed its
// connection.
class ImportWrites : public LibraryTest {
protected:
    // Applies to failing imports as well: a phase that gives up early must still have finalized
    // its statements.
    void TearDown() override { EXPECT_EQ(database_testing::liveStatements(calls), 0); }

    Rows files() const { return query("SELECT FileUID, FileName, FileLocation FROM Files"); }
    Rows tags() const { return query("SELECT TagName FROM Tags ORDER BY TagUID"); }

    // Each link as "file location > tag name", in file and tag order.
    Lines links() const {
        // The joins drop a link whose file or tag row does not exist, so such a link would be
        // missing from these lines; tests that must see it read FileTagIntersection itself.
        Lines result;
        for (const auto& row : query("SELECT f.FileLocation || ' > ' || t.TagName FROM "
                                     "FileTagIntersection l JOIN Files f USING (FileUID) JOIN "
                                     "Tags t USING (TagUID) ORDER BY l.FileUID, l.TagUID")) {
            result.push_back(row[0]);
        }
        return result;
    }

    std::string log(const std::string& name) const { return readFile(folder / name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder / name); }

    // Staged data must be gone after an import, whether it was committed or rolled back, or the
    // next import would take it up again.
    void expectListsEmpty() const {
        EXPECT_TRUE(calls.filePaths.empty());
        EXPECT_TRUE(calls.fileRecords.empty());
        EXPECT_TRUE(calls.tagNames.empty());
    }
};

// The stored locations are in the library beforehand; staged and errors are what stageFiles() must
// keep and print for the given paths.
struct StageCase {
    std::string name;
    std::vector<std::string> stored;
    WideList paths;
    WideList staged;
    Lines errors;
};

class StageFiles : public ImportWrites, public ::testing::WithParamInterface<StageCase> {};

TEST_P(StageFiles, KeepsNewModelFilesInTheirOrder) {
    const StageCase& c = GetParam();
    for (const std::string& location : c.stored) {
        // The location goes into the SQL as it is, so the stored locations of the cases must not
        // contain an apostrophe.
        run("INSERT INTO Files (FileName, FileLocation) VALUES ('x', '" + location + "')");
    }
    // Staging starts this error log anew; the old text must be gone afterwards.
    folder.write("InsertErrors.log", "from before");
    // A path left from an earlier staging must be replaced, not kept in front of the new ones.
    calls.filePaths = {u"/left/over.stl"};
    Console console;
    calls.stageFiles(c.paths);
    EXPECT_EQ(calls.filePaths, c.staged);
    EXPECT_EQ(console.errors.lines(), c.errors);
    EXPECT_EQ(console.output.text(), "");
    EXPECT_EQ(log("InsertErrors.log"), "");
}

const char kNoneLeft[] = "All files are either invalid or already exist in the database.";

INSTANTIATE_TEST_SUITE_P(
    Paths, StageFiles,
    ::testing::Values(StageCase{"ModelExtensionsInAnyLetterCase",
                                {},
                                {u"\\\\?\\D:\\M\\a.stl", u"\\\\?\\D:\\M\\b.STL",
                                 u"\\\\?\\D:\\M\\c.obj", u"\\\\?\\D:\\M\\d.txt", u"/m/e.Obj"},
                                {u"\\\\?\\D:\\M\\a.stl", u"\\\\?\\D:\\M\\b.STL",
                                 u"\\\\?\\D:\\M\\c.obj", u"/m/e.Obj"},
                                {}},
                      StageCase{"PrintFormatsInAnyLetterCase",
                                {},
                                {u"/m/a.3mf", u"/m/b.3MF", u"/m/c.ply", u"/m/d.PlY", u"/m/e.3mx",
                                 u"/m/f.pl", u"/m/g.3mf.zip"},
                                {u"/m/a.3mf", u"/m/b.3MF", u"/m/c.ply", u"/m/d.PlY"},
                                {}},
                      StageCase{
                          "OnlyTheLastFourCharactersCount",
                          {},
                          {u"stl", u".stl", u"/m/x.stlx", u"/m/xstl", u"/m/x.st", u"/m/x.s\u0074l"},
                          {u".stl", u"/m/x.stl"},
                          {}},
                      StageCase{"NoModelFile",
                                {},
                                {u"/m/a.txt"},
                                {},
                                {"No valid files with specified extensions to insert.", kNoneLeft}},
                      StageCase{"KnownLocationsDropped",
                                {"/m/a.stl"},
                                {u"/m/a.stl", u"/m/b.stl", u"/M/a.stl"},
                                {u"/m/b.stl", u"/M/a.stl"},
                                {}},
                      StageCase{"AllKnown", {"/m/a.stl"}, {u"/m/a.stl"}, {}, {kNoneLeft}}),
    testing_support::CaseName());

TEST(ImportWritesFailures, StagingWhoseLocationQueryFailsStagesNothingAndTheImportFails) {
    testing_support::TemporaryFolder folder;
    testing_support::WorkingDirectory inFolder(folder.path());
    DatabaseCalls calls;
    // This database has no Files table, so the lookup of known locations cannot be prepared.
    ASSERT_EQ(calls.openExistingDatabase((folder / "plain.db").string()), 0);
    Console console;
    calls.stageFiles({u"/m/a.stl"});
    EXPECT_TRUE(calls.filePaths.empty());
    EXPECT_EQ(console.errors.lines(), (Lines{"Failed to prepare statement: no such table: Files"}));
    // The import returns 0 although it failed. The failure has to be read from lastOutcome() and
    // lastFailure().
    EXPECT_EQ(calls.importStagedFiles(), 0);
    // Nothing was looked up, so nothing is claimed: no success line, and the failure told.
    EXPECT_EQ(console.output.text(), "");
    // The console holds both calls' output: the first line comes from staging, the second from the
    // import.
    EXPECT_EQ(console.errors.lines(), (Lines{"Failed to prepare statement: no such table: Files",
                                             "Import rolled back: no such table: Files"}));
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
    EXPECT_EQ(calls.lastFailure(), "no such table: Files");
    EXPECT_TRUE(calls.db != nullptr);
}

TEST_F(ImportWrites, StagingGivesAnOlderLibraryItsIndexes) {
    // Removes the two indexes from an open library, leaving it like one that was made without
    // them; staging alone must bring them back.
    run("DROP INDEX FilesByLocation; DROP INDEX FileTagIntersectionByTag;");
    Console quiet;
    calls.stageFiles({u"/m/a.stl"});
    // Indexes that SQLite makes itself for constraints have no SQL text, so the condition leaves
    // only those created by a statement.
    EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL "
                    "ORDER BY name"),
              (Rows{{"FileTagIntersectionByTag"}, {"FilesByLocation"}}));
}

// The last three fields are the expected content of the library after importing the paths into an
// empty one.
struct ImportCase {
    std::string name;
    WideList paths;
    Rows files;
    Rows tags;
    Lines links;
};

class ImportTree : public ImportWrites, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportTree, StoresFilesFolderTagsAndLinks) {
    const ImportCase& c = GetParam();
    Console console;
    calls.stageFiles(c.paths);
    EXPECT_EQ(calls.importStagedFiles(), 0);
    EXPECT_EQ(files(), c.files);
    EXPECT_EQ(tags(), c.tags);
    EXPECT_EQ(links(), c.links);
    // Success is told in exactly two lines, and nothing goes to the error stream.
    EXPECT_EQ(console.output.lines(), (Lines{"All files were successfully inserted.",
                                             "Successfully inserted non-duplicate tags."}));
    EXPECT_EQ(console.errors.text(), "");
    expectListsEmpty();
}

INSTANTIATE_TEST_SUITE_P(
    Trees, ImportTree,
    ::testing::Values(
        ImportCase{"WindowsLocation",
                   {u"\\\\?\\D:\\Models\\Dragons\\dragon.stl"},
                   {{"1", "dragon.stl", "\\\\?\\D:\\Models\\Dragons\\dragon.stl"}},
                   {{""}, {"D:"}, {"Models"}, {"Dragons"}},
                   {"\\\\?\\D:\\Models\\Dragons\\dragon.stl > D:",
                    "\\\\?\\D:\\Models\\Dragons\\dragon.stl > Models",
                    "\\\\?\\D:\\Models\\Dragons\\dragon.stl > Dragons"}},
        ImportCase{
            "PosixLocation",
            {u"/home/u/Models/Dragons/dragon.stl"},
            {{"1", "dragon.stl", "/home/u/Models/Dragons/dragon.stl"}},
            {{""}, {"home"}, {"u"}, {"Models"}, {"Dragons"}},
            {"/home/u/Models/Dragons/dragon.stl > home", "/home/u/Models/Dragons/dragon.stl > u",
             "/home/u/Models/Dragons/dragon.stl > Models",
             "/home/u/Models/Dragons/dragon.stl > Dragons"}},
        ImportCase{"TwoFilesOfOneFolderShareItsTag",
                   {u"/m/A/x.STL", u"/m/A/y.obj"},
                   {{"1", "x.STL", "/m/A/x.STL"}, {"2", "y.obj", "/m/A/y.obj"}},
                   {{""}, {"m"}, {"A"}},
                   {"/m/A/x.STL > m", "/m/A/x.STL > A", "/m/A/y.obj > m", "/m/A/y.obj > A"}},
        ImportCase{"LetterCaseMakesTwoTags",
                   {u"/m/Models/a.stl", u"/m/models/b.stl"},
                   {{"1", "a.stl", "/m/Models/a.stl"}, {"2", "b.stl", "/m/models/b.stl"}},
                   {{""}, {"m"}, {"Models"}, {"models"}},
                   {"/m/Models/a.stl > m", "/m/Models/a.stl > Models", "/m/models/b.stl > m",
                    "/m/models/b.stl > models"}},
        ImportCase{"FolderNamedLikeItsFileIsNoTagThroughIt",
                   {u"\\\\?\\D:\\cube.stl\\cube.stl"},
                   {{"1", "cube.stl", "\\\\?\\D:\\cube.stl\\cube.stl"}},
                   {{""}, {"D:"}},
                   {"\\\\?\\D:\\cube.stl\\cube.stl > D:"}},
        ImportCase{"PosixBackslashStaysInTheName",
                   {u"/m/a\\b/c\\d.stl"},
                   {{"1", "c\\d.stl", "/m/a\\b/c\\d.stl"}},
                   {{""}, {"m"}, {"a\\b"}},
                   {"/m/a\\b/c\\d.stl > m", "/m/a\\b/c\\d.stl > a\\b"}},
        ImportCase{
            "NamesWithQuotesAndNonAscii",
            {u"/m/Bob's \"best\"; DROP/\u00FC\u20AC.stl"},
            {{"1", "\xC3\xBC\xE2\x82\xAC.stl", "/m/Bob's \"best\"; DROP/\xC3\xBC\xE2\x82\xAC.stl"}},
            {{""}, {"m"}, {"Bob's \"best\"; DROP"}},
            {"/m/Bob's \"best\"; DROP/\xC3\xBC\xE2\x82\xAC.stl > m",
             "/m/Bob's \"best\"; DROP/\xC3\xBC\xE2\x82\xAC.stl > Bob's \"best\"; DROP"}}),
    testing_support::CaseName());

TEST_F(ImportWrites, ImportWritesItsLogs) {
    import({u"\\\\?\\D:\\Models\\Dragons\\dragon.stl"});
    EXPECT_EQ(
        log("insertFilesDebugLog.txt"),
        "Binding file name: dragon.stl and file path: \\\\?\\D:\\Models\\Dragons\\dragon.stl\n");
    EXPECT_EQ(log("insertFileTagIntersectionsDebugLog.txt"),
              "Binding file: \\\\?\\D:\\Models\\Dragons\\dragon.stl\n");
    // The links start at tag 2 because tag 1 is the one with the empty name; D:, Models and
    // Dragons are 2, 3 and 4.
    EXPECT_EQ(log("intersect.sql"),
              "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES ('1', '2'), ('1', '3'), "
              "('1', '4');");
    EXPECT_FALSE(exists("sql_query_error.log"));
    import({u"/m/b.stl"});
    // The second import adds its line to this log and keeps the first one's.
    EXPECT_EQ(
        log("insertFilesDebugLog.txt"),
        "Binding file name: dragon.stl and file path: \\\\?\\D:\\Models\\Dragons\\dragon.stl\n"
        "Binding file name: b.stl and file path: /m/b.stl\n");
}

// In the state folder every log stays within its limit while one import writes it: the logs
// that grow are started anew as they pass it (one earlier generation kept), intersect.sql keeps
// its start and says the rest was left out.
TEST_F(ImportWrites, LogsInTheLogFolderStayWithinTheirLimitThroughOneImport) {
    // Small against what 400 files write, so the growing logs have to start anew during this
    // single import.
    constexpr std::uintmax_t kLimit = 4096;
    const std::filesystem::path state = folder / "state";
    std::filesystem::create_directory(state);
    platform::setLogFolder(state.string(), kLimit);
    WideList tree;
    // Each file lies in three folders, library, top and one of d0 to d6, which gives the 1200
    // links expected below.
    for (int file = 0; file < 400; ++file) {
        tree.push_back(utf8ToWide("/library/top/d" + std::to_string(file % 7) + "/part" +
                                  std::to_string(file) + ".stl"));
    }
    import(tree);
    // The log folder is set outside the calls object and would outlast it. It is put back before
    // the first ASSERT, which could leave the test early and keep the setting for later tests in
    // the same process.
    platform::setLogFolder("");
    EXPECT_EQ(query("SELECT COUNT(*) FROM FileTagIntersection"), (Rows{{"1200"}}));
    for (const char* name : {"insertFilesDebugLog.txt", "insertFilesDebugLog.txt.1",
                             "insertFileTagIntersectionsDebugLog.txt",
                             "insertFileTagIntersectionsDebugLog.txt.1", "intersect.sql"}) {
        // The existence check comes first and ends the test if it fails, because file_size throws
        // for a missing file.
        ASSERT_TRUE(std::filesystem::exists(state / name)) << name;
        EXPECT_LE(std::filesystem::file_size(state / name), kLimit) << name;
    }
    // The newest line must be in the current log, not in the earlier generation. 399 is a multiple
    // of 7, so the last file lies in d0.
    EXPECT_NE(
        readFile(state / "insertFilesDebugLog.txt")
            .find("Binding file name: part399.stl and file path: /library/top/d0/part399.stl\n"),
        std::string::npos);
    const std::string statement = readFile(state / "intersect.sql");
    EXPECT_EQ(statement.rfind("INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES ('1', ", 0),
              0u);
    EXPECT_NE(statement.find("[the rest is left out"), std::string::npos);
    // The statement log is cut off at its limit instead of being continued in a second file, so it
    // has no earlier generation.
    EXPECT_FALSE(std::filesystem::exists(state / "intersect.sql.1"));
}

TEST_F(ImportWrites, SecondImportOfSameTreeChangesNothing) {
    // The text file is not a model, so it must be passed over in both imports.
    const WideList tree = {u"/m/A/x.stl", u"/m/B/y.obj", u"/m/notes.txt"};
    import(tree);
    // One list holds all three tables, marked F, T and L. The NULLs fill up the shorter rows,
    // since the parts of a UNION must have the same number of columns.
    const Rows before = query(
        "SELECT 'F', FileUID, FileName, FileLocation FROM Files UNION ALL SELECT 'T', TagUID, "
        "TagName, NULL FROM Tags UNION ALL SELECT 'L', FileUID, TagUID, NULL FROM "
        "FileTagIntersection");
    Console console;
    calls.stageFiles(tree);
    calls.importStagedFiles();
    // With each model known, nothing is staged, and the link phase in turn finds nothing to
    // insert. Both are told as messages, yet the import still prints its line about inserted
    // files.
    EXPECT_EQ(console.errors.lines(), (Lines{kNoneLeft, "No valid intersections to insert"}));
    EXPECT_EQ(console.output.lines(),
              (Lines{"All files were successfully inserted.", "No new tags to insert."}));
    EXPECT_EQ(log("intersect.sql"), kEmptyLinkStatement);
    EXPECT_EQ(query("SELECT 'F', FileUID, FileName, FileLocation FROM Files UNION ALL SELECT "
                    "'T', TagUID, TagName, NULL FROM Tags UNION ALL SELECT 'L', FileUID, TagUID, "
                    "NULL FROM FileTagIntersection"),
              before);
}

TEST_F(ImportWrites, LaterImportLinksNewFilesToTagsThatExistAlready) {
    import({u"/m/A/x.stl"});
    import({u"/m/A/y.stl", u"/m/C/z.stl"});
    // The second import reuses m and A and adds only C. The new file y.stl is linked to the tag
    // rows the first import made.
    EXPECT_EQ(tags(), (Rows{{""}, {"m"}, {"A"}, {"C"}}));
    EXPECT_EQ(links(), (Lines{"/m/A/x.stl > m", "/m/A/x.stl > A", "/m/A/y.stl > m",
                              "/m/A/y.stl > A", "/m/C/z.stl > m", "/m/C/z.stl > C"}));
}

TEST_F(ImportWrites, LinkPhaseUsesTheLastRowOfALocationStoredTwice) {
    // The same location is stored under FileUIDs 5 and 9, so a lookup by location finds two rows
    // and has to choose one.
    run("INSERT INTO Files VALUES (5, 'a.stl', '/m/a.stl'), (9, 'a.stl', '/m/a.stl');"
        "INSERT INTO Tags VALUES (1, 'm');");
    // Filling filePaths by hand runs the link phase alone, without staging or inserting the file
    // again.
    calls.filePaths = {u"/m/a.stl"};
    Console quiet;
    EXPECT_EQ(calls.insertFileTagIntersections(), 0);
    EXPECT_EQ(query("SELECT FileUID, TagUID FROM FileTagIntersection"), (Rows{{"9", "1"}}));
}

struct LinkPhaseCase {
    std::string name;
    // SQLite's limit of parameters per statement; 0 keeps the default.
    int parameterLimit;
};

class LinkPhase : public ImportWrites, public ::testing::WithParamInterface<LinkPhaseCase> {};

// What looking up every file, its folders' tags and every pair one by one gives: the last row of
// a location stored twice, every tag of a name stored twice, no link that exists, nothing twice
// for a location staged twice, and the missing file reported in its place.
TEST_P(LinkPhase, LinksAsLookingUpEachFileAndPairWould) {
    // The rows are set up to collide: location a.stl is stored as 5 and 9, the tag name x as 4 and
    // 2, file 3 already has its link to m, and the older row 5 has a link that must stay as it is.
    // Tag z matches no folder.
    run("INSERT INTO Files VALUES (5, 'a.stl', '/m/x/a.stl'), (3, 'b.stl', '/m/y/b.stl'),"
        "  (9, 'a.stl', '/m/x/a.stl'), (4, 'c.stl', '/m/c.stl');"
        "INSERT INTO Tags VALUES (1, 'm'), (4, 'x'), (3, 'y'), (2, 'x'), (7, 'z');"
        "INSERT INTO FileTagIntersection VALUES (3, 1), (5, 2);");
    if (GetParam().parameterLimit > 0) {
        // A limit of 2 forces lookups with many values to be split into small statements. Results
        // and their order must be the same as with the default limit.
        sqlite3_limit(db(), SQLITE_LIMIT_VARIABLE_NUMBER, GetParam().parameterLimit);
    }
    calls.filePaths = {u"/m/x/a.stl", u"/m/q/missing.stl", u"/m/y/b.stl", u"/m/x/a.stl",
                       u"/m/c.stl"};
    Console console;
    // A staged file missing from the library is reported but does not stop the phase, which still
    // returns 0.
    EXPECT_EQ(calls.insertFileTagIntersections(), 0);
    EXPECT_EQ(console.errors.lines(),
              (Lines{"No file UID found for file: missing.stl", "FileLocation: /m/q/missing.stl"}));
    // In staging order: a.stl is row 9 and gets m and both tags named x; the missing file gives
    // nothing; b.stl gets only y, as its link to m exists; the second a.stl adds nothing; c.stl
    // gets m.
    EXPECT_EQ(log("intersect.sql"),
              "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES ('9', '1'), ('9', '2'), "
              "('9', '4'), ('3', '3'), ('4', '1');");
    // The five new links plus the two stored before make seven rows, and row 5 gained none.
    EXPECT_EQ(
        query("SELECT FileUID, TagUID FROM FileTagIntersection ORDER BY FileUID, TagUID"),
        (Rows{{"3", "1"}, {"3", "3"}, {"4", "1"}, {"5", "2"}, {"9", "1"}, {"9", "2"}, {"9", "4"}}));
    // This log names each staged path in order, the missing one and the repeated one included, so
    // it does not tell which links were made.
    EXPECT_EQ(log("insertFileTagIntersectionsDebugLog.txt"),
              "Binding file: /m/x/a.stl\nBinding file: /m/q/missing.stl\nBinding file: "
              "/m/y/b.stl\nBinding file: /m/x/a.stl\nBinding file: /m/c.stl\n");
}

INSTANTIATE_TEST_SUITE_P(Limits, LinkPhase,
                         ::testing::Values(LinkPhaseCase{"DefaultParameterLimit", 0},
                                           LinkPhaseCase{"TwoParametersPerStatement", 2}),
                         testing_support::CaseName());

TEST_F(ImportWrites, LinkPhaseLeavesOutLinksThatExist) {
    run("INSERT INTO Files VALUES (1, 'a.stl', '/m/x/a.stl');"
        "INSERT INTO Tags VALUES (1, 'm'), (2, 'x');"
        "INSERT INTO FileTagIntersection VALUES (1, 1);");
    calls.filePaths = {u"/m/x/a.stl"};
    Console console;
    EXPECT_EQ(calls.insertFileTagIntersections(), 0);
    EXPECT_EQ(console.errors.text(), "");
    // Only the missing pair is in the statement; the link to m was there before and is left out
    // without a message.
    EXPECT_EQ(log("intersect.sql"),
              "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES ('1', '2');");
    EXPECT_EQ(query("SELECT FileUID, TagUID FROM FileTagIntersection ORDER BY TagUID"),
              (Rows{{"1", "1"}, {"1", "2"}}));
}

TEST_F(ImportWrites, LinkPhaseReportsAFileThatIsNotInTheLibrary) {
    calls.filePaths = {u"\\\\?\\D:\\M\\zz.stl"};
    Console console;
    EXPECT_EQ(calls.insertFileTagIntersections(), 0);
    // The name in the first message is the part after the last backslash of the Windows location.
    // With its one file unknown the phase has no links at all, hence the third line, but it still
    // returns 0.
    EXPECT_EQ(console.errors.lines(),
              (Lines{"No file UID found for file: zz.stl", "FileLocation: \\\\?\\D:\\M\\zz.stl",
                     "No valid intersections to insert"}));
    EXPECT_EQ(log("intersect.sql"), kEmptyLinkStatement);
}

TEST_F(ImportWrites, InsertFilesThatCannotPrepareLogsItsStatement) {
    // Filling fileRecords by hand runs the file insert alone, without staging.
    calls.fileRecords = {{u"a.stl", u"/m/a.stl"}};
    // The authorizer denies INSERT on Files, so the statement already fails while being prepared.
    // SQLite reports that as code 23, not authorized.
    Refusal refusal(calls.db, SQLITE_INSERT, "Files");
    Console console;
    // True means failure here, unlike the counts and zero codes of other calls in these tests.
    EXPECT_TRUE(calls.insertFiles());
    EXPECT_EQ(console.errors.lines(), (Lines{"Extended Error Code: 23",
                                             "Failed to prepare statement batchInsertSQL: not "
                                             "authorized"}));
    // The log keeps the statement with its placeholders, one pair for the single record, and not
    // the bound values.
    EXPECT_EQ(log("sql_query_error.log"),
              "INSERT INTO Files (FileName, FileLocation) VALUES (?, ?);");
}

TEST_F(ImportWrites, ImportSplitsFileInsertsAtTheParameterLimitAndKeepsTheOrder) {
    WideList tree;
    Rows expected;
    for (int i = 0; i < 10; ++i) {
        // The names run from f9 down to f0, so that FileUIDs given in alphabetical order would
        // differ from the staging order expected here.
        const std::string name = "f" + std::to_string(9 - i) + ".stl";
        tree.push_back(utf8ToWide("/m/" + name));
        expected.push_back({std::to_string(i + 1), name, "/m/" + name});
    }
    // A file takes two parameters, so at most three fit into one statement and the ten files need
    // at least four. FileUIDs must still run from 1 to 10 without a break.
    sqlite3_limit(db(), SQLITE_LIMIT_VARIABLE_NUMBER, 6);
    import(tree);
    EXPECT_EQ(files(), expected);
    EXPECT_EQ(query("SELECT COUNT(*) FROM FileTagIntersection"), (Rows{{"10"}}));
}

TEST_F(ImportWrites, TwentyThousandFilesInOneImportAreAllInsertedAndLinked) {
    WideList tree;
    // 200 folders of 100 files give 20000 files.
    for (int folderIndex = 0; folderIndex < 200; ++folderIndex) {
        for (int file = 0; file < 100; ++file) {
            tree.push_back(utf8ToWide("/library/top/d" + std::to_string(folderIndex) + "/part" +
                                      std::to_string(file) + ".stl"));
        }
    }
    import(tree);
    EXPECT_EQ(query("SELECT COUNT(*) FROM Files"), (Rows{{"20000"}}));
    // The 200 folders d0 to d199, library, top and the tag with the empty name make 203.
    EXPECT_EQ(query("SELECT COUNT(*) FROM Tags"), (Rows{{"203"}}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM FileTagIntersection"), (Rows{{"60000"}}));
    // The total of 60000 could hide a file with four links and another with two, so this counts
    // the files that do not have exactly three.
    EXPECT_EQ(query("SELECT COUNT(*) FROM Files f WHERE (SELECT COUNT(*) FROM "
                    "FileTagIntersection l WHERE l.FileUID = f.FileUID) <> 3"),
              (Rows{{"0"}}));
    // FileUID 12345 is the path at index 12344, which is 123 * 100 + 44: folder d123, file part44.
    // This shows that the order held over many statements.
    EXPECT_EQ(query("SELECT FileLocation FROM Files WHERE FileUID = 12345"),
              (Rows{{"/library/top/d123/part44.stl"}}));
    EXPECT_EQ(calls.getFilesByTags({"top"}).size(), 20000u);
    expectListsEmpty();
}

struct ImportFailureCase {
    std::string name;
    // Makes one write of the import fail; what it returns lives as long as the import.
    std::function<std::shared_ptr<void>(const database::Connection&, const std::string&)> inject;
    // How one of the error lines must begin. Cases whose prefix ends in a colon leave the SQLite
    // message after it open.
    std::string failurePrefix;
};

// A second connection in a read transaction keeps the import from committing.
std::shared_ptr<void> holdReadLock(const database::Connection&, const std::string& path) {
    sqlite3* reader = nullptr;
    sqlite3_open(path.c_str(), &reader);
    // BEGIN alone takes no lock; the SELECT does, and the open transaction keeps it until the
    // connection closes.
    testing_support::execute(reader, "BEGIN; SELECT COUNT(*) FROM Files;");
    // The deleter closes the connection, which ends the transaction, so the lock lasts as long as
    // the returned pointer.
    return std::shared_ptr<void>(reader,
                                 [](void* db) { sqlite3_close(static_cast<sqlite3*>(db)); });
}

// Builds an injector that denies one action on one table. The lambda keeps only the pointer to the
// table's name, so the name must outlive it, as a string literal does.
std::function<std::shared_ptr<void>(const database::Connection&, const std::string&)> refuse(
    int action, const char* table) {
    return [action, table](const database::Connection& db, const std::string&) {
        // The shared pointer to void still destroys the object as a Refusal, so the authorizer is
        // taken off when the last copy goes. The Refusal refers to the connection, which therefore
        // has to outlive it.
        return std::shared_ptr<void>(std::make_shared<Refusal>(db, action, table));
    };
}

class ImportFailures : public ImportWrites,
                       public ::testing::WithParamInterface<ImportFailureCase> {};

// Imports one tree successfully, makes a single write or lookup of a second import fail, and
// expects all three tables to be as they were before it.
TEST_P(ImportFailures, LeaveNoFileOfTheImportBehind) {
    const ImportFailureCase& c = GetParam();
    import({u"/lib/old/kept.stl"});
    const Rows filesBefore = files();
    const Rows tagsBefore = tags();
    const Lines linksBefore = links();
    // A commit held back by another program's read fails at the end of the wait.
    calls.setLockWait(testing_support::kShortLockWait);
    {
        // Lives until the end of the block, so a refusal or lock covers staging and import but is
        // gone before the tables are compared.
        const std::shared_ptr<void> injected = c.inject(calls.db, libraryPath());
        Console console;
        calls.stageFiles({u"/lib/a/x.stl", u"/lib/b/y.stl", u"/new/z.obj"});
        // A rolled back import returns 0 as well, so the return value does not show the failure;
        // the last error line does.
        EXPECT_EQ(calls.importStagedFiles(), 0);
        const Lines errors = console.errors.lines();
        EXPECT_TRUE(hasLineStartingWith(errors, c.failurePrefix)) << console.errors.text();
        // Ends the test when nothing was printed, because back() on an empty vector is undefined.
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().rfind("Import rolled back: ", 0), 0u) << errors.back();
    }
    EXPECT_EQ(files(), filesBefore);
    EXPECT_EQ(tags(), tagsBefore);
    EXPECT_EQ(links(), linksBefore);
    expectListsEmpty();
}

// The failures are spread over the import: adding files, checking and adding tags, checking,
// preparing and running the link insert, and the final commit. The later a phase fails, the more
// rows earlier phases have written, and these have to be undone too.
INSTANTIATE_TEST_SUITE_P(
    Writes, ImportFailures,
    ::testing::Values(
        ImportFailureCase{"LinkStatementFails",
                          [](const database::Connection& db, const std::string&) {
                              // The trigger lets the link statement be prepared and aborts it when
                              // it runs, which an authorizer could not do. It is part of the
                              // database and needs nothing kept alive, hence the empty pointer.
                              testing_support::execute(
                                  db.get(),
                                  "CREATE TRIGGER refuse BEFORE INSERT ON FileTagIntersection "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
                              return std::shared_ptr<void>();
                          },
                          "Failed to insert data: refused"},
        ImportFailureCase{"LinkStatementCannotPrepare",
                          refuse(SQLITE_INSERT, "FileTagIntersection"),
                          "Failed to prepare statement insertIntersect: not authorized"},
        ImportFailureCase{"LinkCheckCannotPrepare", refuse(SQLITE_READ, "FileTagIntersection"),
                          "Error preparing query to check for existing intersection "
                          "checkIntersection: "},
        ImportFailureCase{"FileInsertCannotPrepare", refuse(SQLITE_INSERT, "Files"),
                          "Failed to prepare statement batchInsertSQL: not authorized"},
        ImportFailureCase{"TagInsertCannotPrepare", refuse(SQLITE_INSERT, "Tags"),
                          "Failed to prepare statement insertTagSQL: not authorized"},
        ImportFailureCase{"TagCheckClosesTheConnection", refuse(SQLITE_READ, "Tags"),
                          "Error preparing query selectTagCheck for select: "},
        ImportFailureCase{"CommitIsRefused", holdReadLock,
                          "Import rolled back: database is locked"}),
    testing_support::CaseName());

TEST_F(ImportWrites, AbortedLinkPhaseWritesNoLinkStatement) {
    run("INSERT INTO Files VALUES (1, 'a.stl', '/m/a.stl'); INSERT INTO Tags VALUES (1, 'm');");
    calls.filePaths = {u"/m/a.stl"};
    // Denies reading the links, so the check for existing ones fails before any link is written.
    Refusal refusal(calls.db, SQLITE_READ, "FileTagIntersection");
    Console quiet;
    // An aborted phase returns 1, in contrast to one that merely finds nothing to link, which
    // returns 0.
    EXPECT_EQ(calls.insertFileTagIntersections(), 1);
    // The phase stops before the link statement is logged, so intersect.sql must not exist.
    EXPECT_FALSE(exists("intersect.sql"));
}

}  // namespace

namespace {

TEST_F(ImportWrites, ImportThatFillsTheDiskIsRolledBackAndCanBeRepeated) {
    import({u"/lib/old/kept.stl"});
    const Rows filesBefore = files();
    WideList tree;
    // 2000 files with long paths in 40 folders need far more room than the free space within the
    // few pages of a small library.
    for (int i = 0; i < 2000; ++i) {
        tree.push_back(utf8ToWide("/lib/a rather long folder name/d" + std::to_string(i % 40) +
                                  "/model number " + std::to_string(i) + ".stl"));
    }
    const std::string pages = testing_support::scalar(db(), "PRAGMA page_count");
    // The limit is set to the present size, so the database cannot get a single new page and
    // SQLite reports a full disk without one being needed. The setting belongs to this connection,
    // the one the import uses.
    run("PRAGMA max_page_count = " + pages);
    {
        Console console;
        calls.stageFiles(tree);
        calls.importStagedFiles();
        EXPECT_NE(console.errors.text().find("database or disk is full"), std::string::npos);
        ASSERT_FALSE(console.errors.lines().empty());
        EXPECT_EQ(console.errors.lines().back().rfind("Import rolled back: ", 0), 0u);
    }
    EXPECT_EQ(files(), filesBefore);
    // Having the old rows back is not enough; the file itself must be sound after the interrupted
    // growth.
    EXPECT_EQ(query("PRAGMA integrity_check"), (Rows{{"ok"}}));

    // Raises the limit so that the same tree can be imported through the same connection, which
    // the failure must have left usable.
    run("PRAGMA max_page_count = 1000000");
    import(tree);
    // The 2000 new files and the one stored first.
    EXPECT_EQ(query("SELECT COUNT(*) FROM Files"), (Rows{{"2001"}}));
    // File 1 is left out because it lies in only two folders, lib and old. The new files lie in
    // three: lib, the long one and one of d0 to d39.
    EXPECT_EQ(query("SELECT COUNT(*) FROM Files f WHERE FileUID > 1 AND (SELECT COUNT(*) FROM "
                    "FileTagIntersection l WHERE l.FileUID = f.FileUID) <> 3"),
              (Rows{{"0"}}));
}

}  // namespace

namespace {

struct StoredBefore {
    std::string name;
    // What the library holds before the import.
    std::string sql;
};

class ImportLinks : public ImportWrites, public ::testing::WithParamInterface<StoredBefore> {};

// Whatever FileUIDs the new rows get, each staged file is linked through the last row of its
// location, and the records of an earlier single step, stored first, are not taken for them.
TEST_P(ImportLinks, LinkEachStagedFileThroughTheLastRowOfItsLocation) {
    run(GetParam().sql);
    // Records left by an earlier step are inserted ahead of the staged files, so x.stl gets a row
    // that is not one of the staged ones. Linking by counting new rows from the first would go
    // wrong here.
    calls.fileRecords = {{u"old.stl", u"/m/Old/old.stl"}, {u"x.stl", u"/m/A/x.stl"}};
    import({u"/m/A/x.stl", u"/m/B/y.stl", u"/m/A/x.stl", u"/m/A/C/z.stl"});
    Lines linked = links();
    // FileUIDs differ between the cases, and with them the order links() gives, so the lines are
    // sorted before comparing.
    std::sort(linked.begin(), linked.end());
    // x.stl has three rows but each of its two links occurs once. old.stl was not staged and has
    // none.
    EXPECT_EQ(linked,
              (Lines{"/m/A/C/z.stl > A", "/m/A/C/z.stl > C", "/m/A/C/z.stl > m", "/m/A/x.stl > A",
                     "/m/A/x.stl > m", "/m/B/y.stl > B", "/m/B/y.stl > m"}));
    // Counts links held by a row whose location also has a row with a higher FileUID; there must
    // be none.
    EXPECT_EQ(query("SELECT count(*) FROM FileTagIntersection l JOIN Files f USING (FileUID) "
                    "WHERE f.FileUID < (SELECT max(FileUID) FROM Files g WHERE g.FileLocation = "
                    "f.FileLocation)"),
              (Rows{{"0"}}));
    // Two records from before plus four staged paths, with x.stl stored each time it was given,
    // make six rows.
    EXPECT_EQ(query("SELECT count(*) FROM Files WHERE FileLocation LIKE '/m/%'"), (Rows{{"6"}}));
}

// The cases vary the FileUIDs that new rows receive: counting from 1, continuing after 1000, or
// not in sequence at all. In the last case a later row can have a lower FileUID than an earlier
// one, so "last" has to mean the highest.
INSTANTIATE_TEST_SUITE_P(
    Libraries, ImportLinks,
    ::testing::Values(StoredBefore{"Empty", ""},
                      StoredBefore{"RowsWithHighFileUIDs",
                                   "INSERT INTO Files VALUES (1000, 'q.stl', '/q/q.stl'), (7, "
                                   "'r.stl', '/q/r.stl')"},
                      // SQLite then picks FileUIDs at random.
                      StoredBefore{"RowAtTheLargestFileUID",
                                   "INSERT INTO Files VALUES (9223372036854775807, 'q.stl', "
                                   "'/q/q.stl')"}),
    testing_support::CaseName());

struct KnownCase {
    std::string name;
    // How many more new paths are staged with the ones below: few against the library's 40
    // rows are looked up one by one, many are found by one read of every stored location.
    int moreNewPaths;
};

class KnownLocations : public ImportWrites, public ::testing::WithParamInterface<KnownCase> {};

TEST_P(KnownLocations, AreFoundAsTextOnly) {
    // 39 rows here and the blob row below make the 40 of the library.
    for (int i = 1; i <= 39; ++i) {
        run("INSERT INTO Files (FileName, FileLocation) VALUES ('s.stl', '/s/" + std::to_string(i) +
            ".stl')");
    }
    // Stored by another program as a blob, which no text equals.
    run("INSERT INTO Files (FileName, FileLocation) VALUES ('b.stl', CAST('/b/b.stl' AS BLOB))");
    // Files 3 and 39 are stored as text and known. The path /b/b.stl looks the same as a stored
    // location but that one is a blob, so it is kept as new.
    WideList paths{u"/s/3.stl", u"/b/b.stl", u"/n/new.stl", u"/s/39.stl"};
    WideList expected{u"/b/b.stl", u"/n/new.stl"};
    for (int i = 0; i < GetParam().moreNewPaths; ++i) {
        paths.push_back(utf8ToWide("/n/more" + std::to_string(i) + ".stl"));
        // Added paths are new as well, so they are expected behind the first two in the order they
        // were staged.
        expected.push_back(paths.back());
    }
    Console quiet;
    calls.stageFiles(paths);
    EXPECT_EQ(calls.filePaths, expected);
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
    calls.importStagedFiles();
}

INSTANTIATE_TEST_SUITE_P(Imports, KnownLocations,
                         ::testing::Values(KnownCase{"SmallAgainstTheLibrary", 0},
                                           KnownCase{"LargeAgainstTheLibrary", 20}),
                         testing_support::CaseName());

struct RestageCase {
    std::string name;
    // Imported first, in this order, which is the order of their FileUIDs.
    WideList stored;
    WideList walked;
    WideList staged;
    // Counts walked paths that are already stored, not stored rows: a known path walked twice
    // counts twice, one stored twice and walked once counts once.
    size_t known;
};

class Restaging : public ImportWrites, public ::testing::WithParamInterface<RestageCase> {
protected:
    // The locations of the rows the import added to those stored before it, in FileUID order.
    WideList addedLocations(size_t storedBefore) const {
        WideList result;
        const Rows rows = files();
        // Skips the rows that were there before. This relies on files() giving rows in FileUID
        // order with the new ones after them.
        for (size_t i = storedBefore; i < rows.size(); ++i) {
            result.push_back(utf8ToWide(rows[i][2]));
        }
        return result;
    }
};

// `count` new files of one folder, in order.
WideList newFiles(int count) {
    WideList result;
    for (int i = 0; i < count; ++i) {
        result.push_back(utf8ToWide("/t/new/" + std::to_string(i) + ".stl"));
    }
    return result;
}

// Puts the lists behind one another, so that a case can place many new files between two known
// ones.
WideList joined(std::initializer_list<WideList> lists) {
    WideList result;
    for (const WideList& list : lists) {
        result.insert(result.end(), list.begin(), list.end());
    }
    return result;
}

// A walk of a tree partly in the library, in the order it was stored or not: the UTF-16 and the
// packed UTF-8 staging keep the same new files, count the same known ones, and store them.
TEST_P(Restaging, KeepsTheNewFilesOfATreePartlyInTheLibrary) {
    const RestageCase& c = GetParam();
    import(c.stored);
    // Each stored path must have made one row, repeats included, because that number is later used
    // to skip the old rows.
    ASSERT_EQ(files().size(), c.stored.size());
    const size_t known = c.known;
    Console quiet;
    // The first staging, in UTF-16, is only inspected and never imported; the second one replaces
    // it.
    calls.stageFiles(c.walked);
    EXPECT_EQ(calls.filePaths, c.staged);
    EXPECT_EQ(calls.lastImportCounts.knownFiles, known);

    PackedPaths walked;
    for (const WideString& path : c.walked) {
        walked.push_back(wideToUtf8(path));
    }
    // Stages the same walk as packed UTF-8 and gives up the list, which is not used again.
    calls.stageFiles(std::move(walked));
    EXPECT_TRUE(calls.filePaths.empty()) << "kept in UTF-8 only";
    // The same number as before, not twice as many, so the count starts anew with each staging.
    EXPECT_EQ(calls.lastImportCounts.knownFiles, known);
    calls.importStagedFiles();
    // Compares the stored rows, since the packed staging leaves filePaths empty. Had the first
    // staging survived, the new files would appear twice.
    EXPECT_EQ(addedLocations(c.stored.size()), c.staged);
    EXPECT_EQ(calls.lastImportCounts.addedFiles, c.staged.size());
}

// Known files may come in stored order, in another order, repeated, or with strangers and gaps
// between them, and new ones may interrupt them singly or twenty in a row. A new location walked
// twice is staged twice, and files that are no models are neither staged nor counted as known. The
// last case has a folder name of 300 letters and a character that takes two units in UTF-16 and
// four bytes in UTF-8, so lengths differ between the two forms.
INSTANTIATE_TEST_SUITE_P(
    Trees, Restaging,
    ::testing::Values(
        RestageCase{"UnchangedInTheOrderStored",
                    {u"/t/a.stl", u"/t/b.stl", u"/t/c.stl"},
                    {u"/t/a.stl", u"/t/b.stl", u"/t/c.stl"},
                    {},
                    3},
        RestageCase{"NewFilesBetweenKnownOnes",
                    {u"/t/a.stl", u"/t/b.stl", u"/t/c.stl", u"/t/d.stl"},
                    {u"/t/a.stl", u"/t/n1.stl", u"/t/b.stl", u"/t/n2.obj", u"/t/c.stl", u"/t/d.stl",
                     u"/t/n3.ply"},
                    {u"/t/n1.stl", u"/t/n2.obj", u"/t/n3.ply"},
                    4},
        RestageCase{"KnownFilesInAnotherOrder",
                    {u"/t/a.stl", u"/t/b.stl", u"/t/c.stl", u"/t/d.stl"},
                    {u"/t/d.stl", u"/t/n.stl", u"/t/b.stl", u"/t/a.stl", u"/t/c.stl"},
                    {u"/t/n.stl"},
                    4},
        RestageCase{"LibraryHoldsFilesOfAnotherTreeBetween",
                    {u"/o/x.stl", u"/t/a.stl", u"/o/y.stl", u"/t/b.stl"},
                    {u"/t/a.stl", u"/t/b.stl", u"/t/n.stl"},
                    {u"/t/n.stl"},
                    2},
        RestageCase{"StoredFilesNoLongerInTheTree",
                    {u"/t/a.stl", u"/t/gone.stl", u"/t/c.stl"},
                    {u"/t/a.stl", u"/t/c.stl", u"/t/n.stl"},
                    {u"/t/n.stl"},
                    2},
        RestageCase{"KnownLocationWalkedTwice",
                    {u"/t/a.stl", u"/t/b.stl"},
                    {u"/t/a.stl", u"/t/a.stl", u"/t/n.stl", u"/t/b.stl"},
                    {u"/t/n.stl"},
                    3},
        RestageCase{"KnownLocationWalkedAgainFarOn",
                    {u"/t/a.stl", u"/t/b.stl"},
                    {u"/t/a.stl", u"/t/b.stl", u"/t/n.stl", u"/t/a.stl"},
                    {u"/t/n.stl"},
                    3},
        RestageCase{"ManyNewFilesInARowBetweenKnownOnes",
                    {u"/t/a.stl", u"/t/b.stl"},
                    joined({{u"/t/a.stl"}, newFiles(20), {u"/t/b.stl"}}),
                    newFiles(20),
                    2},
        RestageCase{"LocationStoredTwiceInTheLibrary",
                    {u"/t/a.stl", u"/t/a.stl", u"/t/b.stl"},
                    {u"/t/b.stl", u"/t/a.stl", u"/t/n.stl"},
                    {u"/t/n.stl"},
                    2},
        RestageCase{"NewLocationWalkedTwice",
                    {u"/t/a.stl"},
                    {u"/t/n.stl", u"/t/a.stl", u"/t/n.stl"},
                    {u"/t/n.stl", u"/t/n.stl"},
                    1},
        RestageCase{"OtherFilesAmongTheModels",
                    {u"/t/a.stl", u"/t/b.stl"},
                    {u"/t/a.stl", u"/t/readme.txt", u"/t/n.STL", u"/t/b.stl", u"/t/stl"},
                    {u"/t/n.STL"},
                    2},
        RestageCase{"OutsideAsciiAndLong",
                    {u"/t/\u00e9/\u65e5.stl",
                     utf8ToWide("/t/" + std::string(300, 'L') + "/\xF0\x9F\x98\x80.obj")},
                    {utf8ToWide("/t/" + std::string(300, 'L') + "/\xF0\x9F\x98\x80.obj"),
                     u"/t/\u00e9/n\u00e9.stl", u"/t/\u00e9/\u65e5.stl"},
                    {u"/t/\u00e9/n\u00e9.stl"},
                    2}),
    testing_support::CaseName());

}  // namespace
