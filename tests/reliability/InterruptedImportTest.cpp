#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "database/DatabaseCalls.h"
#include "database/DatabaseTestSupport.h"
#include "support/LibraryFile.h"
#include "support/TestSupport.h"

namespace {

using testing_support::CapturedStream;
using testing_support::Rows;
using testing_support::TemporaryFolder;

constexpr int kTreeSize = 20000;

std::vector<WideString> importTree() {
    std::vector<WideString> tree;
    for (int i = 0; i < kTreeSize; ++i) {
        tree.push_back(utf8ToWide("/lib/big tree/d" + std::to_string(i % 50) + "/model " +
                                  std::to_string(i) + ".stl"));
    }
    return tree;
}

// Opens the library as the program does and runs one import of `paths` in it.
int importInto(const std::string& library, const std::vector<WideString>& paths,
               std::function<void(std::size_t, std::size_t)> progress = nullptr) {
    DatabaseCalls calls;
    if (calls.openDatabase(library) != 0) {
        return 1;
    }
    calls.writeProgress = std::move(progress);
    calls.stageFiles(paths);
    return calls.importStagedFiles();
}

Rows query(const std::string& library, const std::string& sql) {
    DatabaseCalls calls;
    if (calls.openExistingDatabase(library) != 0) {
        ADD_FAILURE() << "cannot open " << library;
        return {};
    }
    return testing_support::rows(calls.db.get(), sql);
}

struct KillCase {
    std::string name;
    // The share of the import's write steps done when the kill is sent.
    double share;
};

class KilledImport : public testing::TestWithParam<KillCase> {};

// The import runs in a child process that tells the parent through a pipe when it has done its
// share of the writes, and goes on writing; the parent then ends it with SIGKILL.
TEST_P(KilledImport, LeavesAllOrNoneAndTheNextImportCompletesIt) {
    TemporaryFolder folder;
    const std::string library = (folder / "library.db").string();
    {
        CapturedStream quiet(std::cout);
        ASSERT_EQ(importInto(library, {u"/lib/old/kept.stl"}), 0);
    }
    const Rows before = query(library, "SELECT * FROM Files ORDER BY FileUID");

    int signalPipe[2];
    ASSERT_EQ(pipe(signalPipe), 0);
    std::cout.flush();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(signalPipe[0]);
        CapturedStream quiet(std::cout);
        bool told = false;
        const double share = GetParam().share;
        importInto(library, importTree(), [&](std::size_t done, std::size_t total) {
            if (!told && static_cast<double>(done) >= share * static_cast<double>(total)) {
                told = write(signalPipe[1], "k", 1) == 1;
            }
        });
        // Reaching this point means the kill came too late.
        _exit(7);
    }
    close(signalPipe[1]);
    char mark = 0;
    const bool reached = read(signalPipe[0], &mark, 1) == 1;
    kill(child, SIGKILL);
    close(signalPipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(reached) << "the import ended before its mark";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the import finished before the kill";

    EXPECT_EQ(query(library, "PRAGMA integrity_check"), (Rows{{"ok"}}));
    const Rows after = query(library, "SELECT * FROM Files ORDER BY FileUID");
    const bool none = after == before;
    const bool all = after.size() == before.size() + kTreeSize;
    EXPECT_TRUE(none || all) << after.size() << " files after the kill";

    CapturedStream quiet(std::cout);
    ASSERT_EQ(importInto(library, importTree()), 0);
    EXPECT_EQ(query(library, "SELECT COUNT(*) FROM Files"),
              (Rows{{std::to_string(kTreeSize + 1)}}));
    // Every file of the tree is linked to its three folders: lib, big tree and dN.
    EXPECT_EQ(query(library,
                    "SELECT COUNT(*) FROM Files f WHERE FileLocation LIKE '/lib/big tree/%' AND "
                    "(SELECT COUNT(*) FROM FileTagIntersection l WHERE l.FileUID = f.FileUID) "
                    "<> 3"),
              (Rows{{"0"}}));
    EXPECT_EQ(query(library, "SELECT COUNT(*) FROM FileTagIntersection"),
              (Rows{{std::to_string(3 * kTreeSize + 2)}}));
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledImport,
                         testing::Values(KillCase{"AtTheFirstWrite", 0.0},
                                         KillCase{"AmongTheFiles", 0.3},
                                         KillCase{"AmongTheLinks", 0.7},
                                         KillCase{"AtTheLastWrite", 1.0}),
                         testing_support::CaseName());

}  // namespace
