/*
 * Checks the tag list's two plain functions, one choosing the names to list and one wording the
 * counts, and then the link from a browser to its list state. The functions need no window or
 * library, so their arguments and expected results stand in tables, and one parameterized body
 * runs over each table. The link needs a real browser, because the state hangs on the browser's
 * user data and has to go away with the list object.
 */
#include <FL/Fl_Hold_Browser.H>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/TagChoices.h"
#include "lists/TagListContents.h"
#include "support/TestSupport.h"

namespace {

using Names = std::vector<std::string>;

struct ShownTagsCase {
    const char* name;
    Names stored;
    TagListChoices choices;
    Names onEveryFile;
    std::string lowerFilter;
    Names listed;
};

class TagsWorthShowing : public ::testing::TestWithParam<ShownTagsCase> {};

TEST_P(TagsWorthShowing, ListWhatNarrowsInTheChosenOrder) {
    const ShownTagsCase& shown = GetParam();
    EXPECT_EQ(tagsWorthShowing(shown.stored, shown.choices, shown.onEveryFile, shown.lowerFilter),
              shown.listed);
}

// In the braces below, the first flag hides the tags found on every file and the second sorts by
// name. kDefaults takes both from the type itself, so the cases using it fail if a default
// changes.
const TagListChoices kDefaults;
const TagListChoices kShowAllInLibraryOrder{false, false};
const TagListChoices kHideInLibraryOrder{true, false};
const TagListChoices kShowAllSorted{false, true};

// Sorting ignores case and compares digits as numbers, so "part 2" comes before "Part 10". In the
// filter case "home part" drops out as a tag of every file and "Boats" lacks "part"; 9 before 10
// then orders the other two.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagsWorthShowing,
    ::testing::Values(
        ShownTagsCase{"EmptyNameNeverListed",
                      {"", "m", "Boats"},
                      kShowAllInLibraryOrder,
                      {},
                      "",
                      {"m", "Boats"}},
        ShownTagsCase{"TagsOnEveryFileHiddenByDefault",
                      {"", "home", "tmp", "Boats", "Prusa Research"},
                      kDefaults,
                      {"home", "tmp"},
                      "",
                      {"Boats", "Prusa Research"}},
        ShownTagsCase{"TagsOnEveryFileShownWhenAskedFor",
                      {"home", "Boats"},
                      kShowAllInLibraryOrder,
                      {"home"},
                      "",
                      {"home", "Boats"}},
        ShownTagsCase{"SortedByNameByDefault",
                      {"Part 10", "part 2", "Boats", "Part 1", "boats 2"},
                      kDefaults,
                      {},
                      "",
                      {"Boats", "boats 2", "Part 1", "part 2", "Part 10"}},
        ShownTagsCase{"LibraryOrderWhenNotSorted",
                      {"Part 10", "part 2", "home", "Part 1"},
                      kHideInLibraryOrder,
                      {"home"},
                      "",
                      {"Part 10", "part 2", "Part 1"}},
        ShownTagsCase{"FilterInAnyCaseThenSorted",
                      {"Part 10", "Boats", "PART 9", "home part"},
                      kDefaults,
                      {"home part"},
                      "part",
                      {"PART 9", "Part 10"}},
        ShownTagsCase{"HiddenTagsComeBackThroughTheFilterWhenShown",
                      {"home part", "Part 3"},
                      kShowAllSorted,
                      {"home part"},
                      "part",
                      {"home part", "Part 3"}},
        ShownTagsCase{"RepeatedNamesStay", {"b", "a", "b"}, kDefaults, {}, "", {"a", "b", "b"}}),
    testing_support::CaseName());

struct CountsCase {
    const char* name;
    std::size_t shown;
    std::size_t library;
    std::size_t tags;
    TagMatch match;
    std::string text;
};

class CountsText : public ::testing::TestWithParam<CountsCase> {};

TEST_P(CountsText, SaysFilesOfTheLibraryTagsAndTheMatchMode) {
    const CountsCase& counts = GetParam();
    EXPECT_EQ(countsText(counts.shown, counts.library, counts.tags, counts.match), counts.text);
}

// The bytes \xC2\xB7 are the middle dot in UTF-8. Only the tag count has a singular, at exactly 1:
// "0 tags" and "1 tag", but "1 of 1 files".
INSTANTIATE_TEST_SUITE_P(
    Cases, CountsText,
    ::testing::Values(CountsCase{"LargeLibrary", 1671, 20000, 312, TagMatch::Any,
                                 "1,671 of 20,000 files \xC2\xB7 312 tags \xC2\xB7 Match Any"},
                      CountsCase{"EmptyLibrary", 0, 0, 0, TagMatch::All,
                                 "0 of 0 files \xC2\xB7 0 tags \xC2\xB7 Match All"},
                      CountsCase{"OneTag", 1, 1, 1, TagMatch::Any,
                                 "1 of 1 files \xC2\xB7 1 tag \xC2\xB7 Match Any"}),
    testing_support::CaseName());

}  // namespace

// The tag list's callback and fills find its state through the browser that shows it.
TEST(TagList, IsItsBrowsersUserDataWhileItLives) {
    // Declared outside the inner block, so the browser outlives the list and can be asked again
    // afterwards.
    Fl_Hold_Browser browser(0, 0, 100, 100);
    EXPECT_EQ(tagListOf(&browser), nullptr);
    {
        TagListChoices choices;
        choices.hideTagsOnEveryFile = false;
        TagList list(browser, choices);
        EXPECT_EQ(tagListOf(&browser), &list);
        EXPECT_EQ(&list.browser(), &browser);
        EXPECT_FALSE(list.choices.hideTagsOnEveryFile);
        EXPECT_TRUE(list.choices.sortTagsByName);
        EXPECT_TRUE(list.listed.empty());
    }
    // The list's end must clear the user data, or a later callback would reach a destroyed object.
    EXPECT_EQ(tagListOf(&browser), nullptr);
    EXPECT_EQ(tagListOf(nullptr), nullptr);
}
