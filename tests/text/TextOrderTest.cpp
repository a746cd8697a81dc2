/*
 * Checks the order of names, the sort keys that stand for that order, and the writing of counts
 * with commas. Each OrderCase is a pair already in the right order, and two tests run over the
 * same pairs: one asks comesBeforeByName in both directions, the other compares the keys' byte
 * order with compareNaturally. A list sorted with std::sort then shows the rules working together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "text/TextOrder.h"

namespace {

struct OrderCase {
    const char* name;
    std::string first;
    std::string second;
};

class NameOrder : public ::testing::TestWithParam<OrderCase> {};

// std::sort needs a strict order, in which two names never both come before each other, so the
// reverse is asked as well.
TEST_P(NameOrder, PutsTheFirstNameBeforeTheSecondAndNeverTheOtherWayRound) {
    EXPECT_TRUE(comesBeforeByName(GetParam().first, GetParam().second));
    EXPECT_FALSE(comesBeforeByName(GetParam().second, GetParam().first));
}

// string::compare promises only the sign of its result, not its size, so results are reduced to
// -1, 0 or 1 before they are compared: 7 gives 1 - 0 = 1.
int sign(int value) {
    return (value > 0) - (value < 0);
}

TEST_P(NameOrder, SortKeysCompareAsTheNaturalOrderDoes) {
    const std::string& first = GetParam().first;
    const std::string& second = GetParam().second;
    EXPECT_EQ(sign(naturalSortKey(first).compare(naturalSortKey(second))),
              sign(compareNaturally(first, second)));
    EXPECT_EQ(sign(naturalSortKey(second).compare(naturalSortKey(first))),
              sign(compareNaturally(second, first)));
}

// Compared by bytes, "Part 10" would come before "Part 2". The twenty nines exceed the largest
// 64-bit number, 18446744073709551615, so digit runs of that length cannot be ordered by reading
// them into such an integer.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameOrder,
    ::testing::Values(
        OrderCase{"NumbersByValue", "Part 2", "Part 10"},
        OrderCase{"NumbersByValueAtTheStart", "9 lives", "10 lives"},
        OrderCase{"LongNumbersBeyondSixtyFourBits", "v99999999999999999999",
                  "v100000000000000000000"},
        OrderCase{"LetterCaseIgnored", "apple", "Banana"},
        OrderCase{"LetterCaseIgnoredTheOtherWay", "Apple", "banana"},
        OrderCase{"ShorterPrefixFirst", "Fan", "fan duct"}, OrderCase{"EmptyFirst", "", "a"},
        OrderCase{"NumberAfterTextBeforeIt", "Set", "Set 1"},
        OrderCase{"LaterPiecesDecideWhenNumbersAreEqual", "Part 2 a", "Part 2 b"},
        OrderCase{"SecondNumberByValue", "v1.9", "v1.10"},
        // Names alike but for case or leading zeros still have one order, by their bytes.
        OrderCase{"UpperCaseBytesBreakTheTie", "PART", "part"},
        OrderCase{"LeadingZerosBreakTheTie", "Part 007", "Part 7"},
        OrderCase{"BytesAboveAsciiByValue", "caf\xC3\xA9", "caf\xC3\xBF"},
        OrderCase{"AsciiBeforeBytesAboveIt", "cafz", "caf\xC3\xA9"},
        OrderCase{"ANumberAgainstPunctuationBelowDigits", "v-", "v5"},
        OrderCase{"ANumberAgainstPunctuationAboveDigits", "v5", "v:"},
        OrderCase{"NineDigitsAfterEight", "n99999999", "n100000000"},
        OrderCase{"LongNumbersByValue", "n1000000000", "n1000000001"}),
    testing_support::CaseName());

TEST(NameOrder, SortsALibrarysTagsAsAPersonWouldReadThem) {
    std::vector<std::string> tags = {"Part 10",    "part 1",         "Fan Duct 31", "Part 2",
                                     "fan duct 4", "Prusa Research", "Part 1a",     "Part 02b"};
    // std::sort may swap names that count as equal, so one exact result can be expected only
    // because different names never tie.
    std::sort(tags.begin(), tags.end(), comesBeforeByName);
    EXPECT_EQ(tags, (std::vector<std::string>{"fan duct 4", "Fan Duct 31", "part 1", "Part 1a",
                                              "Part 2", "Part 02b", "Part 10", "Prusa Research"}));
}

struct CountCase {
    const char* name;
    std::size_t count;
    std::string text;
};

class ThousandsSeparators : public ::testing::TestWithParam<CountCase> {};

// Groups are counted from the right, so the first may be shorter: 1234567 gives 1,234,567, and 999
// gets no comma.
TEST_P(ThousandsSeparators, PutACommaBetweenEachGroupOfThreeDigits) {
    EXPECT_EQ(withThousandsSeparators(GetParam().count), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThousandsSeparators,
                         ::testing::Values(CountCase{"Zero", 0, "0"},
                                           CountCase{"ThreeDigits", 999, "999"},
                                           CountCase{"FourDigits", 1671, "1,671"},
                                           CountCase{"FiveDigits", 20000, "20,000"},
                                           CountCase{"SixDigits", 100000, "100,000"},
                                           CountCase{"SevenDigits", 1234567, "1,234,567"}),
                         testing_support::CaseName());

}  // namespace
