/*
 * Checks how names and folders are cut to a given width with an ellipsis. The functions under test
 * take the measure as an argument, so the tests pass simple counting functions in place of a font
 * and the expected widths can be worked out by hand. Apart from the exact text, the tables also
 * check that the result is never wider than allowed.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/TestSupport.h"
#include "text/ShortenedText.h"

namespace {

// Every character one unit wide, "…" as well, so that a width is a count of characters.
int charactersIn(std::string_view text) {
    int characters = 0;
    for (const char byte : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
        // characters: the three bytes of "…" add 1.
        characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }
    return characters;
}

struct ShortenCase {
    const char* name;
    std::string text;
    int width;
    std::string shortened;
};

class ShortenedInTheMiddle : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenedInTheMiddle, KeepsTheBeginningAndTheEndAroundAnEllipsis) {
    const ShortenCase& c = GetParam();
    const std::string shortened = shortenedInTheMiddle(c.text, c.width, charactersIn);
    EXPECT_EQ(shortened, c.shortened);
    EXPECT_LE(charactersIn(shortened), c.width);
}

// At width 12 the ellipsis leaves 11 places, six before it and five after; at width 11 the ten
// places are shared evenly. Where the space after "Voron" goes, its place lets a sixth character,
// the "v", stay at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortenedInTheMiddle,
    ::testing::Values(
        ShortenCase{"AFittingTextStaysWhole", "fan_duct.stl", 12, "fan_duct.stl"},
        ShortenCase{"TheBeginningKeepsTheOddCharacter", "Rear_Skirt_Multibody_x1.stl", 12,
                    "Rear_S\xE2\x80\xA6"
                    "1.stl"},
        ShortenCase{"AnEvenShare", "Rear_Skirt_Multibody_x1.stl", 11,
                    "Rear_\xE2\x80\xA6"
                    "1.stl"},
        ShortenCase{"SpacesBesideTheEllipsisGo", "Voron Design Cube v7.stl", 12,
                    "Voron\xE2\x80\xA6v7.stl"},
        // "Würfel Ø20.stl": two-byte characters are kept or left out whole.
        ShortenCase{"UtfEightCharactersStayWhole",
                    "W\xC3\xBCrfel \xC3\x98"
                    "20.stl",
                    7, "W\xC3\xBCr\xE2\x80\xA6stl"},
        ShortenCase{"OnlyTheEllipsisWhenNothingFitsBesideIt", "abc", 1, "\xE2\x80\xA6"},
        ShortenCase{"NothingWhenNotEvenTheEllipsisFits", "abc", 0, ""}),
    testing_support::CaseName());

TEST(ShortenedFolder, LeavesOutTheFirstFoldersBeforeShorteningTheLast) {
    struct Case {
        const char* folder;
        int width;
        std::string shortened;
    };
    const std::string ellipsis = kEllipsis;
    // The whole folder is 31 wide, 21 with the ellipsis for its first folder and 13 with it for
    // the first two. At 12 even "…/Test_Prints" is too wide and is cut in its middle: six
    // characters, the ellipsis and five more.
    const Case cases[] = {
        {"VoronDesign/Voron-2/Test_Prints", 31, "VoronDesign/Voron-2/Test_Prints"},
        {"VoronDesign/Voron-2/Test_Prints", 30, ellipsis + "/Voron-2/Test_Prints"},
        {"VoronDesign/Voron-2/Test_Prints", 21, ellipsis + "/Voron-2/Test_Prints"},
        {"VoronDesign/Voron-2/Test_Prints", 20, ellipsis + "/Test_Prints"},
        {"VoronDesign/Voron-2/Test_Prints", 13, ellipsis + "/Test_Prints"},
        {"VoronDesign/Voron-2/Test_Prints", 12, ellipsis + "/Test" + ellipsis + "rints"},
        {"Skirts_and_panels", 8, "Skir" + ellipsis + "els"},
        {"", 8, ""},
    };
    for (const Case& c : cases) {
        const std::string shortened = shortenedFolder(c.folder, c.width, charactersIn);
        EXPECT_EQ(shortened, c.shortened) << c.folder << " in " << c.width;
        EXPECT_LE(charactersIn(shortened), c.width);
    }
}

TEST(ShortenedInTheMiddle, MeasuresTheTextAsItWillBeDrawn) {
    // Wide "W"s: the measure, not the count of characters, decides what fits.
    const auto wideW = [](std::string_view text) {
        int width = charactersIn(text);
        for (const char byte : text) {
            // A "W" has already counted as one character, so it comes to three units.
            width += byte == 'W' ? 2 : 0;
        }
        return width;
    };
    // "WW…d" takes 3 + 3 + 1 + 1 = 8 units; keeping the "c" too would make 9.
    EXPECT_EQ(shortenedInTheMiddle("WWWWabcd", 8, wideW),
              "WW\xE2\x80\xA6"
              "d");
    // This takes only 6 of the 8 units, but a second "W" at the end would make 9.
    EXPECT_EQ(shortenedInTheMiddle("abcdWWWW", 8, wideW), "ab\xE2\x80\xA6W");
    EXPECT_EQ(shortenedInTheMiddle("abcdWWWW", 16, wideW), "abcdWWWW");
}

}  // namespace
