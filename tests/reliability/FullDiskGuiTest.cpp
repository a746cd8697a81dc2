/*
 * Imports a small folder into a library, then makes a second, much larger import run out of room
 * and checks that it leaves no trace. The full disk is played by SQLite's page limit, set on the
 * program's own connection once the first import has fixed the size. The rows from before are
 * compared first through that connection, then through a second DatabaseCalls that reads what the
 * file holds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/DatabaseSelection.h"
#include "database/DatabaseCalls.h"
#include "database/DatabaseTestSupport.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::Rows;
using testing_support::ScriptedDialogs;
using testing_support::TemporaryFolder;

// Makes empty files spread over 20 shelves: with 30 files, shelves 0 to 9 get two and 10 to 19 get
// one; with 3000, each gets 150.
void writeTree(const fs::path& root, int files) {
    for (int i = 0; i < files; ++i) {
        const fs::path folder = root / ("shelf " + std::to_string(i % 20));
        fs::create_directories(folder);
        std::ofstream(folder / ("a model with a long name, number " + std::to_string(i) + ".stl"));
    }
}

// The program's own connection, the real import command and a library opened afresh after it.
TEST(FullDisk, ImportThatCannotFitIsRolledBackAndTheLibraryOpensAsItWas) {
    const auto window = testing_support::buildLibraryWindow();
    TemporaryFolder folder;
    ScriptedDialogs dialogs;
    const std::string library = (folder / "library.db").string();
    writeTree(folder / "First", 30);
    writeTree(folder / "Second", 3000);

    dialogs.files = {library};
    dialogs.choices = {1};
    {
        CapturedStream output(std::cout);
        selectDatabaseCallback(nullptr, nullptr);
        stlFileGrab.run(utf8ToWide((folder / "First").string()));
    }
    const std::string sql = "SELECT * FROM Files ORDER BY FileUID";
    const Rows before = testing_support::rows(databaseCalls->db.get(), sql);
    ASSERT_EQ(before.size(), 30u);
    // The limit equals the present size, so the file cannot grow by a single page. Free room in
    // existing pages can still be used, so the second import has to be large. The limit belongs to
    // this connection and is not stored in the file, so setting it on another one would have no
    // effect here.
    const std::string pages = testing_support::scalar(databaseCalls->db.get(), "PRAGMA page_count");
    testing_support::execute(databaseCalls->db.get(), "PRAGMA max_page_count = " + pages);

    {
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        stlFileGrab.run(utf8ToWide((folder / "Second").string()));
        EXPECT_NE(errors.text().find("database or disk is full"), std::string::npos)
            << errors.text();
        // Calling back() on an empty list is undefined, so this has to stop the test first.
        ASSERT_FALSE(errors.lines().empty());
        EXPECT_EQ(errors.lines().back().rfind("Import rolled back: ", 0), 0u) << errors.text();
    }
    // Rows of an unfinished transaction would still be visible on this connection, so equality
    // means they are gone and not merely uncommitted.
    EXPECT_EQ(testing_support::rows(databaseCalls->db.get(), sql), before);

    DatabaseCalls reopened;
    ASSERT_EQ(reopened.openExistingDatabase(library), 0);
    EXPECT_EQ(testing_support::rows(reopened.db.get(), "PRAGMA integrity_check"), (Rows{{"ok"}}));
    EXPECT_EQ(testing_support::rows(reopened.db.get(), sql), before);
    EXPECT_EQ(
        testing_support::scalar(reopened.db.get(), "SELECT COUNT(*) FROM FileTagIntersection"),
        testing_support::scalar(databaseCalls->db.get(),
                                "SELECT COUNT(*) FROM FileTagIntersection"));
}

}  // namespace
