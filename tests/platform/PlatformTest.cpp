/*
 * Checks the POSIX side of the platform helpers: joining paths, finding the executable's folder
 * and writing UTF-16 text to the console streams as UTF-8.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace {

using testing_support::CapturedStream;

TEST(Platform, PosixHasNoLongPathPrefix) {
    EXPECT_EQ(platform::longPathPrefix(), u"");
}

TEST(Platform, JoinPathUsesOneSlash) {
    EXPECT_EQ(platform::joinPath(u"/home/u/Models", u"dragon.stl"), u"/home/u/Models/dragon.stl");
    EXPECT_EQ(platform::joinPath(u"/home/u/Models/", u"dragon.stl"), u"/home/u/Models/dragon.stl");
    EXPECT_EQ(platform::joinPath(u"/", u"etc"), u"/etc");
    // A backslash is an ordinary character in a POSIX name.
    EXPECT_EQ(platform::joinPath(u"/m\\n", u"a\\b.stl"), u"/m\\n/a\\b.stl");
}

TEST(Platform, ExecutableDirectoryIsTheFolderOfThisTestProgram) {
    // The kernel's link to the running program gives an answer independent of the function under
    // test.
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    EXPECT_EQ(platform::executableDirectory(), self.parent_path().string());
    EXPECT_TRUE(std::filesystem::is_directory(platform::executableDirectory() + "/shaders"));
}

TEST(Platform, WideLinesGoToTheNarrowStreamsAsUtf8) {
    // Both streams are captured at once, so a line that went to the wrong one would show up in
    // both comparisons.
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    platform::writeWideLine(platform::ConsoleStream::Output, u"Drache \u00e9 \U0001F600");
    platform::writeWideLine(platform::ConsoleStream::Error, "Failed: ", u"\u20ac");
    // U+00E9 becomes two bytes. U+1F600 is a surrogate pair in UTF-16 and must come out as one
    // sequence of four bytes, not as two of three.
    EXPECT_EQ(output.text(), "Drache \xC3\xA9 \xF0\x9F\x98\x80\n");
    EXPECT_EQ(errors.text(), "Failed: \xE2\x82\xAC\n");
}

}  // namespace
