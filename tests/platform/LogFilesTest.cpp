/*
 * Checks where log files are placed, when a growing log is moved aside, and how a program's data
 * folder is looked up. The log tests share one fixture with a temporary folder; they set that
 * folder as the log folder, write logs of chosen sizes and look at what is on disk after asking
 * for a path. Asking for a growing log's path is itself what moves the old file, so the files have
 * to be written before the call.
 */
#include "platform/LogFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace {

using testing_support::readFile;
using testing_support::TemporaryFolder;

class LogFiles : public testing::Test {
protected:
    // The log folder stays set beyond a single test, so it is cleared for tests that expect bare
    // names.
    void TearDown() override { platform::setLogFolder(""); }

    // A log of `bytes` bytes, all of them `fill`.
    static void writeLog(const std::filesystem::path& path, std::uintmax_t bytes, char fill) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << std::string(static_cast<std::size_t>(bytes), fill);
    }

    TemporaryFolder folder;
};

TEST_F(LogFiles, BareNamesUntilAFolderIsSet) {
    EXPECT_EQ(platform::logFilePath("InsertErrors.log"), "InsertErrors.log");
    platform::setLogFolder(folder.path().string());
    EXPECT_EQ(platform::logFilePath("InsertErrors.log"), (folder / "InsertErrors.log").string());
}

TEST_F(LogFiles, GrowingLogPastTheLimitIsMovedAsideKeepingOneOld) {
    platform::setLogFolder(folder.path().string());
    // The two files differ in size, so the size found under the ".1" name later tells which of
    // them it is: 10 bytes for the old one, the limit plus 1 for the moved one.
    writeLog(folder / "insertFilesDebugLog.txt.1", 10, 'o');
    writeLog(folder / "insertFilesDebugLog.txt", platform::kGrowingLogLimitBytes + 1, 'n');
    const std::string path = platform::growingLogFilePath("insertFilesDebugLog.txt");
    EXPECT_EQ(path, (folder / "insertFilesDebugLog.txt").string());
    // The returned path is free after the move; the next writer begins a new file there.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(folder / "insertFilesDebugLog.txt.1"),
              platform::kGrowingLogLimitBytes + 1);
    // The earlier ".1" is replaced and not passed on to a ".2".
    EXPECT_FALSE(std::filesystem::exists(folder / "insertFilesDebugLog.txt.2"));
}

// The boundary itself: a log of exactly the limit stays, one byte more is moved.
TEST_F(LogFiles, GrowingLogAtTheLimitIsKept) {
    platform::setLogFolder(folder.path().string());
    writeLog(folder / "insertFilesDebugLog.txt", platform::kGrowingLogLimitBytes, 'n');
    const std::string path = platform::growingLogFilePath("insertFilesDebugLog.txt");
    EXPECT_EQ(std::filesystem::file_size(path), platform::kGrowingLogLimitBytes);
    EXPECT_FALSE(std::filesystem::exists(folder / "insertFilesDebugLog.txt.1"));
}

// In a working directory with its own config.ini the logs behave as they always have.
TEST_F(LogFiles, GrowingLogWithBareNamesIsNeverMoved) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    writeLog("insertFileTagIntersectionsDebugLog.txt", platform::kGrowingLogLimitBytes + 1, 'n');
    const std::string path = platform::growingLogFilePath("insertFileTagIntersectionsDebugLog.txt");
    // Relative names are looked up in the working directory, so both questions are asked before
    // the previous directory is put back.
    const bool kept = std::filesystem::exists(path);
    const bool movedAside = std::filesystem::exists("insertFileTagIntersectionsDebugLog.txt.1");
    std::filesystem::current_path(previous);
    EXPECT_EQ(path, "insertFileTagIntersectionsDebugLog.txt");
    EXPECT_TRUE(kept);
    EXPECT_FALSE(movedAside);
}

// Which of the two places hold the file, and the path expected relative to the executable's
// folder.
struct LookupCase {
    const char* name;
    bool beside;
    bool installed;
    const char* expected;
};

class ProgramFilePath : public testing::TestWithParam<LookupCase> {};

TEST_P(ProgramFilePath, PrefersTheFileBesideTheExecutable) {
    const LookupCase& lookup = GetParam();
    TemporaryFolder tree;
    std::filesystem::create_directories(tree / "bin");
    if (lookup.beside) {
        tree.write("bin/shaders/model_loading.vs", "beside");
    }
    if (lookup.installed) {
        tree.write("share/meshkeep/shaders/model_loading.vs", "installed");
    }
    // The expected path is this folder, a slash and the relative part just as given. The ".." of
    // an installed copy stays in the result, which is why the strings are compared as they are.
    const std::string bin = (tree / "bin").string();
    EXPECT_EQ(platform::programFilePath(bin, "shaders", "../share/meshkeep/shaders"),
              bin + "/" + lookup.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ProgramFilePath,
    testing::Values(LookupCase{"BesideOnly", true, false, "shaders"},
                    LookupCase{"Both", true, true, "shaders"},
                    LookupCase{"InstalledOnly", false, true, "../share/meshkeep/shaders"},
                    LookupCase{"NeitherNamesTheOneBeside", false, false, "shaders"}),
    testing_support::CaseName());

}  // namespace
