/*
 * Checks that a library which passed its damage check is spared it at the next open only while its
 * file is unchanged, and that the memory of passed libraries stays small and correct. The open
 * tests build a real library, open it through DatabaseCalls and compare damageChecksRun() with the
 * expected count. The parameterised test passes once, closes, changes the file and opens again, so
 * its second count tells whether the memory was believed. The last tests drive
 * CheckedLibrariesFile directly, with plain files in place of libraries.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "app/CheckedLibrariesFile.h"
#include "database/DatabaseCalls.h"
#include "support/LibraryFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::TemporaryFolder;

// A library of several pages: 400 files under one tag.
void makeLibrary(const fs::path& path) {
    std::string sql = std::string(testing_support::kLibrarySchemaSql) +
                      "INSERT INTO Tags (TagName) VALUES ('Parts');";
    // The 400 rows give the file enough pages for damage in its middle, and the test counts them
    // again through getFiles().
    for (int i = 1; i <= 400; ++i) {
        const std::string name = "part number " + std::to_string(i) + ".stl";
        sql += "INSERT INTO Files VALUES (" + std::to_string(i) + ", '" + name + "', '/m/Parts/" +
               name + "'); INSERT INTO FileTagIntersection VALUES (" + std::to_string(i) + ", 1);";
    }
    testing_support::executeSql(path, sql);
}

// Two pages in the middle overwritten in place; the header, and so its change counter, kept.
void damageMiddlePages(const fs::path& path) {
    std::string bytes = testing_support::readFile(path);
    const size_t middle = bytes.size() / 2;
    // The second bound stops at the end of a short file, so the length stays as it was.
    for (size_t i = middle; i < middle + 8192 && i < bytes.size(); ++i) {
        // The new bytes depend on the offset alone: offset 0x100 gets 0xA5 and 0x101 gets 0xA4,
        // whatever stood there.
        bytes[i] = static_cast<char>(0xA5 ^ (i & 0xFF));
    }
    // The unnamed stream closes at the end of the statement, so the bytes are written out before
    // the library is opened again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One row of the parameterised test: a change to a library that has passed, and what the next open
// must make of it. A row that does not open expects the return value 1 and LibraryOutcome::Failed.
struct LaterChange {
    std::string name;
    // What happens to the library after it passed the check once.
    std::function<void(const fs::path& library, const TemporaryFolder& folder)> change;
    bool opens;
    // True expects a count of two checks after the second open, false expects it to stay at one.
    bool checkedAgain;
};

class CheckedLibrary : public testing::TestWithParam<LaterChange> {
protected:
    int open(const fs::path& library) {
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        return calls.openExistingDatabase(library.string());
    }

    // The order matters: `checked` takes its path from `folder`, and `calls` is given a pointer to
    // `checked`. Members are destroyed in reverse, so each outlives what uses it.
    TemporaryFolder folder;
    CheckedLibrariesFile checked{(folder / "checked-libraries").string()};
    DatabaseCalls calls;
};

TEST_P(CheckedLibrary, IsCheckedAgainOnlyWhenTheFileChangedSinceItPassed) {
    const fs::path library = folder / "library.db";
    makeLibrary(library);
    // Set before the first open, so that the pass of that open is remembered.
    calls.checkedLibraries = &checked;
    ASSERT_EQ(open(library), 0);
    ASSERT_EQ(calls.damageChecksRun(), 1u);
    // Closed first, so that the change meets a file this connection no longer holds and the second
    // open starts afresh.
    calls.db.close();

    GetParam().change(library, folder);

    EXPECT_EQ(open(library), GetParam().opens ? 0 : 1);
    EXPECT_EQ(calls.damageChecksRun(), GetParam().checkedAgain ? 2u : 1u);
    if (GetParam().opens) {
        // A library spared the check is still read whole.
        EXPECT_EQ(calls.getFiles().size(), 400u);
        EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
    } else {
        EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CheckedLibrary,
    testing::Values(LaterChange{"Unchanged", [](const fs::path&, const TemporaryFolder&) {}, true,
                                false},
                    LaterChange{"WrittenByACommit",
                                [](const fs::path& library, const TemporaryFolder&) {
                                    // SQLite raises the change counter in the header with a commit
                                    // in rollback-journal mode, so a sound library is checked once
                                    // more and still opens.
                                    testing_support::executeSql(
                                        library, "INSERT INTO Tags (TagName) VALUES ('New')");
                                },
                                true, true},
                    LaterChange{"WrittenByACommitThenDamaged",
                                [](const fs::path& library, const TemporaryFolder&) {
                                    testing_support::executeSql(
                                        library, "INSERT INTO Tags (TagName) VALUES ('New')");
                                    // The commit before it has already moved the counter, so the
                                    // check runs again and meets the damage.
                                    damageMiddlePages(library);
                                },
                                false, true},
                    LaterChange{"ReplacedByADamagedCopyWithTheSameCounter",
                                [](const fs::path& library, const TemporaryFolder& folder) {
                                    // The copy lies in the library's own folder, so the rename
                                    // stays within one file system and replaces the library in one
                                    // step. Length and change counter equal those of the file that
                                    // passed, so these two alone could not tell them apart.
                                    const fs::path copy = folder / "copy.db";
                                    fs::copy_file(library, copy);
                                    damageMiddlePages(copy);
                                    fs::rename(copy, library);
                                },
                                false, true}),
    testing_support::CaseName());

// In WAL mode a commit need not raise the header's change counter, so an equal counter does not
// prove an unchanged file.
TEST(CheckedLibrary, WalLibraryIsCheckedAtEveryOpen) {
    TemporaryFolder folder;
    const fs::path library = folder / "library.db";
    makeLibrary(library);
    // The journal mode is stored in the library file, so the later opens through DatabaseCalls
    // find it in WAL mode.
    testing_support::executeSql(library, "PRAGMA journal_mode=WAL");
    CheckedLibrariesFile checked((folder / "checked-libraries").string());
    DatabaseCalls calls;
    calls.checkedLibraries = &checked;
    CapturedStream output(std::cout);
    for (int open = 1; open <= 3; ++open) {
        ASSERT_EQ(calls.openExistingDatabase(library.string()), 0);
        EXPECT_EQ(calls.damageChecksRun(), static_cast<std::size_t>(open));
    }
}

// `checkedLibraries` is left unset here, so a pass has nowhere to be kept and the count rises with
// every open.
TEST(CheckedLibrary, EveryOpenChecksWithoutAPlaceToRemember) {
    TemporaryFolder folder;
    const fs::path library = folder / "library.db";
    makeLibrary(library);
    DatabaseCalls calls;
    CapturedStream output(std::cout);
    for (int open = 1; open <= 2; ++open) {
        ASSERT_EQ(calls.openExistingDatabase(library.string()), 0);
        EXPECT_EQ(calls.damageChecksRun(), static_cast<std::size_t>(open));
    }
}

TEST(CheckedLibrariesFile, KeepsTheLatestLibrariesAndOneLineEach) {
    TemporaryFolder folder;
    CheckedLibrariesFile checked((folder / "checked-libraries").string());
    // One more than is kept, so that exactly one library has to be dropped.
    const std::size_t libraries = CheckedLibrariesFile::kLibrariesKept + 1;
    for (std::size_t i = 0; i < libraries; ++i) {
        const fs::path library = folder.write("library" + std::to_string(i) + ".db", "x");
        checked.rememberPassed(library.string(), 7);
        // The second number replaces the first for the same path: afterwards 7 is refused and 8
        // accepted, and the file holds one line for the library, not two.
        checked.rememberPassed(library.string(), 8);
    }
    for (std::size_t i = 0; i < libraries; ++i) {
        const std::string library = (folder / ("library" + std::to_string(i) + ".db")).string();
        EXPECT_FALSE(checked.passedUnchanged(library, 7)) << i;
        // The first one remembered is the one forgotten.
        EXPECT_EQ(checked.passedUnchanged(library, 8), i != 0) << i;
    }
    // Read as plain text, since lines left over from replaced numbers would not show in the
    // answers of passedUnchanged.
    std::ifstream lines((folder / "checked-libraries").string());
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
        ++count;
    }
    EXPECT_EQ(count, CheckedLibrariesFile::kLibrariesKept);
}

// A FIFO where the file belongs is neither waited on nor kept: it counts as no file.
TEST(CheckedLibrariesFile, FifoInItsPlaceCountsAsNoFile) {
    TemporaryFolder folder;
    const fs::path file = folder / "checked-libraries";
    // Opening a FIFO for reading normally blocks until a writer comes, so a plain open would hang
    // the test here.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const fs::path library = folder.write("library.db", "x");
    CheckedLibrariesFile checked(file.string());
    CapturedStream errors(std::cerr);
    EXPECT_FALSE(checked.passedUnchanged(library.string(), 7));
    EXPECT_EQ(errors.text(), "Not a regular file, passed over: " + file.string() + "\n");
    // Remembering puts a regular file in the FIFO's place, and the pass can then be read back.
    checked.rememberPassed(library.string(), 7);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_TRUE(checked.passedUnchanged(library.string(), 7));
}

}  // namespace
