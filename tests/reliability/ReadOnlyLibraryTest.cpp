/*
 * Checks that a library without write permission opens but refuses an import and a tag save. The
 * parent creates the library with one file, closes it, takes the write permissions away and forks.
 * The child makes the attempts as an ordinary user and reports them as bits in its exit status,
 * after which the parent compares the file with its earlier bytes.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "database/DatabaseCalls.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::TemporaryFolder;

constexpr uid_t kNobody = 65534;

// One bit per observation, so a full success is 1 + 2 + 4 = 7, and a sum such as 5 shows that the
// import was not refused. The 64 returned for a failed change of user lies outside these bits.
enum Outcome { kOpened = 1, kImportRefused = 2, kTagSaveRefused = 4 };

// Runs in a child process as a user who may not write the file (root may write anything).
int writeAttempts(const std::string& library) {
    // The group has to change first, because after setuid the process no longer has the right to
    // change it.
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        return 64;
    }
    int outcome = 0;
    DatabaseCalls calls;
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    if (calls.openExistingDatabase(library) == 0) {
        outcome |= kOpened;
    }
    // Remembers how much error text it has already looked at. If the import leaves 40 characters,
    // the next look starts at 40, so the import's message cannot pass for a refused tag save.
    auto refusedSinceLastLook = [&errors, seen = std::size_t(0)]() mutable {
        const std::string text = errors.text().substr(seen);
        seen = errors.text().size();
        return text.find("readonly database") != std::string::npos;
    };
    calls.stageFiles({u"/m/New/new.stl"});
    calls.importStagedFiles();
    if (refusedSinceLastLook()) {
        outcome |= kImportRefused;
    }
    calls.saveFileTags(u"fresh", {u"/m/Old/old.stl"});
    if (refusedSinceLastLook()) {
        outcome |= kTagSaveRefused;
    }
    return outcome;
}

TEST(ReadOnlyLibrary, OpensAndRefusesImportsAndTagSavesWithAClearLineWritingNothing) {
    TemporaryFolder folder;
    const fs::path library = folder / "library.db";
    {
        DatabaseCalls calls;
        CapturedStream quiet(std::cout);
        ASSERT_EQ(calls.openDatabase(library.string()), 0);
        calls.stageFiles({u"/m/Old/old.stl"});
        ASSERT_EQ(calls.importStagedFiles(), 0);
    }
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    fs::permissions(library,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = testing_support::readFile(library);

    // fork copies unwritten output into the child, so pending text could otherwise appear twice.
    std::cout.flush();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit ends the child on the spot: it neither goes on with the tests nor destroys its
        // copy of TemporaryFolder, which the parent still needs.
        _exit(writeAttempts(library.string()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kOpened | kImportRefused | kTagSaveRefused);
    EXPECT_EQ(testing_support::readFile(library), before);
    // The library is the sole entry, so no journal was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
