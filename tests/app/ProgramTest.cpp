#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TestSupport.h"

namespace {

using testing_support::runProgram;
using testing_support::TemporaryFolder;

TEST(Program, WithoutConfigFileItReportsAndExitsWithStatusOne) {
    TemporaryFolder emptyFolder;
    const auto result = runProgram(MESHKEEP_PROGRAM_PATH, emptyFolder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "Error opening file: config.ini\nFailed to load INI file\n");
    EXPECT_EQ(result.standardOutput, "");
}

TEST(Program, ConfigFileThatIsAFifoIsRefusedWithoutWaiting) {
    TemporaryFolder folder;
    ASSERT_EQ(mkfifo((folder / "config.ini").c_str(), 0600), 0);
    const auto result = runProgram(MESHKEEP_PROGRAM_PATH, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "Error opening file: config.ini\nFailed to load INI file\n");
}

}  // namespace
