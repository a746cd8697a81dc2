#include <gtest/gtest.h>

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

}  // namespace
