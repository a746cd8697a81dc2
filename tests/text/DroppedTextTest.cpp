/*
 * Checks which local paths droppedPaths takes from a dropped text. Each case pairs one text with
 * the paths expected from it, in order, and an empty list means that nothing in the text names a
 * usable file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "text/DroppedText.h"

namespace {

struct DropCase {
    // Becomes part of the test's name, so it must be unique in the suite and free of spaces and
    // punctuation.
    const char* name;
    std::string text;
    std::vector<std::string> paths;
};

class DroppedPaths : public testing::TestWithParam<DropCase> {};

TEST_P(DroppedPaths, AreTheLocalFilesTheListNames) {
    EXPECT_EQ(droppedPaths(GetParam().text), GetParam().paths);
}

INSTANTIATE_TEST_SUITE_P(
    UriLists, DroppedPaths,
    testing::Values(
        DropCase{"OneFolderWithoutHost", "file:///home/ann/Models\r\n", {"/home/ann/Models"}},
        DropCase{"LocalhostAndOtherHostsAreSkippedOver",
                 "file://localhost/srv/a.stl\r\nfile://nas/b.stl",
                 {"/srv/a.stl", "/b.stl"}},
        DropCase{"EscapesAreDecoded",
                 "file:///tmp/Bob%27s%20vase%20%22big%22%2520.obj",
                 {"/tmp/Bob's vase \"big\"%20.obj"}},
        DropCase{"Utf8EscapesBecomeTheirBytes", "file:///tmp/caf%C3%A9.stl", {"/tmp/café.stl"}},
        DropCase{"BrokenEscapesStayAsTheyAre", "file:///tmp/100%/a%zz%4", {"/tmp/100%/a%zz%4"}},
        DropCase{"SeveralInOrderWithCommentsAndBlankLines",
                 "# dropped by a file manager\r\nfile:///a/one.stl\r\n\r\nfile:///a/two.3mf\n",
                 {"/a/one.stl", "/a/two.3mf"}},
        DropCase{"PlainAbsolutePathsAsSomeProgramsSendThem",
                 "/home/ann/part one.stl\n",
                 {"/home/ann/part one.stl"}},
        DropCase{"OtherSchemesAndRelativeTextNameNothing",
                 "https://example.invalid/a.stl\r\nsmb://nas/b.stl\r\nrelative/c.stl\r\nfile://",
                 {}},
        DropCase{"EscapedNulOrSlashNamesNoFile",
                 "file:///tmp/good.stl%00.png\nfile:///tmp%2Fa.stl\nfile:///tmp/b%2f.stl\n"
                 "file:///tmp/ok%2520.stl",
                 {"/tmp/ok%20.stl"}},
        DropCase{"Empty", "", {}}),
    testing_support::CaseName());

}  // namespace
