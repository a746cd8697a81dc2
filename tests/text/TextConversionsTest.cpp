#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "text/TextConversions.h"

namespace {

std::string bytes(std::initializer_list<unsigned char> values) {
    return std::string(values.begin(), values.end());
}

struct ConversionCase {
    const char* name;
    WideString wide;
    std::string utf8;
};

class WideToUtf8 : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(WideToUtf8, EncodesEachUnitByTheUtf8BitLayout) {
    EXPECT_EQ(wideToUtf8(GetParam().wide), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WideToUtf8,
    ::testing::Values(
        ConversionCase{"Empty", u"", ""}, ConversionCase{"Ascii", u"Dragon.stl", "Dragon.stl"},
        ConversionCase{"TwoBytes", WideString{0x00E9}, bytes({0xC3, 0xA9})},
        ConversionCase{"ThreeBytes", WideString{0x20AC}, bytes({0xE2, 0x82, 0xAC})},
        ConversionCase{"SurrogatePair", WideString{0xD83D, 0xDE00},
                       bytes({0xF0, 0x9F, 0x98, 0x80})},
        ConversionCase{"LoneHighSurrogateThenLetter", WideString{0xD800, 0x0041},
                       bytes({0xED, 0xA0, 0x80, 0x41})},
        ConversionCase{"LoneHighSurrogateAtEnd", WideString{0xD800}, bytes({0xED, 0xA0, 0x80})},
        ConversionCase{"LoneLowSurrogate", WideString{0xDC00}, bytes({0xED, 0xB0, 0x80})},
        ConversionCase{"LastTwoByteUnit", WideString{0x07FF}, bytes({0xDF, 0xBF})},
        ConversionCase{"FirstThreeByteUnit", WideString{0x0800}, bytes({0xE0, 0xA0, 0x80})}),
    testing_support::CaseName());

class Utf8ToWide : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Utf8ToWide, DecodesByTheLeadByte) {
    EXPECT_EQ(utf8ToWide(GetParam().utf8), GetParam().wide);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToWide,
    ::testing::Values(
        ConversionCase{"Empty", u"", ""}, ConversionCase{"Ascii", u"Models", "Models"},
        ConversionCase{"TwoBytes", WideString{0x00E9}, bytes({0xC3, 0xA9})},
        ConversionCase{"ThreeBytes", WideString{0x20AC}, bytes({0xE2, 0x82, 0xAC})},
        ConversionCase{"FourBytesBecomeAPair", WideString{0xD83D, 0xDE00},
                       bytes({0xF0, 0x9F, 0x98, 0x80})},
        // A stray continuation byte leads a four-byte sequence and takes three bytes with it.
        ConversionCase{"StrayContinuationTakesThreeMore", WideString{0x0000, 0x0044},
                       bytes({0x80, 0x80, 0x80, 0x80, 0x44})},
        ConversionCase{"FollowingBytesGiveTheirLowSixBits", WideString{0x0041},
                       bytes({0xC1, 0x01})},
        // Sequences cut short by the end give U+FFFD and end the conversion.
        ConversionCase{"TruncatedTwoByte", WideString{0x0041, 0xFFFD}, bytes({0x41, 0xC3})},
        ConversionCase{"TruncatedThreeByte", WideString{0xFFFD}, bytes({0xE2, 0x82})},
        ConversionCase{"TruncatedFourByte", WideString{0x0062, 0xFFFD},
                       bytes({0x62, 0xF0, 0x9F, 0x98})},
        ConversionCase{"StrayContinuationAtEnd", WideString{0xFFFD}, bytes({0x80})}),
    testing_support::CaseName());

TEST(TextConversions, RoundTripKeepsEveryPlaneOfUnicode) {
    const WideString text = {u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xFFFF, u'z'};
    EXPECT_EQ(utf8ToWide(wideToUtf8(text)), text);
}

TEST(TextConversions, DoesNotReadPastAStringThatIsNotTerminated) {
    // Under AddressSanitizer a read past the end of this buffer's content would be reported.
    const std::string shortText(1, static_cast<char>(0xF0));
    EXPECT_EQ(utf8ToWide(shortText), WideString{0xFFFD});
}

TEST(TextConversions, ToLowerChangesOnlyAsciiCapitals) {
    EXPECT_EQ(toLower(bytes({0xC3, 0x84, 0x42, 0x43})), bytes({0xC3, 0x84, 0x62, 0x63}));
    EXPECT_EQ(toLower("Dragon_STL-01 @[Z]"), "dragon_stl-01 @[z]");
    EXPECT_EQ(toLower(""), "");
}

TEST(TextConversions, ToLowerWideChangesOnlyAsciiCapitals) {
    EXPECT_EQ(toLowerWide(WideString{0x004D, 0x004F, 0x0044}),
              (WideString{0x006D, 0x006F, 0x0064}));
    EXPECT_EQ(toLowerWide(WideString{0x00D6, 0x0041}), (WideString{0x00D6, 0x0061}));
    EXPECT_EQ(toLowerWide(u""), u"");
}

}  // namespace
