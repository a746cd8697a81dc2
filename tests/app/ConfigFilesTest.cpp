/*
 * Checks which configuration files are read, which of them wins, and where the logs go as a
 * result. Each test lays out files in two temporary folders, one for the working directory and one
 * for the home, and calls loadConfiguration with the fixture's places. The returned source, the
 * merged values, the error text and the files left on disk are then compared. A working file takes
 * precedence value by value over the user file, except for the program to run, which is taken from
 * the user file alone.
 */
#include "app/ConfigFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/SettingsWriter.h"
#include "platform/LogFiles.h"
#include "support/TestSupport.h"

namespace {

using testing_support::CapturedStream;
using testing_support::readFile;
using testing_support::TemporaryFolder;

// The first start must copy this text byte for byte, comment line included.
const char* const kDefault = "; the shipped default\n[Window]\nwidth=1010\nheight=730\n";

class ConfigFiles : public testing::Test {
protected:
    // Of the four places just the default file is created; the user file and the state folder are
    // merely named, so a test starts as on a first start unless it writes more.
    void SetUp() override {
        places.workingFile = (work / "config.ini").string();
        places.userFile = (home / "config/meshkeep/config.ini").string();
        places.defaultFile = home.write("share/config.ini", kDefault).string();
        places.stateFolder = (home / "state/meshkeep").string();
    }
    // The log folder is process-wide; every test leaves the bare names behind.
    void TearDown() override { platform::setLogFolder(""); }

    TemporaryFolder work;
    TemporaryFolder home;
    ConfigPlaces places;
    IniReader config;
};

// Both files give a width and the working one wins with 1000; height and filter are missing there
// and come from the user file. Log names stay bare and no state folder is made.
TEST_F(ConfigFiles, WorkingDirectoryFileIsReadAndLogsKeepTheirBareNames) {
    work.write("config.ini", "[Window]\nwidth=1000\n");
    home.write("config/meshkeep/config.ini",
               "[Window]\nwidth=1\nheight=2\n[Browser]\nfilter=vase\n");
    EXPECT_EQ(loadConfiguration(places, config), ConfigSource::WorkingDirectory);
    EXPECT_EQ(config.getValue("Window", "width", ""), "1000");
    EXPECT_EQ(config.getValue("Window", "height", ""), "2");
    EXPECT_EQ(config.getValue("Browser", "filter", ""), "vase");
    EXPECT_EQ(platform::logFilePath("InsertErrors.log"), "InsertErrors.log");
    EXPECT_FALSE(std::filesystem::exists(places.stateFolder));
}

TEST_F(ConfigFiles, WorkingDirectoryFileAloneDecidesEvenWithoutUserFile) {
    work.write("config.ini", "[Window]\nwidth=1000\n");
    EXPECT_EQ(loadConfiguration(places, config), ConfigSource::WorkingDirectory);
    // The shipped default was available, yet no user file is created from it when a working file
    // is found.
    EXPECT_FALSE(std::filesystem::exists(places.userFile));
}

TEST_F(ConfigFiles, UnreadableWorkingDirectoryFileFailsThoughUserFileExists) {
    // A directory of that name exists but cannot be read as a file. The result must be None, not a
    // quiet step down to the user file, which is valid here.
    std::filesystem::create_directory(work / "config.ini");
    home.write("config/meshkeep/config.ini", kDefault);
    CapturedStream errors(std::cerr);
    EXPECT_EQ(loadConfiguration(places, config), ConfigSource::None);
    EXPECT_EQ(errors.text(), "Error opening file: " + places.workingFile + "\n");
}

TEST_F(ConfigFiles, FirstStartCreatesUserFileFromDefaultAndSendsLogsToStateFolder) {
    EXPECT_EQ(loadConfiguration(places, config), ConfigSource::User);
    EXPECT_EQ(readFile(places.userFile), kDefault);
    EXPECT_EQ(config.getValue("Window", "width", ""), "1010");
    EXPECT_TRUE(std::filesystem::is_directory(places.stateFolder));
    EXPECT_EQ(platform::logFilePath("InsertErrors.log"), places.stateFolder + "/InsertErrors.log");
    // No file with the added ".new" may remain beside the finished user file.
    EXPECT_FALSE(std::filesystem::exists(places.userFile + ".new"));
    // The working folder must stay untouched when the configuration lives in the home.
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

TEST_F(ConfigFiles, ExistingUserFileIsReadAsItIs) {
    home.write("config/meshkeep/config.ini", "; mine\n[Window]\nwidth=640\n");
    EXPECT_EQ(loadConfiguration(places, config), ConfigSource::User);
    EXPECT_EQ(config.getValue("Window", "width", ""), "640");
    // The text differs from the default, so an overwrite by the first-start copy would show here.
    EXPECT_EQ(readFile(places.userFile), "; mine\n[Window]\nwidth=640\n");
}

TEST_F(ConfigFiles, FailsWhenUserFileCanBeNeitherReadNorCreated) {
    // A regular file in the middle of the path makes creating the folders fail for every user,
    // whereas permission bits would not stop root.
    home.write("blocked", "a file where the folder would go");
    places.userFile = (home / "blocked/meshkeep/config.ini").string();
    CapturedStream errors(std::cerr);
    EXPECT_EQ(loadConfiguration(places, config), ConfigSource::None);
    EXPECT_EQ(errors.text(), "Error opening file: " + places.userFile + "\n");
    // A failed load must not redirect the logs.
    EXPECT_EQ(platform::logFilePath("output.txt"), "output.txt");
}

TEST_F(ConfigFiles, FailsWhenNoDefaultIsInstalled) {
    places.defaultFile = (home / "missing/config.ini").string();
    CapturedStream errors(std::cerr);
    EXPECT_EQ(loadConfiguration(places, config), ConfigSource::None);
    // Without a default to copy, no empty or partial user file may be left behind.
    EXPECT_FALSE(std::filesystem::exists(places.userFile));
}

// `userText` is the whole user file, and `slicerUsed` the value expected after loading, where
// "(none)" is the fallback given to getValue.
struct ProgramSettingCase {
    const char* name;
    const char* userText;
    const char* slicerUsed;
};

// ConfigFiles already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ProgramSettings : public ConfigFiles,
                        public testing::WithParamInterface<ProgramSettingCase> {};

// A config.ini in the working folder may have come with a downloaded folder: the program it
// names is never run, whatever the per-user file says, and the user is told where it belongs.
TEST_P(ProgramSettings, SlicerIsTakenFromTheUserFileOnly) {
    work.write("config.ini", "[Window]\nwidth=1000\n[Tools]\nslicer=./run-me.sh\n");
    home.write("config/meshkeep/config.ini", GetParam().userText);
    CapturedStream errors(std::cerr);
    EXPECT_EQ(loadConfiguration(places, config), ConfigSource::WorkingDirectory);
    EXPECT_EQ(config.getValue("Tools", "slicer", "(none)"), GetParam().slicerUsed);
    // Other values of the same working file still count: just the program is held back.
    EXPECT_EQ(config.getValue("Window", "width", ""), "1000");
    // The whole text is compared, so the notice must come exactly once, whether or not the user
    // file names a program.
    EXPECT_EQ(errors.text(), places.workingFile +
                                 ": [Tools] slicer= is not used from the working folder; it is "
                                 "read from " +
                                 places.userFile + " only\n");
}

INSTANTIATE_TEST_SUITE_P(
    UserFiles, ProgramSettings,
    testing::Values(ProgramSettingCase{"UserFileNamesNone", "[Window]\nheight=2\n", "(none)"},
                    ProgramSettingCase{"UserFileNamesItsOwn",
                                       "[Tools]\nslicer=/usr/bin/prusa-slicer\n",
                                       "/usr/bin/prusa-slicer"}),
    testing_support::CaseName());

TEST_F(ConfigFiles, ShippedDefaultNamesNoProgram) {
    IniReader shipped;
    // Reads the default file the program itself would use, not the fixture's text. The width
    // checked below shows that real content was parsed, so the missing slicer is not merely the
    // result of an empty file.
    ASSERT_TRUE(shipped.parse(standardConfigPlaces().defaultFile));
    EXPECT_EQ(shipped.getValue("Tools", "slicer", "(none)"), "(none)");
    EXPECT_EQ(shipped.getValue("Window", "width", ""), "1010");
}

// A FIFO where the per-user file belongs is passed over at once with one line, and a setting
// saved into it is refused at once: nothing waits for a writer that never comes.
TEST_F(ConfigFiles, FifoAsTheUserFileIsPassedOverAndNotWrittenInto) {
    work.write("config.ini", "[Window]\nwidth=1000\n");
    // mkfifo does not create parent folders, so they have to exist first.
    std::filesystem::create_directories(home / "config/meshkeep");
    ASSERT_EQ(mkfifo(places.userFile.c_str(), 0600), 0);
    {
        // The inner scope ends this capture before the next begins, so each message is compared by
        // itself.
        CapturedStream errors(std::cerr);
        EXPECT_EQ(loadConfiguration(places, config), ConfigSource::WorkingDirectory);
        EXPECT_EQ(errors.text(), "Error opening file: " + places.userFile + "\n");
    }
    EXPECT_EQ(config.getValue("Window", "width", ""), "1000");
    CapturedStream errors(std::cerr);
    EXPECT_FALSE(saveSetting(places.userFile, "Browser", "sortFiles", "name"));
    EXPECT_EQ(errors.text(),
              "Setting Browser/sortFiles not saved: not a regular file: " + places.userFile + "\n");
    // The refused save must also leave the FIFO in place, not replace it with a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(places.userFile));
}

}  // namespace
