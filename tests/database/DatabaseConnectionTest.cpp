/*
 * Checks what opening a library does to the file's schema, to the console and to a connection that
 * is already open. Most tests prepare a file in a temporary folder, open it through DatabaseCalls
 * and compare the captured output, the return value and the schema SQLite stored. openDatabase
 * reports on the tables and creates missing ones, while openExistingDatabase leaves the schema
 * alone and prints nothing when it succeeds. A Console has to be alive during a call for its text
 * to be captured, which is why some tests put one in a scope of its own.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "database/DatabaseTestSupport.h"
#include "support/LibraryFile.h"
#include "support/TestSupport.h"

namespace {

using database_testing::Console;
using testing_support::Rows;
using testing_support::rows;
using testing_support::TemporaryFolder;

const char kFilesCreate[] =
    "CREATE TABLE Files (FileUID INTEGER PRIMARY KEY, FileName VARCHAR, FileLocation VARCHAR)";
const char kTagsCreate[] = "CREATE TABLE Tags (TagUID INTEGER PRIMARY KEY, TagName VARCHAR)";
// SQLite stores a CREATE statement as it was written, so this text serves both to build old
// libraries and as the expected schema of a new one.
const char kLinksCreate[] =
    "CREATE TABLE FileTagIntersection (FileUID INTEGER, TagUID INTEGER, PRIMARY KEY(FileUID, "
    "TagUID), FOREIGN KEY(FileUID) REFERENCES Files(FileUID), FOREIGN KEY(TagUID) REFERENCES "
    "Tags(TagUID))";

// Builds a file with the given statements through a connection of its own.
void prepareFile(const std::string& path, const std::vector<std::string>& statements) {
    sqlite3* db = nullptr;
    // A failed assertion ends this helper only; the test that called it goes on.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    for (const std::string& sql : statements) {
        testing_support::execute(db, sql);
    }
    // Closed before the code under test opens the same file, so the two connections do not meet.
    // With no statements given, no table has been written, which is how the new library case is
    // made.
    sqlite3_close(db);
}

Rows schemaOf(const std::string& path) {
    sqlite3* db = nullptr;
    // Opened for reading only, so that looking at the schema can neither create a missing file nor
    // change an existing one.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The order of rowid is the order of creation in these files, and the tests that use this
    // function rely on it.
    Rows result = rows(db, "SELECT type, name, sql FROM sqlite_master ORDER BY rowid");
    sqlite3_close(db);
    return result;
}

// One starting state of a library: the statements that build it, and the lines that opening it
// must print, in order.
struct OpenCase {
    std::string name;
    std::vector<std::string> existing;
    std::vector<std::string> output;
};

class OpenDatabase : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenDatabase, ReportsEachTableAndCreatesTheMissingOnes) {
    const OpenCase& c = GetParam();
    TemporaryFolder folder;
    const std::string path = (folder / "library.db").string();
    prepareFile(path, c.existing);
    DatabaseCalls calls;
    Console console;
    // Missing tables are no failure: the result is 0 whether the tables were found or had to be
    // created.
    EXPECT_EQ(calls.openDatabase(path), 0);
    EXPECT_TRUE(calls.db != nullptr);
    EXPECT_EQ(console.output.lines(), c.output);
    EXPECT_EQ(console.errors.text(), "");
    // The names are sorted inside the subquery, so the expected text does not depend on the order
    // of creation. The same seven tables must result from each starting state.
    EXPECT_EQ(testing_support::scalar(
                  calls.db.get(),
                  "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
                  "type='table' ORDER BY name)"),
              "FileTagIntersection,Files,ImportRoots,MissingFiles,ModelFacts,TagAliases,Tags");
    EXPECT_TRUE(calls.factsKept());
    // A statement that was not finalized would keep sqlite3_close from closing the connection.
    EXPECT_EQ(database_testing::liveStatements(calls), 0);
}

// The messages tell of three tables only. ImportRoots, MissingFiles, ModelFacts and TagAliases are
// absent from all of these starting states and are created without a word.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenDatabase,
    ::testing::Values(OpenCase{"NewFile",
                               {},
                               {"Opened SQLite3 database successfully.",
                                "Files Table does not exist.",
                                "Tag Table does not exist, creating.",
                                "FileTagIntersection Table does not exist."}},
                      OpenCase{"AllTables",
                               {kFilesCreate, kTagsCreate, kLinksCreate},
                               {"Opened SQLite3 database successfully.", "Files Table exists.",
                                "Tag Table exists.", "FileTagIntersection Table exists."}},
                      OpenCase{"OnlyFiles",
                               {kFilesCreate},
                               {"Opened SQLite3 database successfully.", "Files Table exists.",
                                "Tag Table does not exist, creating.",
                                "FileTagIntersection Table does not exist."}}),
    testing_support::CaseName());

TEST(DatabaseConnection, NewLibraryHoldsExactlyTheThreeTablesTheFactsTableAndTheTwoIndexes) {
    TemporaryFolder folder;
    const std::string path = (folder / "library.db").string();
    {
        // The scope closes the connection before the file is read back through another one.
        DatabaseCalls calls;
        Console quiet;
        ASSERT_EQ(calls.openDatabase(path), 0);
    }
    // Compared by order and by exact text, so moving a CREATE statement or changing a space in one
    // fails here. SQLite makes the automatic index itself for the two-column primary key, so it
    // has no SQL text. The tables declared WITHOUT ROWID are stored by their key and get no such
    // entry, and an INTEGER PRIMARY KEY is the rowid itself.
    const Rows expected = {
        {"table", "Files",
         "CREATE TABLE Files (FileUID INTEGER PRIMARY KEY, FileName VARCHAR, FileLocation "
         "VARCHAR)"},
        {"table", "Tags", "CREATE TABLE Tags (TagUID INTEGER PRIMARY KEY, TagName VARCHAR)"},
        {"table", "FileTagIntersection", kLinksCreate},
        {"index", "sqlite_autoindex_FileTagIntersection_1", "NULL"},
        {"index", "FilesByLocation", "CREATE INDEX FilesByLocation ON Files(FileLocation)"},
        {"index", "FileTagIntersectionByTag",
         "CREATE INDEX FileTagIntersectionByTag ON FileTagIntersection(TagUID, FileUID)"},
        {"table", "ModelFacts",
         "CREATE TABLE ModelFacts (FileUID INTEGER PRIMARY KEY, FileSize INTEGER, FileTime "
         "INTEGER, SizeX REAL, SizeY REAL, SizeZ REAL, Triangles INTEGER, Volume REAL, Closed "
         "INTEGER, Fingerprint TEXT, Problem TEXT)"},
        {"table", "ImportRoots",
         "CREATE TABLE ImportRoots (Location TEXT PRIMARY KEY, LastImport INTEGER) WITHOUT "
         "ROWID"},
        {"table", "MissingFiles",
         "CREATE TABLE MissingFiles (FileUID INTEGER PRIMARY KEY, Since INTEGER)"},
        {"table", "TagAliases",
         "CREATE TABLE TagAliases (FromName TEXT PRIMARY KEY, ToName TEXT) WITHOUT ROWID"},
    };
    EXPECT_EQ(schemaOf(path), expected);
}

TEST(DatabaseConnection, ExistingLibraryGainsTheIndexesAndNothingElseChanges) {
    TemporaryFolder folder;
    const std::string path = (folder / "library.db").string();
    prepareFile(path, {kFilesCreate, kTagsCreate, kLinksCreate,
                       "INSERT INTO Files VALUES (1, 'a.stl', '/m/a.stl')"});
    DatabaseCalls calls;
    Console quiet;
    ASSERT_EQ(calls.openDatabase(path), 0);
    // The file starts with one index, the automatic one for the key of FileTagIntersection;
    // opening adds FilesByLocation and FileTagIntersectionByTag, which makes three.
    EXPECT_EQ(testing_support::scalar(calls.db.get(),
                                      "SELECT COUNT(*) FROM sqlite_master WHERE type='index'"),
              "3");
    EXPECT_EQ(rows(calls.db.get(), "SELECT * FROM Files"), (Rows{{"1", "a.stl", "/m/a.stl"}}));
}

TEST(DatabaseConnection, SchemaKeepsLinksUniqueButChecksNoForeignKey) {
    TemporaryFolder folder;
    DatabaseCalls calls;
    Console quiet;
    ASSERT_EQ(calls.openDatabase((folder / "library.db").string()), 0);
    sqlite3* db = calls.db.get();
    // No file 41 and no tag 42 exist, yet the link is accepted, so code that deletes files or tags
    // cannot count on SQLite to refuse or remove their links.
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO FileTagIntersection VALUES (41, 42)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // The same pair again breaks the primary key over both columns.
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO FileTagIntersection VALUES (41, 42)", nullptr, nullptr,
                           nullptr),
              SQLITE_CONSTRAINT);
}

TEST(DatabaseConnection, OpenExistingChecksAndCreatesNothing) {
    TemporaryFolder folder;
    const std::string path = (folder / "plain.db").string();
    prepareFile(path, {"CREATE TABLE Other (X)"});
    DatabaseCalls calls;
    {
        // This capture ends with the scope, so the Console made further down holds the messages of
        // getFiles alone.
        Console console;
        EXPECT_EQ(calls.openExistingDatabase(path), 0);
        EXPECT_EQ(console.output.text(), "");
        EXPECT_EQ(console.errors.text(), "");
    }
    EXPECT_TRUE(calls.db != nullptr);
    // Still just the table Other: neither tables nor indexes were added.
    EXPECT_EQ(schemaOf(path).size(), 1u);
    Console console;
    // A missing table shows up at the first query, as an empty result and a message, and not when
    // the file is opened.
    EXPECT_TRUE(calls.getFiles().empty());
    EXPECT_EQ(console.errors.text(), "Error preparing query for select: no such table: Files\n");
}

// Chooses which of the two open methods a test calls, so that both are held to the same behaviour
// on failure.
struct FailedOpenCase {
    std::string name;
    bool existing;
};

class FailedOpen : public ::testing::TestWithParam<FailedOpenCase> {};

TEST_P(FailedOpen, OfAFolderReportsItAndLeavesNoConnection) {
    TemporaryFolder folder;
    DatabaseCalls calls;
    Console console;
    // The path of a folder exists but cannot be opened as a database file, which makes the open
    // fail without touching permissions.
    const std::string path = folder.path().string();
    const int result =
        GetParam().existing ? calls.openExistingDatabase(path) : calls.openDatabase(path);
    EXPECT_EQ(result, 1);
    // SQLite usually hands out a handle even when opening fails, so a null here means that handle
    // was not kept.
    EXPECT_TRUE(calls.db == nullptr);
    EXPECT_EQ(console.errors.text(),
              "Error opening SQLite3 database: unable to open database file\n");
    EXPECT_EQ(console.output.text(), "");
    // Queries may be called without a connection: they give an empty result and add a message,
    // which is therefore the last line of the errors.
    EXPECT_TRUE(calls.getTags().empty());
    EXPECT_EQ(console.errors.lines().back(),
              "Error preparing query for select: no database is open");
}

INSTANTIATE_TEST_SUITE_P(Operations, FailedOpen,
                         ::testing::Values(FailedOpenCase{"OpenDatabase", false},
                                           FailedOpenCase{"OpenExistingDatabase", true}),
                         testing_support::CaseName());

// The library that was open stays in use when another open fails.
class FailedReopen : public ::testing::TestWithParam<FailedOpenCase> {};

TEST_P(FailedReopen, KeepsTheLibraryThatWasOpen) {
    TemporaryFolder folder;
    const std::string first = (folder / "first.db").string();
    DatabaseCalls calls;
    {
        Console quiet;
        ASSERT_EQ(calls.openDatabase(first), 0);
    }
    // The tag marks the first library. Reading it back below shows that the connection still works
    // and leads to the same file, which a pointer that is not null would not prove.
    testing_support::execute(calls.db.get(), "INSERT INTO Tags (TagName) VALUES ('kept')");
    Console console;
    const std::string path = folder.path().string();
    const int result =
        GetParam().existing ? calls.openExistingDatabase(path) : calls.openDatabase(path);
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(calls.db != nullptr);
    EXPECT_EQ(calls.getTags(), std::vector<WideString>{u"kept"});
}

INSTANTIATE_TEST_SUITE_P(Operations, FailedReopen,
                         ::testing::Values(FailedOpenCase{"OpenDatabase", false},
                                           FailedOpenCase{"OpenExistingDatabase", true}),
                         testing_support::CaseName());

TEST(DatabaseConnection, FailedTableCreationClosesTheNewFileAndKeepsTheOldLibrary) {
    TemporaryFolder folder;
    const std::string first = (folder / "first.db").string();
    const std::string broken = (folder / "broken.db").string();
    // A view takes the name Tags, so its table cannot be created.
    prepareFile(broken, {"CREATE VIEW Tags AS SELECT 1 AS TagName"});
    DatabaseCalls calls;
    {
        Console quiet;
        ASSERT_EQ(calls.openDatabase(first), 0);
    }
    testing_support::execute(calls.db.get(), "INSERT INTO Tags (TagName) VALUES ('kept')");
    Console console;
    // The tables are made in the order Files, Tags, FileTagIntersection. Files succeeds, Tags
    // fails on the view's name, and the work ends there, so no line about the third table is
    // printed.
    EXPECT_EQ(calls.openDatabase(broken), 1);
    EXPECT_EQ(console.output.lines(),
              (std::vector<std::string>{"Opened SQLite3 database successfully.",
                                        "Files Table does not exist.",
                                        "Tag Table does not exist, creating."}));
    EXPECT_EQ(console.errors.text(), "SQL error: view Tags already exists\n");
    EXPECT_EQ(calls.getTags(), std::vector<WideString>{u"kept"});
    const Rows schema = schemaOf(broken);
    // The view and the new Files table: what was created before the failure stays in the file.
    ASSERT_EQ(schema.size(), 2u);
    EXPECT_EQ(schema[1][1], "Files");
}

TEST(DatabaseConnection, FileThatIsNotADatabaseReportsEveryCheckAndStillOpens) {
    TemporaryFolder folder;
    // Filled with one letter, so the file does not begin with the header that SQLite requires.
    const std::string path = folder.write("notes.db", std::string(4096, 'x')).string();
    DatabaseCalls calls;
    Console console;
    // SQLite reads the header at the first statement and not on opening, so the open succeeds and
    // each of the three checks fails by itself. Those failures are reported but do not change the
    // result.
    EXPECT_EQ(calls.openDatabase(path), 0);
    EXPECT_EQ(console.output.lines(),
              std::vector<std::string>{"Opened SQLite3 database successfully."});
    EXPECT_EQ(console.errors.lines(),
              (std::vector<std::string>{"Files SQL error: file is not a database",
                                        "Tag SQL error: file is not a database",
                                        "FileTagIntersection SQL error: file is not a database"}));
    // The content is the same to the byte, so a wrongly chosen file is not overwritten.
    EXPECT_EQ(testing_support::readFile(path), std::string(4096, 'x'));
}

TEST(DatabaseConnection, TableExistsCallbackSetsTheFlagAndLetsSqliteGoOn) {
    bool found = false;
    // SQLite stops a query when its callback returns anything but 0. Passing no columns and null
    // arrays shows that the callback needs its first argument only, the address of the flag.
    EXPECT_EQ(DatabaseCalls::tableExistsCallback(&found, 0, nullptr, nullptr), 0);
    EXPECT_TRUE(found);
}

TEST(DatabaseConnection, ProcessWideInstanceExistsBeforeMainWithNoConnection) {
    // The object is shared by the whole process, so the checks below hold only as long as no
    // earlier test in the same run has opened a library through it.
    ASSERT_NE(databaseCalls, nullptr);
    EXPECT_TRUE(databaseCalls->db == nullptr);
    EXPECT_TRUE(databaseCalls->filePaths.empty());
    EXPECT_TRUE(databaseCalls->fileRecords.empty());
    EXPECT_TRUE(databaseCalls->tagNames.empty());
}

}  // namespace
