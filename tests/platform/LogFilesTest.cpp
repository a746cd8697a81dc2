/*
 * Checks how log files are placed, bounded and opened, and how a program folder is looked up
 * beside the executable or in the installed tree. The log folder is state outside the fixture, set
 * through setLogFolder: with a folder set, logs are kept within a limit, and with bare names they
 * are written whole. A log opened as Appended turns over into a single ".1" file, while one opened
 * as Emptied keeps its beginning and ends with a note. Entries that are no regular file are
 * refused with one line on the error stream.
 */
#include "platform/LogFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace {

using testing_support::readFile;
using testing_support::TemporaryFolder;

class LogFiles : public testing::Test {
protected:
    // The folder setting outlives the fixture object. Left in place, it would send the next test's
    // logs to this test's folder, and the tests that rely on bare names would fail.
    void TearDown() override { platform::setLogFolder(""); }

    // A log of `bytes` bytes, all of them `fill`.
    static void writeLog(const std::filesystem::path& path, std::uintmax_t bytes, char fill) {
        // Binary mode and truncation make the size on disk exactly `bytes`, which the limit tests
        // need since they compare to the byte.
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
    // The older ".1" file has 10 bytes, so the size check at the end tells whether it was replaced
    // by the log moved aside, which is one byte over the limit.
    writeLog(folder / "insertFilesDebugLog.txt.1", 10, 'o');
    writeLog(folder / "insertFilesDebugLog.txt", platform::kGrowingLogLimitBytes + 1, 'n');
    {
        platform::LogFile log("insertFilesDebugLog.txt", platform::LogStart::Appended);
        EXPECT_TRUE(log.isOpen());
        // Moving aside happens on opening: the name already belongs to an empty log before a line
        // is written.
        EXPECT_EQ(std::filesystem::file_size(folder / "insertFilesDebugLog.txt"), 0u);
    }
    EXPECT_EQ(std::filesystem::file_size(folder / "insertFilesDebugLog.txt.1"),
              platform::kGrowingLogLimitBytes + 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "insertFilesDebugLog.txt.2"));
}

TEST_F(LogFiles, GrowingLogAtTheLimitIsKept) {
    platform::setLogFolder(folder.path().string());
    // Exactly at the limit is still allowed. One byte more, as in the test above, moves the log
    // aside.
    writeLog(folder / "insertFilesDebugLog.txt", platform::kGrowingLogLimitBytes, 'n');
    { platform::LogFile log("insertFilesDebugLog.txt", platform::LogStart::Appended); }
    EXPECT_EQ(std::filesystem::file_size(folder / "insertFilesDebugLog.txt"),
              platform::kGrowingLogLimitBytes);
    EXPECT_FALSE(std::filesystem::exists(folder / "insertFilesDebugLog.txt.1"));
}

// In a working directory with its own config.ini the logs behave as they always have.
TEST_F(LogFiles, GrowingLogWithBareNamesIsNeverMoved) {
    // The working directory belongs to the whole process, so it has to be put back for the tests
    // that follow.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    writeLog("insertFileTagIntersectionsDebugLog.txt", platform::kGrowingLogLimitBytes + 1, 'n');
    {
        platform::LogFile log("insertFileTagIntersectionsDebugLog.txt",
                              platform::LogStart::Appended);
        log << "Binding file: /m/a.stl\n";
    }
    // The answers are gathered while the bare names still resolve in the folder, and checked once
    // the old directory is back.
    const bool kept = std::filesystem::exists("insertFileTagIntersectionsDebugLog.txt");
    const std::uintmax_t size =
        std::filesystem::file_size("insertFileTagIntersectionsDebugLog.txt");
    const bool movedAside = std::filesystem::exists("insertFileTagIntersectionsDebugLog.txt.1");
    std::filesystem::current_path(previous);
    EXPECT_TRUE(kept);
    // The line written above is 23 bytes long: 14 for "Binding file: ", 8 for "/m/a.stl" and 1 for
    // the newline.
    EXPECT_EQ(size, platform::kGrowingLogLimitBytes + 1 + 23);
    EXPECT_FALSE(movedAside);
}

// Within one import: the log is started anew whenever the next whole lines would pass the limit,
// so that neither it nor the one kept before it is ever larger.
TEST_F(LogFiles, AppendedLogTurnsOverWhileItIsWrittenKeepingWholeLines) {
    constexpr std::uintmax_t kLimit = 1000;
    // The second argument replaces the default limit with a small one. The first loop alone writes
    // 500 lines of 57 to 61 bytes, nearly thirty times the 1000 bytes, so the log turns over again
    // and again.
    platform::setLogFolder(folder.path().string(), kLimit);
    const std::filesystem::path current = folder / "insertFilesDebugLog.txt";
    const std::filesystem::path previous = folder / "insertFilesDebugLog.txt.1";
    {
        platform::LogFile log("insertFilesDebugLog.txt", platform::LogStart::Appended);
        for (int line = 0; line < 500; ++line) {
            log << "Binding file name: part" << line << ".stl and file path: /m/part" << line
                << ".stl" << std::endl;
            // std::endl has flushed the line, so the size on disk is current and the limit is
            // checked after every line, not just at the end.
            ASSERT_LE(std::filesystem::file_size(current), kLimit) << line;
            if (std::filesystem::exists(previous)) {
                ASSERT_LE(std::filesystem::file_size(previous), kLimit) << line;
            }
        }
        // Buffered writes too: a block larger than the limit is split at line ends.
        for (int line = 0; line < 2000; ++line) {
            log << "Binding file: /m/more" << line << ".stl\n";
        }
    }
    EXPECT_LE(std::filesystem::file_size(current), kLimit);
    EXPECT_LE(std::filesystem::file_size(previous), kLimit);
    const std::string last = readFile(current);
    const std::string before = readFile(previous);
    EXPECT_NE(last.find("Binding file: /m/more1999.stl\n"), std::string::npos);
    // Searching backwards from position 0 matches only at the very start, so both files must begin
    // with a whole line. The prefix differs from the first loop's "Binding file name: ", which
    // shows that both files start within the second loop's output.
    EXPECT_EQ(last.rfind("Binding file: ", 0), 0u);
    EXPECT_EQ(before.rfind("Binding file: ", 0), 0u);
    EXPECT_EQ(before.back(), '\n');
    EXPECT_FALSE(std::filesystem::exists(folder / "insertFilesDebugLog.txt.2"));
}

// A log of one import keeps its start, and says that the rest was left out.
TEST_F(LogFiles, EmptiedLogKeepsItsStartWithinTheLimitAndSaysSo) {
    constexpr std::uintmax_t kLimit = 1000;
    platform::setLogFolder(folder.path().string(), kLimit);
    // Five times the limit in old content. Neither the statement nor the closing note contains a
    // capital Q, so a single one found later means that old bytes survived.
    writeLog(folder / "intersect.sql", 5000, 'Q');
    {
        platform::LogFile log("intersect.sql", platform::LogStart::Emptied);
        log << "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES ";
        for (int link = 0; link < 1000; ++link) {
            log << "('" << link << "', '2'), ";
            // Flushing after each link makes the size on disk current for the check. A link takes
            // at least 12 bytes, as in "('0', '2'), ", so 1000 of them go far past the limit.
            log.flush();
            ASSERT_LE(std::filesystem::file_size(folder / "intersect.sql"), kLimit);
        }
    }
    const std::string text = readFile(folder / "intersect.sql");
    // Equal to the limit, not merely within it: the kept start and the closing note together fill
    // the 1000 bytes.
    EXPECT_EQ(text.size(), kLimit);
    EXPECT_EQ(text.rfind("INSERT INTO FileTagIntersection", 0), 0u);
    EXPECT_NE(text.find("[the rest is left out: logs in this folder are kept within 1000 bytes]\n"),
              std::string::npos);
    EXPECT_EQ(text.find('Q'), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "intersect.sql.1"));
}

TEST_F(LogFiles, EmptiedLogWithBareNamesIsWrittenWhole) {
    // Just the working directory changes here. The log folder stays unset, which is what turns the
    // limit off.
    const testing_support::WorkingDirectory inFolder(folder.path());
    // Half as much again as the limit, so a bound applied to bare names would shorten the text.
    const std::string statement(3 * platform::kGrowingLogLimitBytes / 2, 's');
    { platform::LogFile("intersect.sql", platform::LogStart::Emptied) << statement; }
    EXPECT_EQ(readFile(folder / "intersect.sql"), statement);
}

struct NotRegularCase {
    const char* name;
    // Puts something that is no regular file at `log`; returns a file that must stay unchanged.
    std::filesystem::path (*prepare)(const std::filesystem::path& log);
    // A FIFO someone reads opens for writing at once: only its kind tells it from a log.
    bool fifoReader = false;
};

// Takes the folder and the clean-up from LogFiles and adds only the parameter interface, because
// testing::TestWithParam would bring in a second testing::Test base.
class LogThatIsNoRegularFile : public LogFiles,
                               public testing::WithParamInterface<NotRegularCase> {};

// Others can write the folder: what they put at a log's name is neither waited on nor written
// through, and the log counts as one that cannot be opened.
TEST_P(LogThatIsNoRegularFile, IsLeftAloneWithOneLine) {
    platform::setLogFolder(folder.path().string());
    const std::filesystem::path log = folder / "insertFilesDebugLog.txt";
    // An empty path means that the case has no file to guard, and the comparison after the loop is
    // then skipped.
    const std::filesystem::path untouched = GetParam().prepare(log);
    const std::string before = untouched.empty() ? "" : readFile(untouched);
    // O_NONBLOCK lets the reading end open although nobody writes yet; without it this call would
    // wait for a writer. The descriptor stays open over both kinds of start, so a reader is there
    // each time.
    const int reader =
        GetParam().fifoReader ? open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    ASSERT_EQ(reader >= 0, GetParam().fifoReader);
    for (const platform::LogStart start :
         {platform::LogStart::Appended, platform::LogStart::Emptied}) {
        testing_support::CapturedStream errors(std::cerr);
        {
            platform::LogFile file("insertFilesDebugLog.txt", start);
            EXPECT_FALSE(file.isOpen());
            EXPECT_FALSE(file);
            // Writing to a log that did not open has to be harmless and silent: the check below
            // allows one line per opening and nothing for the write.
            file << "Binding file: /m/a.stl\n";
        }
        EXPECT_EQ(errors.text(), "Not a regular file, not written: " + log.string() + "\n");
    }
    if (!untouched.empty()) {
        EXPECT_EQ(readFile(untouched), before);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "insertFilesDebugLog.txt.1"));
    if (reader >= 0) {
        close(reader);
    }
}

std::filesystem::path makeFifo(const std::filesystem::path& log) {
    mkfifo(log.c_str(), 0600);
    return std::filesystem::path();
}

// A plain open for writing would wait on the FIFO without a reader and succeed on the one with a
// reader, so the two need separate cases. The link case returns its target, whose text would
// change if the log were written through the link.
INSTANTIATE_TEST_SUITE_P(Entries, LogThatIsNoRegularFile,
                         testing::Values(NotRegularCase{"FifoWithoutReader", makeFifo},
                                         NotRegularCase{"FifoWithAReader", makeFifo, true},
                                         NotRegularCase{"LinkToAFileOfTheUser",
                                                        [](const std::filesystem::path& log) {
                                                            const std::filesystem::path target =
                                                                log.parent_path() / "dotfile";
                                                            std::ofstream(target) << "keep me\n";
                                                            std::filesystem::create_symlink(target,
                                                                                            log);
                                                            return target;
                                                        }},
                                         NotRegularCase{"Folder",
                                                        [](const std::filesystem::path& log) {
                                                            std::filesystem::create_directory(log);
                                                            return std::filesystem::path();
                                                        }}),
                         testing_support::CaseName());

// The two flags say which copies exist, and `expected` is the folder, relative to bin, that must
// be named.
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
    const std::string bin = (tree / "bin").string();
    // The answer is compared as text, so the "../" stays in it: the installed case expects bin
    // followed by "/../share/meshkeep/shaders", not a normalised path.
    EXPECT_EQ(platform::programFilePath(bin, "shaders", "../share/meshkeep/shaders"),
              bin + "/" + lookup.expected);
}

// With neither copy present the lookup still answers with the place beside the executable, so a
// returned path is no proof that the folder exists.
INSTANTIATE_TEST_SUITE_P(
    Places, ProgramFilePath,
    testing::Values(LookupCase{"BesideOnly", true, false, "shaders"},
                    LookupCase{"Both", true, true, "shaders"},
                    LookupCase{"InstalledOnly", false, true, "../share/meshkeep/shaders"},
                    LookupCase{"NeitherNamesTheOneBeside", false, false, "shaders"}),
    testing_support::CaseName());

}  // namespace
