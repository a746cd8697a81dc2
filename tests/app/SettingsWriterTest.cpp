/*
 * Exercises saving one setting to an INI file: which lines change, what is refused, and what
 * becomes of the file's mode, its links and its neighbours. The tests work in temporary folders,
 * compare the text left behind and in several places read it back through IniReader, so that
 * writer and reader are checked against each other. Two parameterized suites cover line edits and
 * refusals; single tests cover renaming, locking, competing processes and the per-user file. Tests
 * that change the umask, the working directory, XDG_CONFIG_HOME or an installed handler reset it
 * before their assertions on the outcome, since a fatal one returns at once.
 */
#include "app/SettingsWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/IniReader.h"
#include "app/MainWindow.h"
#include "platform/FileWriting.h"
#include "support/TestSupport.h"

namespace {

using testing_support::CapturedStream;
using testing_support::readFile;
using testing_support::TemporaryFolder;

// Starting text with details a careless rewrite would lose: comment lines, text after a value, a
// blank line and spaces around an equals sign.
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
    // The whole file after the save, not just the changed line. It is a string and not a pointer
    // because one case builds it by concatenation.
    std::string expected;
};

class SettingsWriter : public testing::TestWithParam<WriteCase> {};

TEST_P(SettingsWriter, ChangesOnlyTheOneSettingAndKeepsEveryOtherLine) {
    const WriteCase& change = GetParam();
    TemporaryFolder folder;
    const std::string file = folder.write("config.ini", kUserFile).string();
    ASSERT_TRUE(saveSetting(file, change.section, change.key, change.value));
    EXPECT_EQ(readFile(file), change.expected);
    // Reading back catches a file that looks right as text but that the program's own parser would
    // understand differently.
    IniReader reread;
    ASSERT_TRUE(reread.parse(file));
    EXPECT_EQ(reread.getValue(change.section, change.key, "missing"), change.value);
}

// A changed line is written anew as key=value, so "shape = round" becomes "shape=square", while
// untouched lines keep their spacing. A new key goes after the last setting of its section and
// before the blank line that follows: maximized=true lands right under height=730. A new section
// is appended at the end of the file after one blank line.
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

// An emptied setting leaves no "key=" behind, and one never saved adds none.
TEST(SettingsWriterFile, EmptyValueTakesTheKeyOutAndAddsNone) {
    TemporaryFolder folder;
    // recent3 stands twice in [Library], once with spaces around the equals sign, and once in
    // [Future]. Both in the named section must go, and the one in the other section must stay.
    const std::string file = folder
                                 .write("config.ini",
                                        "[Library]\nrecent1=/a.db\nrecent3=/c.db\nrecent2=/b.db\n"
                                        "recent3 = /old.db\n\n[Future]\nrecent3=kept\n")
                                 .string();
    ASSERT_TRUE(saveSetting(file, "Library", "recent3", ""));
    EXPECT_EQ(readFile(file),
              "[Library]\nrecent1=/a.db\nrecent2=/b.db\n\n[Future]\nrecent3=kept\n");
    // First a missing key in a section that exists, then a missing section. Both calls succeed,
    // yet neither may add a line, not even an empty [Browser] header.
    ASSERT_TRUE(saveSetting(file, "Library", "recent4", ""));
    ASSERT_TRUE(saveSetting(file, "Browser", "fitsIn", ""));
    EXPECT_EQ(readFile(file),
              "[Library]\nrecent1=/a.db\nrecent2=/b.db\n\n[Future]\nrecent3=kept\n");
    IniReader reread;
    ASSERT_TRUE(reread.parse(file));
    EXPECT_EQ(reread.getValue("Library", "recent3", "missing"), "missing");
}

TEST(SettingsWriterFile, MissingFileIsCreatedWithTheSetting) {
    TemporaryFolder folder;
    // The path is only named here, not created. In a file made from nothing the section header
    // comes first, without the blank line that precedes an appended section.
    const std::string file = (folder / "config.ini").string();
    ASSERT_TRUE(saveSetting(file, "Browser", "fileFilter", "vase"));
    EXPECT_EQ(readFile(file), "[Browser]\nfileFilter=vase\n");
}

// The temporary file a save writes becomes the settings file: it takes the old file's mode, or
// for a new file what the user's umask gives, never the temporary's own 0600.
TEST(SettingsWriterFile, SavedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    TemporaryFolder folder;
    const std::string kept = folder.write("kept.ini", kUserFile).string();
    chmod(kept.c_str(), 0604);
    // The mask 027 makes the two outcomes distinct. A new file gets 0666 & ~027 = 0640, while the
    // existing one must stay 0604, although the same mask would cut that to 0600.
    const mode_t previousMask = umask(027);
    // Results are held in variables so that the umask, which belongs to the whole process, is put
    // back before a fatal assertion can leave the test.
    const bool savedKept = saveSetting(kept, "Window", "height", "600");
    const std::string made = (folder / "made.ini").string();
    const bool savedMade = saveSetting(made, "Window", "height", "600");
    umask(previousMask);
    ASSERT_TRUE(savedKept);
    ASSERT_TRUE(savedMade);
    struct stat status {};
    ASSERT_EQ(stat(kept.c_str(), &status), 0);
    // st_mode also carries the file type; 0777 leaves just the permission bits for the comparison.
    EXPECT_EQ(status.st_mode & 0777, 0604u);
    ASSERT_EQ(stat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// A new file is renamed over the old one: a second name of the old file keeps the old text.
TEST(SettingsWriterFile, WritesANewFileAndRenamesItOverTheOld) {
    TemporaryFolder folder;
    const std::string file = folder.write("config.ini", kUserFile).string();
    const std::string secondName = (folder / "second-name.ini").string();
    // A hard link gives both names the same inode, so a write in place would show through
    // second-name.ini too, while a rename only changes what config.ini refers to.
    ASSERT_EQ(link(file.c_str(), secondName.c_str()), 0);
    ASSERT_TRUE(saveSetting(file, "Window", "height", "600"));
    EXPECT_EQ(readFile(secondName), kUserFile);
    EXPECT_NE(readFile(file), kUserFile);
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));
}

// prepare is a plain function pointer, so the lambdas below capture nothing and receive the folder
// as an argument. The reason is matched directly after "not saved: ", so it has to be the start of
// the reported reason.
struct RefusalCase {
    const char* name;
    // Prepares the folder and returns the file to write.
    std::string (*prepare)(const TemporaryFolder& folder);
    // What the line on standard error gives as the reason.
    const char* reason;
};

class SettingsWriterRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(SettingsWriterRefusal, SavesNothingAndWritesOneErrorLine) {
    TemporaryFolder folder;
    const std::string file = GetParam().prepare(folder);
    // Text and mode are recorded for a regular file only. Reading the FIFO here would block the
    // test itself, and the other places have no text to compare.
    const bool regular = std::filesystem::is_regular_file(file);
    const auto before = regular ? readFile(file) : std::string();
    const auto modeBefore =
        regular ? std::filesystem::status(file).permissions() : std::filesystem::perms::unknown;
    std::vector<std::string> shown;
    // The handler holds a reference to a local vector, so it is taken out right after the save,
    // before anything can return from the test.
    showSettingFailuresWith([&shown](const std::string& line) { shown.push_back(line); });
    CapturedStream errors(std::cerr);
    const bool saved = saveSetting(file, "Window", "height", "600");
    showSettingFailuresWith({});
    EXPECT_FALSE(saved);
    ASSERT_EQ(errors.lines().size(), 1u) << errors.text();
    EXPECT_NE(
        errors.text().find("Setting Window/height not saved: " + std::string(GetParam().reason)),
        std::string::npos)
        << errors.text();
    // The handler must have been given the very lines that went to standard error, no more and no
    // fewer.
    EXPECT_EQ(shown, errors.lines());
    if (regular) {
        EXPECT_EQ(readFile(file), before);
        EXPECT_EQ(std::filesystem::status(file).permissions(), modeBefore);
    }
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));
    // A refused save must also clean up after itself: names containing ".new-" are looked for
    // besides the plain ".new" name.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos)
            << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, SettingsWriterRefusal,
    testing::Values(
        RefusalCase{"FolderIsARegularFile",
                    [](const TemporaryFolder& folder) {
                        // With a regular file where the parent folder should be, no lock file can
                        // be made beside config.ini, so the save already stops at locking.
                        folder.write("blocked", "not a folder");
                        return (folder / "blocked/config.ini").string();
                    },
                    "cannot lock"},
        RefusalCase{"FileIsAFolder",
                    [](const TemporaryFolder& folder) {
                        // config.ini is itself a folder here, and not an empty one, so it cannot
                        // simply be removed to make room for a file.
                        std::filesystem::create_directories(folder / "config.ini/inside");
                        return (folder / "config.ini").string();
                    },
                    "not a regular file"},
        // Without a writer a FIFO would hold a reader for ever.
        RefusalCase{"FileIsAFifo",
                    [](const TemporaryFolder& folder) {
                        const std::filesystem::path fifo = folder / "config.ini";
                        mkfifo(fifo.c_str(), 0600);
                        return fifo.string();
                    },
                    "not a regular file"},
        // Made read-only by its owner: left so, even by a process that could write.
        RefusalCase{"FileIsReadOnly",
                    [](const TemporaryFolder& folder) {
                        const std::filesystem::path file = folder.write("config.ini", kUserFile);
                        // permissions() replaces the whole mode by default, which gives 0440; the
                        // test then checks that the refused save left it so.
                        std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::group_read);
                        return file.string();
                    },
                    "the file is read-only"},
        RefusalCase{"NoHomeFolder", [](const TemporaryFolder&) { return std::string(); },
                    "there is no per-user config.ini"}),
    testing_support::CaseName());

// A settings file kept elsewhere (a dotfiles folder) is written where it is, its link kept.
TEST(SettingsWriterFile, LinkedFileIsWrittenInPlaceAndTheLinkKept) {
    TemporaryFolder folder;
    const std::filesystem::path target = folder.write("dotfiles/meshkeep.ini", kUserFile);
    const std::filesystem::path link = folder / "config.ini";
    // The link's text is relative, so it is resolved from the folder the link is in, not from the
    // working directory. A save that took it the other way would miss the target.
    std::filesystem::create_symlink("dotfiles/meshkeep.ini", link);
    ASSERT_TRUE(saveSetting(link.string(), "Window", "height", "600"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "dotfiles/meshkeep.ini");
    IniReader reread;
    // Read through the target's own path, which shows that the change arrived in the linked file
    // and not in a new file beside it.
    ASSERT_TRUE(reread.parse(target.string()));
    EXPECT_EQ(reread.getValue("Window", "height", ""), "600");
    EXPECT_EQ(reread.getValue("Future", "shape", ""), "round");
}

// Whatever is at the names a writer might use beside the file, it is never written through.
TEST(SettingsWriterFile, LinkPlantedAtTheTemporaryNameIsNeverFollowed) {
    TemporaryFolder folder;
    const std::string file = folder.write("config.ini", kUserFile).string();
    const std::filesystem::path victim = folder.write("victim.txt", "keep me\n");
    std::filesystem::create_symlink(victim, file + ".new");
    // The save has to succeed despite the occupied name. A writer that opened ".new" would follow
    // the link and overwrite victim.txt.
    ASSERT_TRUE(saveSetting(file, "Window", "height", "600"));
    EXPECT_EQ(readFile(victim), "keep me\n");
    // The link is still there, so the save neither used that name nor removed what it found under
    // it.
    EXPECT_TRUE(std::filesystem::is_symlink(file + ".new"));
    EXPECT_NE(readFile(file).find("height=600\n"), std::string::npos);
}

// Another program that keeps the lock is waited for a moment, not for ever.
TEST(SettingsWriterFile, LockKeptByAnotherIsWaitedForAMomentThenReported) {
    TemporaryFolder folder;
    const std::string file = folder.write("config.ini", kUserFile).string();
    // Waits zero milliseconds, as nobody else holds the lock yet. The object lives to the end of
    // the test, so the lock is held during the whole save below.
    const platform::FileLock other(file + ".lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(other.held());
    // The lock is per open file: a second open of the lock file in this process contends with it.
    CapturedStream errors(std::cerr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(saveSetting(file, "Window", "height", "600"));
    // An upper bound only: the test asks that the wait ends, not how long it lasts.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_NE(errors.text().find("not saved: cannot lock"), std::string::npos);
    EXPECT_EQ(readFile(file), kUserFile);
}

// Each child saves its own key many times; before each save its previous value must still be
// there, which fails as soon as the other's write drops it.
int saveManyTimes(const std::string& file, const std::string& section, int times) {
    // Runs in a forked child, where a gtest failure would be recorded only in the child's copy of
    // the test state, so the outcome is returned as a number for the exit code: 0 when every round
    // succeeded, 2 for a lost value, 3 for a refused save.
    for (int count = 0; count < times; ++count) {
        IniReader before;
        // The first round has nothing to look for; from then on the file must hold the number of
        // the round before, so round 5 expects "4". This loop takes no lock itself: because a save
        // renames a finished file into place, a reader finds either the old text or the new one
        // whole.
        if (count > 0 && (!before.parse(file) ||
                          before.getValue(section, "count", "") != std::to_string(count - 1))) {
            return 2;
        }
        if (!saveSetting(file, section, "count", std::to_string(count))) {
            return 3;
        }
    }
    return 0;
}

TEST(SettingsWriterFile, TwoProcessesSavingAtOnceBothKeepTheirKeys) {
    constexpr int kSaves = 100;
    TemporaryFolder folder;
    const std::string file = folder.write("config.ini", kUserFile).string();
    std::vector<pid_t> children;
    // The children start from different situations: [Library] is not in the file yet and has to be
    // appended, while [Window] exists and gains a key.
    for (const char* section : {"Library", "Window"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // _exit ends the child on the spot. It must not run on into the parent's part of the
            // test, destroy its copy of the temporary folder object, or flush output buffers
            // inherited from the parent.
            _exit(saveManyTimes(file, section, kSaves));
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // WEXITSTATUS means something only for a child that exited normally, so one killed by a
        // signal is caught here first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "2: a save was lost, 3: a save was refused";
    }
    IniReader after;
    ASSERT_TRUE(after.parse(file));
    // Rounds count from 0, so after 100 saves the last value is 99.
    EXPECT_EQ(after.getValue("Library", "count", ""), std::to_string(kSaves - 1));
    EXPECT_EQ(after.getValue("Window", "count", ""), std::to_string(kSaves - 1));
    // The reader gives back what follows the value as part of it: a semicolon after a value starts
    // no comment.
    EXPECT_EQ(after.getValue("Window", "width", ""), "1010 ; wide enough");
    EXPECT_EQ(after.getValue("Future", "shape", ""), "round");
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos)
            << entry.path();
    }
}

TEST(SettingsWriterFile, ValueSpanningLinesIsRefused) {
    TemporaryFolder folder;
    const std::string file = folder.write("config.ini", kUserFile).string();
    CapturedStream errors(std::cerr);
    // Written as it stands, this value would end its own line and open a second [Window] section
    // holding width=1, so one save could change other settings.
    EXPECT_FALSE(saveSetting(file, "Window", "height", "600\n[Window]\nwidth=1"));
    EXPECT_EQ(errors.lines().size(), 1u);
    EXPECT_EQ(readFile(file), kUserFile);
}

// A remembered setting goes to the per-user file, never to the working directory's.
TEST(SettingsWriterFile, UserSettingNeverTouchesTheWorkingDirectoryFile) {
    TemporaryFolder work;
    TemporaryFolder configHome;
    // A config.ini in the working directory is the tempting wrong target: it exists and could be
    // written.
    work.write("config.ini", kUserFile);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    const char* previousConfigHome = std::getenv("XDG_CONFIG_HOME");
    // A copy, since setenv may invalidate the pointer; the pointer itself is used later only to
    // tell whether the variable was set.
    const std::string savedConfigHome = previousConfigHome ? previousConfigHome : "";
    setenv("XDG_CONFIG_HOME", configHome.path().c_str(), 1);
    const bool saved = saveUserSetting("Browser", "fileFilter", "vase");
    if (previousConfigHome) {
        setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    // Left before the temporary folder is destroyed, so the process does not go on in a working
    // directory that is gone.
    std::filesystem::current_path(previous);
    EXPECT_TRUE(saved);
    EXPECT_EQ(readFile(work / "config.ini"), kUserFile);
    // The meshkeep folder was not made beforehand, so the save has to create it along with the
    // file.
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
    // Set in memory only, with no file behind it, so reading "any" back shows that the store looks
    // in this reader.
    config.sections["Browser"]["matchMode"] = "any";
    installSettingsStore(userSettingsStore(config));
    const std::string before = rememberedSetting("Browser", "matchMode", "none");
    const bool saved = rememberSetting("Browser", "matchMode", "all");
    const std::string after = rememberedSetting("Browser", "matchMode", "none");
    // The store was built on the local config, so it is removed while config still exists; the two
    // calls after this run with no store.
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
    // The file holds just the saved "all": neither the starting "any" nor the later attempt
    // without a store was written.
    EXPECT_EQ(readFile(configHome / "meshkeep/config.ini"), "[Browser]\nmatchMode=all\n");
}

}  // namespace
