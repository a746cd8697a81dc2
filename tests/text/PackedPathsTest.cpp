/*
 * Fills a PackedPaths, thins or releases it, and compares what it then holds with a plain vector
 * of strings. Contents are compared through one helper that copies the entries out by index, so
 * size() and the index operator have to agree. The list is also appended to after thinning and
 * after release, since both must leave it usable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "text/PackedPaths.h"

namespace {

std::vector<std::string> contents(const PackedPaths& paths) {
    std::vector<std::string> result;
    for (size_t i = 0; i < paths.size(); ++i) {
        result.emplace_back(paths[i]);
    }
    return result;
}

TEST(PackedPaths, GivesBackEachPathWhole) {
    // The explicit length 7 keeps the NUL and the two letters behind it; built from the literal
    // alone, the string would end at /nul.
    const std::vector<std::string> given{"/a/b.stl", "", "/\xC3\xA9/\xF0\x9F\x98\x80.obj",
                                         std::string(3000, 'x'), std::string("/nul\0in", 7)};
    PackedPaths paths;
    for (const std::string& path : given) {
        paths.push_back(path);
    }
    EXPECT_EQ(paths.size(), given.size());
    EXPECT_EQ(contents(paths), given);
}

struct KeepCase {
    std::string name;
    // One flag for each of the five paths the test pushes, in the same order. The index operator
    // does not check its range, so a shorter vector would be read past its end.
    std::vector<bool> keep;
    std::vector<std::string> kept;
};

class PackedPathsKeep : public ::testing::TestWithParam<KeepCase> {};

TEST_P(PackedPathsKeep, KeepsTheChosenPathsInOrder) {
    PackedPaths paths;
    for (const char* path : {"/one.stl", "/two/longer.obj", "", "/four.3mf", "/5"}) {
        paths.push_back(path);
    }
    const std::vector<bool>& keep = GetParam().keep;
    // The predicate is asked with the index from before the thinning. With false, true, false,
    // true, false the paths at 1 and 3 stay and are then found at 0 and 1.
    paths.keepIf([&keep](size_t i) { return keep[i]; });
    EXPECT_EQ(contents(paths), GetParam().kept);
    // The list goes on as a list after it was thinned.
    paths.push_back("/after");
    std::vector<std::string> expected = GetParam().kept;
    expected.push_back("/after");
    EXPECT_EQ(contents(paths), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, PackedPathsKeep,
    ::testing::Values(KeepCase{"All",
                               {true, true, true, true, true},
                               {"/one.stl", "/two/longer.obj", "", "/four.3mf", "/5"}},
                      KeepCase{"None", {false, false, false, false, false}, {}},
                      KeepCase{"FirstDropped",
                               {false, true, true, true, true},
                               {"/two/longer.obj", "", "/four.3mf", "/5"}},
                      KeepCase{
                          "EveryOther", {true, false, true, false, true}, {"/one.stl", "", "/5"}},
                      KeepCase{"LongerAfterShorterDropped",
                               {false, true, false, true, false},
                               {"/two/longer.obj", "/four.3mf"}}),
    testing_support::CaseName());

TEST(PackedPaths, ReleaseEmptiesTheList) {
    PackedPaths paths;
    paths.push_back("/a.stl");
    paths.release();
    EXPECT_TRUE(paths.empty());
    paths.push_back("/b.stl");
    EXPECT_EQ(contents(paths), (std::vector<std::string>{"/b.stl"}));
}

}  // namespace
