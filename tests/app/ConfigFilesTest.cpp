/*
 * Checks which configuration file loadConfiguration settles on, what the reader then holds and
 * where log files go. The fixture points the working, user, default and state places into two
 * temporary folders, and each test creates the files its case needs before the call. The log
 * folder is shared by the whole process, so it is reset after each test.
 */
#include "app/ConfigFiles.h"

#include <gtest/gtest.h>

#include "platform/LogFiles.h"
#include "support/TestSupport.h"

namespace {

using testing_support::CapturedStream;
using testing_support::readFile;
using testing_support::TemporaryFolder;

// The width of 1010 differs from the sizes the tests write themselves, so reading it back shows
// that the values came from this text.
const char* const kDefault = "; the shipped default\n[Window]\nwidth=1010\nheight=730\n";

class ConfigFiles : public testing::Test {
protected:
    void SetUp() override {
        // Only the shipped default exists after this; the working file, user file and state folder
        // are just paths until a test or loadConfiguration creates them.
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

TEST_F(ConfigFiles, WorkingDirectoryFileIsReadAndLogsKeepTheirBareNames) {
    work.write("config.ini", "[Window]\nwidth=1000\n");
    // Width stands in both files and the working one wins with 1000. Height and filter stand only
    // here, so they show that the user file still fills in what the working file lacks.
    home.write("config/meshkeep/config.ini",
               "[Window]\nwidth=1\nheight=2\n[Browser]\nfilter=vase\n");
    EXPECT_EQ(loadConfiguration(places, config), ConfigSource::WorkingDirectory);
    EXPECT_EQ(config.getValue("Window", "width", ""), "1000");
    EXPECT_EQ(config.getValue("Window", "height", ""), "2");
    EXPECT_EQ(config.getValue("Browser", "filter", ""), "vase");
    EXPECT_EQ(platform::logFilePath("InsertErrors.log"), "InsertErrors.log");
    // With a working file the logs keep bare names, so no state folder may be made.
    EXPECT_FALSE(std::filesystem::exists(places.stateFolder));
}

TEST_F(ConfigFiles, WorkingDirectoryFileAloneDecidesEvenWithoutUserFile) {
    work.write("config.ini", "[Window]\nwidth=1000\n");
    EXPECT_EQ(loadConfiguration(places, config), ConfigSource::WorkingDirectory);
    EXPECT_FALSE(std::filesystem::exists(places.userFile));
}

TEST_F(ConfigFiles, UnreadableWorkingDirectoryFileFailsThoughUserFileExists) {
    // A folder of that name exists but cannot be read as a file. It must end in an error naming
    // it, not in a quiet step on to the user file written below.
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
    // No ".new" file may stay beside the user file, and the working folder must stay empty after a
    // first start.
    EXPECT_FALSE(std::filesystem::exists(places.userFile + ".new"));
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

TEST_F(ConfigFiles, ExistingUserFileIsReadAsItIs) {
    home.write("config/meshkeep/config.ini", "; mine\n[Window]\nwidth=640\n");
    EXPECT_EQ(loadConfiguration(places, config), ConfigSource::User);
    EXPECT_EQ(config.getValue("Window", "width", ""), "640");
    // The text is compared byte for byte, comment included, so an existing user file is neither
    // replaced by the default nor rewritten.
    EXPECT_EQ(readFile(places.userFile), "; mine\n[Window]\nwidth=640\n");
}

TEST_F(ConfigFiles, FailsWhenUserFileCanBeNeitherReadNorCreated) {
    // A regular file stands where a parent folder is needed, so the folders below it cannot be
    // created, whatever rights the test runs with.
    home.write("blocked", "a file where the folder would go");
    places.userFile = (home / "blocked/meshkeep/config.ini").string();
    CapturedStream errors(std::cerr);
    EXPECT_EQ(loadConfiguration(places, config), ConfigSource::None);
    EXPECT_EQ(errors.text(), "Error opening file: " + places.userFile + "\n");
    // A failed load must not have moved the logs: the name comes back without the state folder.
    EXPECT_EQ(platform::logFilePath("output.txt"), "output.txt");
}

TEST_F(ConfigFiles, FailsWhenNoDefaultIsInstalled) {
    // The user file is missing as well, so there is nothing to copy from, and no empty user file
    // may be left behind.
    places.defaultFile = (home / "missing/config.ini").string();
    CapturedStream errors(std::cerr);
    EXPECT_EQ(loadConfiguration(places, config), ConfigSource::None);
    EXPECT_FALSE(std::filesystem::exists(places.userFile));
}

}  // namespace
