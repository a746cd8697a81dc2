/*
 * Checks that saving one setting changes only its own line of the INI file, that a refused save
 * leaves the old text and reports one line, and that remembered settings reach the per-user file.
 * saveSetting is given a path, saveUserSetting finds the file through XDG_CONFIG_HOME, and
 * rememberSetting goes through whichever store is installed. The environment, the working
 * directory and the store belong to the whole process, so tests that change them put them back
 * before they check anything.
 */
#include "app/SettingsWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "app/IniReader.h"
#include "app/MainWindow.h"
#include "support/TestSupport.h"

namespace {

using testing_support::CapturedStream;
using testing_support::readFile;
using testing_support::TemporaryFolder;

// Contains what a careless rewrite would lose: full-line and trailing comments, a blank line, a
// section the program does not know and a key with spaces around its equals sign.
const char* const kUserFile =
    "; Meshkeep's window settings\n"
    "[Window]\n"
    "width=1010 ; wide enough\n"
    "height=730\n"
    "\n"
    "# a later version's section\n"
    "[Future]\n"
    "shape = round\n";

struct WriteCase {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    // The whole file after the change, so a lost or altered line anywhere fails the case.
    std::string expected;
};

class SettingsWriter : public testing::TestWithParam<WriteCase> {};

TEST_P(SettingsWriter, ChangesOnlyTheOneSettingAndKeepsEveryOtherLine) {
    const WriteCase& change = GetParam();
    TemporaryFolder folder;
    const std::string file = folder.write("config.ini", kUserFile).string();
    ASSERT_TRUE(saveSetting(file, change.section, change.key, change.value));
    EXPECT_EQ(readFile(file), change.expected);
    // Reading the file back shows that the program's own reader accepts what was written. The
    // fallback "missing" differs from every value in the table, so an absent key cannot pass.
    IniReader reread;
    ASSERT_TRUE(reread.parse(file));
    EXPECT_EQ(reread.getValue(change.section, change.key, "missing"), change.value);
}

// A new key goes right after the last setting of its section: maximized=true follows height=730
// and comes before the blank line. A replaced line is written without spaces, so "shape = round"
// becomes "shape=square". A new section is set off from the text above by a blank line.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsWriter,
    testing::Values(
        WriteCase{"ExistingKeyIsReplacedInPlace", "Window", "height", "600",
                  "; Meshkeep's window settings\n[Window]\nwidth=1010 ; wide enough\nheight=600\n\n"
                  "# a later version's section\n[Future]\nshape = round\n"},
        WriteCase{"NewKeyEndsItsSection", "Window", "maximized", "true",
                  "; Meshkeep's window settings\n[Window]\nwidth=1010 ; wide enough\nheight=730\n"
                  "maximized=true\n\n# a later version's section\n[Future]\nshape = round\n"},
        WriteCase{"KeyOfUnknownSectionIsReplaced", "Future", "shape", "square",
                  "; Meshkeep's window settings\n[Window]\nwidth=1010 ; wide enough\nheight=730\n\n"
                  "# a later version's section\n[Future]\nshape=square\n"},
        WriteCase{"NewSectionEndsTheFile", "Browser", "fileFilter", "dragon vase",
                  std::string(kUserFile) + "\n[Browser]\nfileFilter=dragon vase\n"}),
    testing_support::CaseName());

TEST(SettingsWriterFile, MissingFileIsCreatedWithTheSetting) {
    TemporaryFolder folder;
    const std::string file = (folder / "config.ini").string();
    ASSERT_TRUE(saveSetting(file, "Browser", "fileFilter", "vase"));
    // With nothing above it, the section starts the file without the blank line that separates it
    // from existing text.
    EXPECT_EQ(readFile(file), "[Browser]\nfileFilter=vase\n");
}

// A new file is renamed over the old one: a second name of the old file keeps the old text.
TEST(SettingsWriterFile, WritesANewFileAndRenamesItOverTheOld) {
    TemporaryFolder folder;
    const std::string file = folder.write("config.ini", kUserFile).string();
    const std::string secondName = (folder / "second-name.ini").string();
    // A hard link is a second name for the same file. Writing in place would change the text under
    // both names, while a rename moves only the first name to the new file.
    ASSERT_EQ(link(file.c_str(), secondName.c_str()), 0);
    ASSERT_TRUE(saveSetting(file, "Window", "height", "600"));
    EXPECT_EQ(readFile(secondName), kUserFile);
    EXPECT_NE(readFile(file), kUserFile);
    // The new text is prepared under this name, which must be gone once the rename is done.
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));
}

// Each case builds its own obstacle. The lambdas capture nothing, so they convert to the plain
// function pointer stored here.
struct RefusalCase {
    const char* name;
    // Prepares the folder and returns the file to write.
    std::string (*prepare)(const TemporaryFolder& folder);
};

class SettingsWriterRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(SettingsWriterRefusal, SavesNothingAndWritesOneErrorLine) {
    TemporaryFolder folder;
    const std::string file = GetParam().prepare(folder);
    // Only a regular file has text to compare; for a folder or an absent file the earlier text
    // counts as empty.
    const auto before = std::filesystem::exists(file) && std::filesystem::is_regular_file(file)
                            ? readFile(file)
                            : std::string();
    CapturedStream errors(std::cerr);
    EXPECT_FALSE(saveSetting(file, "Window", "height", "600"));
    ASSERT_EQ(errors.lines().size(), 1u) << errors.text();
    EXPECT_NE(errors.text().find("Setting Window/height not saved"), std::string::npos);
    if (std::filesystem::is_regular_file(file)) {
        EXPECT_EQ(readFile(file), before);
    }
    // A refusal must also leave no half-finished file beside the target.
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));
}

INSTANTIATE_TEST_SUITE_P(
    Places, SettingsWriterRefusal,
    testing::Values(RefusalCase{"FolderIsARegularFile",
                                [](const TemporaryFolder& folder) {
                                    // The parent of the target is a regular file, so neither the
                                    // folder nor the file in it can be created.
                                    folder.write("blocked", "not a folder");
                                    return (folder / "blocked/config.ini").string();
                                }},
                    RefusalCase{"FileIsAFolder",
                                [](const TemporaryFolder& folder) {
                                    // The inner folder makes config.ini a folder with contents,
                                    // which can be neither replaced by a rename nor removed as an
                                    // empty one could be.
                                    std::filesystem::create_directories(folder /
                                                                        "config.ini/inside");
                                    return (folder / "config.ini").string();
                                }},
                    RefusalCase{"NoHomeFolder",
                                [](const TemporaryFolder&) { return std::string(); }}),
    testing_support::CaseName());

TEST(SettingsWriterFile, ValueSpanningLinesIsRefused) {
    TemporaryFolder folder;
    const std::string file = folder.write("config.ini", kUserFile).string();
    CapturedStream errors(std::cerr);
    // Written as it stands, this value would become three lines and bring in a second Window
    // section with width=1, so one setting could change others.
    EXPECT_FALSE(saveSetting(file, "Window", "height", "600\n[Window]\nwidth=1"));
    EXPECT_EQ(errors.lines().size(), 1u);
    EXPECT_EQ(readFile(file), kUserFile);
}

// A remembered setting goes to the per-user file, never to the working directory's.
TEST(SettingsWriterFile, UserSettingNeverTouchesTheWorkingDirectoryFile) {
    TemporaryFolder work;
    TemporaryFolder configHome;
    work.write("config.ini", kUserFile);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    const char* previousConfigHome = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned. Afterwards that
    // pointer serves only to tell whether the variable was set at all.
    const std::string savedConfigHome = previousConfigHome ? previousConfigHome : "";
    setenv("XDG_CONFIG_HOME", configHome.path().c_str(), 1);
    // The result is kept and checked only after the directory and the variable are restored, so a
    // failing check cannot leave them changed for later tests.
    const bool saved = saveUserSetting("Browser", "fileFilter", "vase");
    if (previousConfigHome) {
        setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
    } else {
        // An unset variable has to be unset again; setting it to an empty string would not be the
        // same state.
        unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(saved);
    EXPECT_EQ(readFile(work / "config.ini"), kUserFile);
    EXPECT_EQ(readFile(configHome / "meshkeep/config.ini"), "[Browser]\nfileFilter=vase\n");
}

// What the window remembers goes through the installed store into the per-user file and is what
// the rest of the run reads back; with no store installed nothing is kept.
TEST(SettingsWriterFile, InstalledStoreSavesToTheUserFileAndReadsTheSavedValue) {
    TemporaryFolder configHome;
    const char* previousConfigHome = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfigHome = previousConfigHome ? previousConfigHome : "";
    setenv("XDG_CONFIG_HOME", configHome.path().c_str(), 1);
    IniReader config;
    // Stands for a value read at startup. No file holds it, so getting "any" back below shows that
    // the store looks in this config.
    config.sections["Browser"]["matchMode"] = "any";
    installSettingsStore(userSettingsStore(config));
    const std::string before = rememberedSetting("Browser", "matchMode", "none");
    const bool saved = rememberSetting("Browser", "matchMode", "all");
    // The saved value must replace the one from startup within the same run, without the config
    // being read again.
    const std::string after = rememberedSetting("Browser", "matchMode", "none");
    // An empty store takes the installed one away, both for the two calls below and for tests that
    // run later.
    installSettingsStore({});
    const std::string forgotten = rememberedSetting("Browser", "matchMode", "none");
    const bool savedWithoutStore = rememberSetting("Browser", "matchMode", "any");
    if (previousConfigHome) {
        setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(before, "any");
    EXPECT_TRUE(saved);
    EXPECT_EQ(after, "all");
    EXPECT_EQ(forgotten, "none");
    EXPECT_FALSE(savedWithoutStore);
    // The last call asked for "any" with no store installed, so the file must still hold "all"
    // from the earlier save.
    EXPECT_EQ(readFile(configHome / "meshkeep/config.ini"), "[Browser]\nmatchMode=all\n");
}

}  // namespace
