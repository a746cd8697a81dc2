/*
 * Runs the folder walk over real temporary trees and checks which paths it collects, how it counts
 * them and what it prints. Most tests go through the walk helper, which captures both console
 * streams and returns them with the files and the final counter. Tests of the progress function,
 * the stop question and the packed result call the iterator directly, since the helper passes none
 * of these. Directory order is up to the file system, so results are mostly compared as sets. The
 * test of a locked folder walks in a child process under another user id and gets its outcome back
 * through a pipe.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "import/FileIterator.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::TemporaryFolder;

struct WalkResult {
    std::vector<WideString> files;
    int counter = 0;
    std::vector<std::string> output;
    std::vector<std::string> errors;
};

// The captures are in place before the walk starts and are read before they go out of scope. The
// starting count lets a test see whether the walk adds to the counter or resets it.
WalkResult walk(const fs::path& root, int counterStart = 0) {
    WalkResult result;
    std::atomic<int> counter{counterStart};
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    FileIterator().iterateDirectory(utf8ToWide(root.string()), counter, result.files);
    result.counter = counter;
    result.output = output.lines();
    result.errors = errors.lines();
    return result;
}

// A set makes the comparison independent of directory order, but it also hides a path collected
// twice; the counter or the size of the list has to show that.
std::set<std::string> asUtf8(const std::vector<WideString>& files) {
    std::set<std::string> result;
    for (const WideString& file : files) {
        result.insert(wideToUtf8(file));
    }
    return result;
}

TEST(FileIterator, CollectsEveryRegularFileOfEveryExtensionInNestedFolders) {
    TemporaryFolder tree;
    for (const char* name : {"a.stl", "b.OBJ", "notes.txt", "README", "x/y/deep.obj", "x/z.png"}) {
        tree.write(name, "content");
    }
    // Folders without files add neither a path nor a count: the six files alone make up the
    // counter.
    fs::create_directories(tree / "empty/folder");
    const WalkResult result = walk(tree.path());
    const std::string root = tree.path().string();
    EXPECT_EQ(asUtf8(result.files),
              (std::set<std::string>{root + "/a.stl", root + "/b.OBJ", root + "/notes.txt",
                                     root + "/README", root + "/x/y/deep.obj", root + "/x/z.png"}));
    EXPECT_EQ(result.counter, 6);
    EXPECT_TRUE(result.output.empty());
    EXPECT_TRUE(result.errors.empty());
}

// The order of entries within a folder is not fixed, so the test asks only that files of one
// folder stay together: a, a, b and b, a, a pass, while a, b, a fails.
TEST(FileIterator, FolderContentsFollowTheFolderItself) {
    TemporaryFolder tree;
    tree.write("one/a/1.stl", "");
    tree.write("one/a/2.stl", "");
    tree.write("one/b/3.stl", "");
    const WalkResult result = walk(tree.path());
    ASSERT_EQ(result.files.size(), 3u);
    // The two files of one/a are never separated by a file of one/b.
    const auto inA = [](const WideString& f) { return f.find(u"/one/a/") != WideString::npos; };
    const auto first = std::find_if(result.files.begin(), result.files.end(), inA);
    ASSERT_NE(first, result.files.end());
    // The end is checked first, as the next element may be read only if there is one.
    EXPECT_TRUE(first + 1 != result.files.end() && inA(*(first + 1)));
}

TEST(FileIterator, RootWithTrailingSlashGetsNoDoubleSeparator) {
    TemporaryFolder tree;
    tree.write("m/a.stl", "");
    // The path type keeps the trailing slash, so the walk really receives a root ending in one.
    const WalkResult result = walk(tree.path().string() + "/");
    ASSERT_EQ(result.files.size(), 1u);
    EXPECT_EQ(wideToUtf8(result.files[0]), tree.path().string() + "/m/a.stl");
}

TEST(FileIterator, MissingRootOrFileRootCollectsNothingAndSaysNothing) {
    TemporaryFolder tree;
    const fs::path file = tree.write("model.stl", "solid");
    // The three roots are a missing folder, a regular file and a path below a missing folder.
    // Starting at 7 shows that the counter is left alone rather than set to zero.
    for (const fs::path& root : {tree / "missing", file, tree / "missing/deeper"}) {
        const WalkResult result = walk(root, 7);
        EXPECT_TRUE(result.files.empty()) << root;
        EXPECT_EQ(result.counter, 7) << root;
        EXPECT_TRUE(result.output.empty()) << root;
        EXPECT_TRUE(result.errors.empty()) << root;
    }
}

TEST(FileIterator, SymbolicLinks) {
    // The link targets live in a second tree, so hidden.stl could turn up only if the walk had
    // followed the folder link.
    TemporaryFolder outside;
    outside.write("linked/hidden.stl", "");
    const fs::path target = outside.write("target.stl", "");
    TemporaryFolder tree;
    tree.write("real.stl", "");
    fs::create_directory_symlink(outside / "linked", tree / "folderLink");
    fs::create_symlink(target, tree / "fileLink.stl");
    fs::create_symlink(tree / "nowhere.stl", tree / "dangling.stl");
    const WalkResult result = walk(tree.path());
    const std::string root = tree.path().string();
    // A link to a file is collected under its own path; a folder link is not entered; a
    // dangling link is skipped silently.
    EXPECT_EQ(asUtf8(result.files),
              (std::set<std::string>{root + "/real.stl", root + "/fileLink.stl"}));
    EXPECT_TRUE(result.errors.empty());
}

struct ProgressCase {
    const char* name;
    int files;
    std::vector<std::string> lines;
};

class FileIteratorProgress : public ::testing::TestWithParam<ProgressCase> {};

// The files are spread over six folders, f0 to f2 with two subfolders each. Even 1000 files put
// only about 167 in one of them, so a count kept per folder would never reach 500 and nothing
// would be printed.
TEST_P(FileIteratorProgress, PrintsTheCountEveryFiveHundredFilesAcrossFolders) {
    TemporaryFolder tree;
    for (int i = 0; i < GetParam().files; ++i) {
        tree.write("f" + std::to_string(i % 3) + "/sub" + std::to_string(i % 2) + "/file" +
                       std::to_string(i) + ".stl",
                   "");
    }
    const WalkResult result = walk(tree.path());
    EXPECT_EQ(result.counter, GetParam().files);
    EXPECT_EQ(result.output, GetParam().lines);
}

// 499 files print nothing, which shows that there is no closing line for an incomplete batch.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileIteratorProgress,
    ::testing::Values(ProgressCase{"Below500", 499, {}},
                      ProgressCase{"Exactly500", 500, {"Processed 500 so far"}},
                      ProgressCase{
                          "Thousand", 1000, {"Processed 500 so far", "Processed 1000 so far"}}),
    testing_support::CaseName());

// Four folders of 250 files each: the function has to be given the count of the whole walk, as no
// folder reaches 500 by itself.
TEST(FileIterator, ProgressFunctionHearsTheRunningCount) {
    TemporaryFolder tree;
    for (int i = 0; i < 1000; ++i) {
        tree.write("d" + std::to_string(i % 4) + "/" + std::to_string(i) + ".obj", "");
    }
    std::vector<WideString> files;
    std::atomic<int> counter{0};
    std::vector<int> heard;
    // Keeps the progress lines the walk also prints out of the test's own output.
    CapturedStream output(std::cout);
    FileIterator().iterateDirectory(utf8ToWide(tree.path().string()), counter, files,
                                    [&heard](int count) { heard.push_back(count); });
    EXPECT_EQ(heard, (std::vector<int>{500, 1000}));
}

TEST(FileIterator, StopsAtTheEntryWhereItIsAskedToAndKeepsWhatItCollected) {
    TemporaryFolder tree;
    for (int i = 0; i < 10; ++i) {
        tree.write(std::to_string(i) + ".stl", "");
    }
    std::vector<WideString> files;
    std::atomic<int> counter{0};
    int questions = 0;
    // The question answers no four times, and four files are collected; the fifth answer is yes,
    // since 5 > 4, and ends the walk before a fifth file. The null argument stands in the place of
    // the progress function.
    FileIterator().iterateDirectory(utf8ToWide(tree.path().string()), counter, files, nullptr,
                                    [&questions]() { return ++questions > 4; });
    EXPECT_EQ(questions, 5) << "asked before each entry, and no more once told to stop";
    EXPECT_EQ(files.size(), 4u);
    EXPECT_EQ(counter, 4);
}

TEST(FileIterator, NamesThatAreNotUtf8AreReportedAndSkipped) {
    TemporaryFolder tree;
    tree.write("good.stl", "");
    // The bytes FF and FE never occur in UTF-8. In the next name C3 announces a second byte that
    // "(" cannot be.
    tree.write("bad\xFF\xFEname.stl", "");
    tree.write("folder\xC3(/inside.stl", "");
    const WalkResult result = walk(tree.path());
    EXPECT_EQ(asUtf8(result.files), (std::set<std::string>{tree.path().string() + "/good.stl"}));
    EXPECT_EQ(result.counter, 1);
    // One line for the file and one for the folder: a skipped folder is not entered, so the file
    // inside it brings no line of its own.
    ASSERT_EQ(result.errors.size(), 2u);
    for (const std::string& line : result.errors) {
        EXPECT_EQ(line.rfind("Skipping a path that is not valid UTF-8: ", 0), 0u) << line;
    }
}

// A decoder that reads by the lead byte makes "a\xC0\xAFb.stl" the path "a/b.stl"; the walk's
// check is the strict one, so such a name is skipped like any other that is not UTF-8.
TEST(FileIterator, OverlongSurrogateBeyondUnicodeAndLatin1NamesAreEachSkippedByName) {
    TemporaryFolder tree;
    tree.write("good.stl", "");
    // In order: a slash in two bytes and in three where one is enough, a lone surrogate, a value
    // just past U+10FFFF, a single Latin-1 byte, and a three-byte character cut after its second
    // byte. The first literal is split because a hex escape runs on over every hex digit that
    // follows, and "b" is one.
    const std::vector<std::string> illFormed = {
        "a\xC0\xAF"
        "b.stl",
        "\xE0\x80\xAF.stl",
        "sur\xED\xA0\x80.stl",
        "past\xF4\x90\x80\x80.stl",
        "gr\xFCn.stl",
        "cut\xE2\x82"};
    std::set<std::string> expectedLines;
    for (const std::string& name : illFormed) {
        tree.write(name, "");
        // The message carries the name's bytes unchanged, so the raw name can be compared.
        expectedLines.insert("Skipping a path that is not valid UTF-8: " + tree.path().string() +
                             "/" + name);
    }
    const WalkResult result = walk(tree.path());
    EXPECT_EQ(asUtf8(result.files), (std::set<std::string>{tree.path().string() + "/good.stl"}));
    EXPECT_EQ(std::set<std::string>(result.errors.begin(), result.errors.end()), expectedLines);
    // The set above would hide a name reported twice, so the number of lines is checked as well.
    EXPECT_EQ(result.errors.size(), illFormed.size());
}

TEST(FileIterator, NamesOutsideAsciiAreCollected) {
    TemporaryFolder tree;
    // Split for the same reason as above: the "c" after the escape would be read as part of it.
    tree.write(
        "Dr\xC3\xA4"
        "chen/\xE2\x82\xAC-\xF0\x9F\x98\x80.stl",
        "");
    const WalkResult result = walk(tree.path());
    ASSERT_EQ(result.files.size(), 1u);
    // Nine UTF-16 units: the slash, the euro sign, the hyphen, two units for U+1F600, which lies
    // beyond the first 65,536 code points and becomes the pair D83D DE00, and the four of ".stl".
    EXPECT_EQ(result.files[0].substr(result.files[0].size() - 9),
              (WideString{u'/', 0x20AC, u'-', 0xD83D, 0xDE00, u'.', u's', u't', u'l'}));
}

// What an import is handed: the same paths as the UTF-16 form, in UTF-8 and in the same order,
// whatever their characters and length.
TEST(FileIterator, PackedPathsAreTheUtf8OfTheWidePathsLongAndOutsideAsciiAlike) {
    TemporaryFolder tree;
    // Folder names of 240 bytes, two-, three- and four-byte characters among them.
    std::string deep;
    // Characters of two, three, four and one bytes all divide 240 evenly, so each name is exactly
    // 240 bytes long. That stays under the 255 bytes common file systems allow for one name, while
    // the whole path grows far longer.
    for (const char* character : {"\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "x"}) {
        std::string folder;
        while (folder.size() + std::string(character).size() <= 240) {
            folder += character;
        }
        deep += folder + "/";
    }
    const std::vector<std::string> relative{
        "a.stl",
        "Dr\xC3\xA4"
        "chen/\xE2\x82\xAC-\xF0\x9F\x98\x80.stl",
        deep + "long.obj", deep + "\xF0\x9F\x90\x89 d\xC3\xA9j\xC3\xA0.3mf", "n/o/t.txt"};
    for (const std::string& path : relative) {
        tree.write(path, "");
    }
    // Both forms of the root must give the same paths, so the expected set is built without the
    // trailing slash in either round.
    for (const std::string& root : {tree.path().string(), tree.path().string() + "/"}) {
        std::atomic<int> packedCounter{0};
        PackedPaths packed;
        FileIterator().iterateDirectory(utf8ToWide(root), packedCounter, packed);
        std::atomic<int> wideCounter{0};
        std::vector<WideString> wide;
        // The second walk runs over the unchanged tree, so the two results can be compared index
        // by index.
        FileIterator().iterateDirectory(utf8ToWide(root), wideCounter, wide);

        std::set<std::string> expected;
        for (const std::string& path : relative) {
            expected.insert(tree.path().string() + "/" + path);
        }
        std::set<std::string> collected;
        // Stops the test on different sizes, as the loop below uses one index for both lists.
        ASSERT_EQ(packed.size(), wide.size()) << root;
        for (size_t i = 0; i < packed.size(); ++i) {
            collected.insert(std::string(packed[i]));
            EXPECT_EQ(utf8ToWide(std::string(packed[i])), wide[i]) << root << " " << i;
        }
        EXPECT_EQ(collected, expected) << root;
        // Guards the test's own setup: four names of 240 bytes with their slashes make 964 bytes,
        // so the tree really holds long paths.
        EXPECT_GT((tree.path().string() + "/" + deep).size(), 960u);
        EXPECT_EQ(packedCounter, static_cast<int>(relative.size()));
        EXPECT_EQ(wideCounter, static_cast<int>(relative.size()));
    }
}

// Walks as an unprivileged user (root is never denied) and sends the outcome back.
WalkResult walkAsUnprivilegedUser(const fs::path& root) {
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    // The walk needs a process of its own, since giving up all three user ids cannot be taken back
    // and would affect the tests that follow. Memory is not shared after the fork, hence the pipe.
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const uid_t nobody = 65534;
        // The group ids change first, because without root's user id the process could no longer
        // change them. A runner that is not root walks as it is. Exit code 3 tells that the change
        // failed.
        if (geteuid() == 0 &&
            (setresgid(nobody, nobody, nobody) != 0 || setresuid(nobody, nobody, nobody) != 0)) {
            _exit(3);
        }
        const WalkResult result = walk(root);
        // The message is the count on its first line and then one error a line; the collected
        // files and the normal output are not sent back.
        std::string message = std::to_string(result.counter) + "\n";
        for (const std::string& line : result.errors) {
            message += line + "\n";
        }
        const ssize_t written = write(channel[1], message.data(), message.size());
        // Ends the child at once, without the exit handlers it inherited from the test runner.
        // Code 4 marks a message that was not written whole.
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 4);
    }
    // The parent must give up its own write end: a read reports the end only when no writer is
    // left, and the loop below would otherwise wait forever.
    close(channel[1]);
    std::string received;
    char buffer[4096];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
        received.append(buffer, static_cast<size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    // Waiting comes after reading, as a child with more to say than the pipe holds stays in its
    // write until somebody reads.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    WalkResult result;
    std::istringstream lines(received);
    std::string line;
    // If the child sent nothing, there is no first line and the count stays 0.
    if (std::getline(lines, line)) {
        result.counter = std::stoi(line);
    }
    while (std::getline(lines, line)) {
        result.errors.push_back(line);
    }
    return result;
}

TEST(FileIterator, UnreadableFolderIsReportedAndTheWalkGoesOn) {
    TemporaryFolder tree;
    // The walk may run under another user id, which needs read permission to list the root folder
    // and execute permission to go into it.
    fs::permissions(tree.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    for (const char* name : {"a/1.stl", "b/locked/2.stl", "b/locked/3.stl", "c/4.stl", "5.stl"}) {
        tree.write(name, "");
    }
    // Locked only after the files are written, since nothing could be created in it afterwards.
    fs::permissions(tree / "b/locked", fs::perms::none);
    const WalkResult result = walkAsUnprivilegedUser(tree.path());
    // Unlocked before the checks, because a failing assertion leaves the test at once and the
    // folder has to be removable by then.
    fs::permissions(tree / "b/locked", fs::perms::owner_all);
    // The files 1, 4 and 5 are counted. The two in the locked folder are not, and they bring one
    // message for the folder rather than one each.
    EXPECT_EQ(result.counter, 3);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].rfind("Error accessing entry: ", 0), 0u) << result.errors[0];
    EXPECT_NE(result.errors[0].find("locked"), std::string::npos) << result.errors[0];
}

}  // namespace
