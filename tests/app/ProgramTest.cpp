/*
 * Runs the built program as a separate process and checks its exit status and both output streams.
 * Each run gets its own working folder and an environment prepared by homeWithoutConfiguration, so
 * the result does not depend on the settings or the screen of whoever runs the tests. The first
 * tests cover starts that fail for want of a usable configuration, the others command lines that
 * are answered before any is needed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TestSupport.h"

namespace {

using testing_support::runProgram;
using testing_support::TemporaryFolder;

// A home whose configuration folder cannot be made (its parent is a regular file), and no
// display for the failure dialog: the start fails as a console start does.
std::vector<std::string> homeWithoutConfiguration(const TemporaryFolder& folder) {
    folder.write("blocked", "a regular file, not a folder");
    // Entries with an equals sign set a variable, while the bare name DISPLAY stands for one the
    // program must not have.
    return {"HOME=" + (folder / "home").string(),
            "XDG_CONFIG_HOME=" + (folder / "blocked").string(),
            "XDG_STATE_HOME=" + (folder / "state").string(), "DISPLAY"};
}

TEST(Program, WithoutAnyConfigFileItReportsAndExitsWithStatusOne) {
    TemporaryFolder outside;
    TemporaryFolder emptyFolder;
    const auto result = runProgram(MESHKEEP_PROGRAM_PATH, emptyFolder.path(), {},
                                   homeWithoutConfiguration(outside));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "Error opening file: " + (outside / "blocked").string() +
                                        "/meshkeep/config.ini\nFailed to load INI file\n");
    EXPECT_EQ(result.standardOutput, "");
    // A failed start must not leave a new config file behind in the working folder.
    EXPECT_TRUE(std::filesystem::is_empty(emptyFolder.path()));
}

TEST(Program, ConfigFileThatIsAFifoIsRefusedWithoutWaiting) {
    TemporaryFolder outside;
    TemporaryFolder folder;
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test. The expected message names the local config.ini, so the
    // refusal ends the start without moving on to the per-user file.
    ASSERT_EQ(mkfifo((folder / "config.ini").c_str(), 0600), 0);
    const auto result =
        runProgram(MESHKEEP_PROGRAM_PATH, folder.path(), {}, homeWithoutConfiguration(outside));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "Error opening file: config.ini\nFailed to load INI file\n");
}

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitStatus;
    // Compared only as a beginning, so the help text may grow after its first lines. standardError
    // is compared in full.
    std::string standardOutputStart;
    std::string standardError;
};

class ProgramCommandLine : public testing::TestWithParam<CommandCase> {};

// No configuration and no display exist, so any of these that tried to open the window would fail.
TEST_P(ProgramCommandLine, AnswersWithoutWindowOrConfiguration) {
    const CommandCase& command = GetParam();
    TemporaryFolder outside;
    TemporaryFolder emptyFolder;
    const auto result = runProgram(MESHKEEP_PROGRAM_PATH, emptyFolder.path(), command.arguments,
                                   homeWithoutConfiguration(outside));
    EXPECT_EQ(result.exitStatus, command.exitStatus);
    EXPECT_EQ(result.standardOutput.rfind(command.standardOutputStart, 0), 0u)
        << result.standardOutput;
    EXPECT_EQ(result.standardError, command.standardError);
    EXPECT_TRUE(std::filesystem::is_empty(emptyFolder.path()));
}

// Help prints this to standard output and exits with 0; a wrong option prints it to standard
// error, after the message, and exits with 2.
const std::string kUsage = "Usage: meshkeep [--help] [--version] [FILE...]\n";

// The cases with a file show that the order matters little: --help wins over a file that follows
// it, and a wrong option is still found after one.
INSTANTIATE_TEST_SUITE_P(
    Options, ProgramCommandLine,
    testing::Values(
        CommandCase{"Help", {"--help"}, 0, kUsage + "Organizes 3D-printing model files", ""},
        CommandCase{"HelpBeforeAFile", {"--help", "part.stl"}, 0, kUsage, ""},
        CommandCase{"Version", {"--version"}, 0, "meshkeep " MESHKEEP_VERSION "\n", ""},
        CommandCase{"UnknownLongOption",
                    {"--frobnicate"},
                    2,
                    "",
                    "meshkeep: unknown option '--frobnicate'\n" + kUsage},
        CommandCase{"UnknownOptionAfterAFile",
                    {"part.stl", "-x"},
                    2,
                    "",
                    "meshkeep: unknown option '-x'\n" + kUsage}),
    testing_support::CaseName());

}  // namespace
