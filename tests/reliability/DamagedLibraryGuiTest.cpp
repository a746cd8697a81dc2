/*
 * Opens libraries that are read-only, damaged or no database at all through the callback the
 * window uses, and checks that the user gets a line on the console while nothing on disk changes.
 * Each LibraryCase builds its own path inside the fixture's temporary folder, and one test body
 * runs them all. The scripted dialog hands that path to selectDatabaseCallback, whose results are
 * read back from the global browsers and databaseLoaded. A sound library is then opened in the
 * same window, so that state left over from the bad one would show.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/DatabaseSelection.h"
#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/FileListCallbacks.h"
#include "lists/TagListContents.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "widgets/WidgetHandles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::ScriptedDialogs;
using testing_support::TemporaryFolder;

// A library of several pages: 400 files under two tags.
fs::path makeLibrary(const fs::path& path) {
    std::string sql = std::string(testing_support::kLibrarySchemaSql) +
                      "BEGIN; INSERT INTO Tags (TagName) VALUES ('m'), ('Parts');";
    for (int i = 1; i <= 400; ++i) {
        const std::string name = "part number " + std::to_string(i) + ".stl";
        // Names go into the SQL text as they are, which works because they hold no quote. For i =
        // 1 the rows are (1, 'part number 1.stl', '/m/Parts/part number 1.stl') and the link (1,
        // 2), so this relies on Parts, inserted second, getting id 2.
        sql += "INSERT INTO Files VALUES (" + std::to_string(i) + ", '" + name + "', '/m/Parts/" +
               name + "'); INSERT INTO FileTagIntersection VALUES (" + std::to_string(i) + ", 2);";
    }
    // One transaction: a commit per row would wait for the disk 800 times.
    testing_support::executeSql(path, sql + "COMMIT;");
    return path;
}

// What a library file or folder holds, byte for byte, with its entries when it is a folder.
std::string stateOf(const fs::path& path) {
    if (fs::is_directory(path)) {
        std::string entries = "folder:";
        // Only the names directly inside count, so a change within a subfolder would not show. The
        // Folder case gives "folder:inside;".
        for (const auto& entry : fs::directory_iterator(path)) {
            entries += entry.path().filename().string() + ";";
        }
        return entries;
    }
    return testing_support::readFile(path);
}

struct LibraryCase {
    std::string name;
    std::function<fs::path(const TemporaryFolder&)> make;
    // A line the user sees on either console stream.
    std::string line;
    // When true, the test requires databaseLoaded after the attempt; when false, it checks nothing
    // about that flag.
    bool opens;
};

class UnusableLibrary : public testing::TestWithParam<LibraryCase> {
protected:
    void SetUp() override { window = testing_support::buildLibraryWindow(); }

    // Members are destroyed in reverse order, so the window goes before the dialogs and before the
    // folder that holds its library.
    TemporaryFolder folder;
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_P(UnusableLibrary, GivesAClearLineWritesNothingAndTheWindowGoesOn) {
    const fs::path library = GetParam().make(folder);
    const std::string before = stateOf(library);
    // Counted after the case has made its library, so the library itself is included and only what
    // opening it adds or removes changes the number.
    const auto entriesBefore = std::distance(fs::directory_iterator(folder.path()), {});

    dialogs.files.push_back(library.string());
    {
        // The block ends both captures before the second pair further down is set up. Joining the
        // two texts lets the expected line come from either stream.
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        selectDatabaseCallback(nullptr, nullptr);
        const std::string console = output.text() + errors.text();
        EXPECT_NE(console.find(GetParam().line), std::string::npos) << console;
    }
    EXPECT_EQ(stateOf(library), before);
    // No journal or other file was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), entriesBefore);
    if (GetParam().opens) {
        EXPECT_TRUE(databaseLoaded);
    }

    // The window goes on: a sound library opened next shows its files.
    const fs::path sound = makeLibrary(folder / "sound.db");
    dialogs.files.push_back(sound.string());
    // Every tag of it, also those its files all carry.
    window->tagList->choices.hideTagsOnEveryFile = false;
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_EQ(fileBrowser->size(), 400);
    EXPECT_EQ(tagBrowser->size(), 2);
    // This also catches a complaint about the earlier library that comes out only when the next
    // one replaces it.
    EXPECT_TRUE(errors.text().empty()) << errors.text();
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, UnusableLibrary,
    testing::Values(LibraryCase{"ReadOnlyFile",
                                [](const TemporaryFolder& folder) {
                                    const fs::path path = makeLibrary(folder / "readonly.db");
                                    // Replaces all permission bits, so the mode leaves nobody
                                    // write access, though a process run as root can still write.
                                    // The folder's own mode is not changed, so a journal could
                                    // still appear beside the file, and the entry count would
                                    // catch it.
                                    fs::permissions(path,
                                                    fs::perms::owner_read | fs::perms::group_read);
                                    return path;
                                },
                                "Selected Database: ", true},
                    LibraryCase{"Folder",
                                [](const TemporaryFolder& folder) {
                                    fs::create_directories(folder / "folder.db" / "inside");
                                    return folder / "folder.db";
                                },
                                "Error opening SQLite3 database: ", false},
                    LibraryCase{"NotADatabase",
                                [](const TemporaryFolder& folder) {
                                    // These 3001 bytes have no SQLite header. SQLite reads the
                                    // header only when a statement first needs it, so opening the
                                    // connection succeeds and this case still expects
                                    // databaseLoaded.
                                    return folder.write("notes.db", std::string(3000, 'x') + "\n");
                                },
                                "file is not a database", true},
                    LibraryCase{"DamagedDatabase",
                                [](const TemporaryFolder& folder) {
                                    const fs::path path = makeLibrary(folder / "damaged.db");
                                    std::string bytes = testing_support::readFile(path);
                                    // Two pages in the middle overwritten, the header left alone.
                                    const size_t middle = bytes.size() / 2;
                                    // The second bound keeps the loop inside a file that has less
                                    // than 8192 bytes after its middle. The pattern depends only
                                    // on i, so equal files get equal damage: i = 0x5000 gives
                                    // 0xA5, i = 0x5001 gives 0xA4.
                                    for (size_t i = middle; i < middle + 8192 && i < bytes.size();
                                         ++i) {
                                        bytes[i] = static_cast<char>(0xA5 ^ (i & 0xFF));
                                    }
                                    // The temporary stream is closed at the end of the statement,
                                    // so the bytes are written out before the path is returned.
                                    std::ofstream(path, std::ios::binary | std::ios::trunc)
                                        << bytes;
                                    return path;
                                },
                                "Error opening SQLite3 database: the library is damaged: ", false}),
    testing_support::CaseName());

}  // namespace
