/*
 * Checks the conversions between UTF-8 and UTF-16, the ASCII-only lowercasing and the shortening
 * of text for display against bytes and units written out by hand. One case type feeds three
 * suites: encoding alone, decoding of well-formed text with the way back, and decoding of
 * ill-formed text. They are apart because a lone surrogate can be encoded, but its bytes decode to
 * replacements and not back to the surrogate. A second case type adds a byte limit for
 * textForDisplay, whose result is shown again and held against showsAsStored.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "text/TextConversions.h"

namespace {

// Takes unsigned values, so that bytes from 0x80 up need no cast, and the length from the list, so
// that a NUL stays inside: bytes({0x00, 0x41}) is two bytes long.
std::string bytes(std::initializer_list<unsigned char> values) {
    return std::string(values.begin(), values.end());
}

// One text in both encodings; the suite decides which side is the input and which the expected
// result.
struct ConversionCase {
    const char* name;
    WideString wide;
    std::string utf8;
};

class WideToUtf8 : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(WideToUtf8, EncodesEachUnitByTheUtf8BitLayout) {
    EXPECT_EQ(wideToUtf8(GetParam().wide), GetParam().utf8);
}

// The units are split by hand: 0x20AC is 0010 000010 101100 in bits, which gives E2 82 AC. A pair
// is joined first: 0xD83D 0xDE00 is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes. A
// surrogate without its partner goes through the three-byte layout like another unit, so 0xD800
// gives ED A0 80 and the letter after it is kept.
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

TEST_P(Utf8ToWide, DecodesWellFormedTextAndEncodesItBackToTheSameBytes) {
    const ConversionCase& c = GetParam();
    EXPECT_TRUE(isValidUtf8(c.utf8));
    EXPECT_EQ(utf8ToWide(c.utf8), c.wide);
    // Well-formed UTF-8 has one encoding for each character, so the way back has to give the very
    // same bytes.
    EXPECT_EQ(wideToUtf8(c.wide), c.utf8);
}

// The cases sit on both sides of the places where the length changes: 0x7F and 0x80, 0x7FF and
// 0x800, 0xFFFF and 0x10000, the last written as the pair 0xD800 0xDC00. 0xD7FF and 0xE000 enclose
// the surrogates, which are refused when they come as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToWide,
    ::testing::Values(
        ConversionCase{"Empty", u"", ""}, ConversionCase{"Ascii", u"Models", "Models"},
        ConversionCase{"Nul", WideString{0x0000, 0x0041}, bytes({0x00, 0x41})},
        ConversionCase{"TwoBytes", WideString{0x00E9}, bytes({0xC3, 0xA9})},
        ConversionCase{"ThreeBytes", WideString{0x20AC}, bytes({0xE2, 0x82, 0xAC})},
        ConversionCase{"FourBytesBecomeAPair", WideString{0xD83D, 0xDE00},
                       bytes({0xF0, 0x9F, 0x98, 0x80})},
        ConversionCase{"LastOneByte", WideString{0x007F}, bytes({0x7F})},
        ConversionCase{"FirstTwoByte", WideString{0x0080}, bytes({0xC2, 0x80})},
        ConversionCase{"LastTwoByte", WideString{0x07FF}, bytes({0xDF, 0xBF})},
        ConversionCase{"FirstThreeByte", WideString{0x0800}, bytes({0xE0, 0xA0, 0x80})},
        ConversionCase{"LastBeforeTheSurrogates", WideString{0xD7FF}, bytes({0xED, 0x9F, 0xBF})},
        ConversionCase{"FirstAfterTheSurrogates", WideString{0xE000}, bytes({0xEE, 0x80, 0x80})},
        ConversionCase{"LastThreeByte", WideString{0xFFFF}, bytes({0xEF, 0xBF, 0xBF})},
        ConversionCase{"FirstFourByte", WideString{0xD800, 0xDC00},
                       bytes({0xF0, 0x90, 0x80, 0x80})},
        ConversionCase{"LastOfUnicode", WideString{0xDBFF, 0xDFFF},
                       bytes({0xF4, 0x8F, 0xBF, 0xBF})}),
    testing_support::CaseName());

constexpr char16_t kFFFD = 0xFFFD;

// Ill-formed UTF-8 and the UTF-16 it gives: one U+FFFD for each maximal subpart, that is a lead
// byte with the continuation bytes that may follow it up to the first that may not, or a byte
// that can start no character.
class IllFormedUtf8 : public ::testing::TestWithParam<ConversionCase> {};

// The same bytes go through the validity check, the decoder and the display text, so a change to
// one of them that leaves the others behind fails here.
TEST_P(IllFormedUtf8, GivesOneReplacementForEachMaximalSubpart) {
    const ConversionCase& c = GetParam();
    EXPECT_FALSE(isValidUtf8(c.utf8));
    const WideString decoded = utf8ToWide(c.utf8);
    EXPECT_EQ(decoded, c.wide);
    // A widget shows the same replacements as the conversion gives.
    EXPECT_EQ(textForDisplay(c.utf8), wideToUtf8(decoded));
}

// How many replacements come out depends on the second byte. E0 may be followed by A0 to BF alone,
// so in E0 80 AF no byte joins another and three U+FFFD result; in E2 82 41 the 82 does belong to
// E2, so the two give one and the A survives. WideString(6, kFFFD) needs its round brackets:
// braces would make a text of the two units 6 and 0xFFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, IllFormedUtf8,
    ::testing::Values(
        ConversionCase{"OverlongSlash", WideString{kFFFD, kFFFD}, bytes({0xC0, 0xAF})},
        ConversionCase{"OverlongTwoByteLeadC1", WideString{kFFFD, kFFFD, 0x0001},
                       bytes({0xC1, 0xBF, 0x01})},
        ConversionCase{"OverlongThreeByte", WideString{kFFFD, kFFFD, kFFFD},
                       bytes({0xE0, 0x80, 0xAF})},
        ConversionCase{"OverlongFourByte", WideString{kFFFD, kFFFD, kFFFD, kFFFD},
                       bytes({0xF0, 0x80, 0x80, 0xAF})},
        ConversionCase{"StrayContinuation", WideString{kFFFD, u'A'}, bytes({0x80, 0x41})},
        ConversionCase{"StrayContinuationsEachAlone", WideString{kFFFD, kFFFD, kFFFD, kFFFD, u'D'},
                       bytes({0x80, 0x80, 0x80, 0x80, 0x44})},
        ConversionCase{"ThreeByteCutShortInTheMiddle", WideString{kFFFD, u'A'},
                       bytes({0xE2, 0x82, 0x41})},
        ConversionCase{"FourByteCutShortInTheMiddle", WideString{kFFFD, u'A'},
                       bytes({0xF0, 0x9F, 0x98, 0x41})},
        ConversionCase{"HighSurrogate", WideString{kFFFD, kFFFD, kFFFD}, bytes({0xED, 0xA0, 0x80})},
        ConversionCase{"LowSurrogate", WideString{kFFFD, kFFFD, kFFFD}, bytes({0xED, 0xBF, 0xBF})},
        ConversionCase{"PairOfSurrogates", WideString(6, kFFFD),
                       bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80})},
        ConversionCase{"BeyondUnicode", WideString{kFFFD, kFFFD, kFFFD, kFFFD},
                       bytes({0xF4, 0x90, 0x80, 0x80})},
        ConversionCase{"LeadPastF4", WideString{kFFFD, kFFFD, kFFFD, kFFFD},
                       bytes({0xF5, 0x80, 0x80, 0x80})},
        ConversionCase{"BytesThatStartNothing", WideString{u'b', kFFFD, kFFFD, u'x'},
                       bytes({0x62, 0xFF, 0xFE, 0x78})},
        ConversionCase{"Latin1NameKeepsItsExtension", u"gr\uFFFDn.stl", "gr\xFCn.stl"},
        // Cut short by the end: one U+FFFD, and the conversion ends.
        ConversionCase{"TruncatedTwoByte", WideString{0x0041, kFFFD}, bytes({0x41, 0xC3})},
        ConversionCase{"TruncatedThreeByte", WideString{kFFFD}, bytes({0xE2, 0x82})},
        ConversionCase{"TruncatedFourByte", WideString{0x0062, kFFFD},
                       bytes({0x62, 0xF0, 0x9F, 0x98})},
        ConversionCase{"StrayContinuationAtEnd", WideString{kFFFD}, bytes({0x80})},
        ConversionCase{"TruncatedAfterAnIllFormedLead", WideString{kFFFD, kFFFD},
                       bytes({0xC0, 0xE2, 0x82})},
        // The Unicode Standard's own examples of the practice.
        ConversionCase{
            "StandardMixedExample",
            WideString{u'a', kFFFD, kFFFD, kFFFD, u'b', kFFFD, u'c', kFFFD, kFFFD, u'd'},
            bytes({0x61, 0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x62, 0x80, 0x63, 0x80, 0xBF, 0x64})},
        ConversionCase{"StandardNonShortestForms", WideString(8, kFFFD) + u"A",
                       bytes({0xC0, 0xAF, 0xE0, 0x80, 0xBF, 0xF0, 0x81, 0x82, 0x41})},
        ConversionCase{"StandardSurrogates", WideString(8, kFFFD) + u"A",
                       bytes({0xED, 0xA0, 0x80, 0xED, 0xBF, 0xBF, 0xED, 0xAF, 0x41})},
        ConversionCase{"StandardOtherIllFormed",
                       WideString(5, kFFFD) + u"A" + WideString(2, kFFFD) + u"B",
                       bytes({0xF4, 0x91, 0x92, 0x93, 0xFF, 0x41, 0x80, 0xBF, 0x42})},
        ConversionCase{"StandardTruncated", WideString(4, kFFFD) + u"A",
                       bytes({0xE1, 0x80, 0xE2, 0xF0, 0x91, 0x92, 0xF1, 0xBF, 0x41})}),
    testing_support::CaseName());

TEST(TextConversions, RoundTripKeepsEveryPlaneOfUnicode) {
    // Holds no lone surrogate, since that would come back as replacements. 0xFFFF follows the pair
    // to show that decoding goes on at the right byte after a four-byte character.
    const WideString text = {u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xFFFF, u'z'};
    EXPECT_EQ(utf8ToWide(wideToUtf8(text)), text);
}

TEST(TextConversions, DoesNotReadPastAStringThatIsNotTerminated) {
    // Under AddressSanitizer a read past the end of this buffer's content would be reported.
    const std::string shortText(1, static_cast<char>(0xF0));
    // 0xF0 asks for three more bytes and the text ends after it, so the decoder has to stop by the
    // size and count the lead as one cut-short character.
    EXPECT_EQ(utf8ToWide(shortText), WideString{0xFFFD});
}

TEST(TextConversions, ToLowerChangesOnlyAsciiCapitals) {
    // C3 84 is a capital A with diaeresis in UTF-8. Lowering its bytes one by one by a locale's
    // rules could break the character, so bytes above ASCII stay as they are.
    EXPECT_EQ(toLower(bytes({0xC3, 0x84, 0x42, 0x43})), bytes({0xC3, 0x84, 0x62, 0x63}));
    // The @ and the [ are the neighbours of A and Z in ASCII, so a range that is one too wide at
    // either end shows here.
    EXPECT_EQ(toLower("Dragon_STL-01 @[Z]"), "dragon_stl-01 @[z]");
    EXPECT_EQ(toLower(""), "");
}

TEST(TextConversions, ToLowerWideChangesOnlyAsciiCapitals) {
    EXPECT_EQ(toLowerWide(WideString{0x004D, 0x004F, 0x0044}),
              (WideString{0x006D, 0x006F, 0x0064}));
    // 0x00D6 has a lower-case form, 0x00F6, but is left alone, in step with toLower on UTF-8
    // bytes.
    EXPECT_EQ(toLowerWide(WideString{0x00D6, 0x0041}), (WideString{0x00D6, 0x0061}));
    EXPECT_EQ(toLowerWide(u""), u"");
}

struct DisplayCase {
    const char* name;
    std::string stored;
    // Counted in bytes of the shown text, not in characters and not in stored bytes.
    std::size_t limit;
    std::string shown;
};

// Three bytes long, so a text that is cut within a limit of 10 has 7 bytes left for its own
// characters.
const std::string kEllipsis = "\xE2\x80\xA6";
const std::string kReplacement = "\xEF\xBF\xBD";
const std::string kEuro = "\xE2\x82\xAC";

class TextForDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(TextForDisplay, ShowsValidUtf8WithinTheLimit) {
    const DisplayCase& c = GetParam();
    const std::string shown = textForDisplay(c.stored, c.limit);
    EXPECT_EQ(shown, c.shown);
    // Holds the expected text to the limit too, should a new case be written with one that is too
    // long.
    EXPECT_LE(shown.size(), c.limit);
    // What is shown is valid UTF-8 within the limit already, so it comes back unchanged.
    EXPECT_EQ(textForDisplay(shown, c.limit), shown);
    EXPECT_TRUE(showsAsStored(shown, c.limit));
    // A caller that shows a text as stored when told it may shows what textForDisplay gives.
    EXPECT_EQ(showsAsStored(c.stored, c.limit), shown == c.stored);
}

// In the euro case 7 bytes are free beside the ellipsis: "ab" and one euro take 5, a second would
// make 8, so the result is 5 + 3 = 8 bytes. Four FF bytes are within the limit as stored but would
// be 12 as shown, so two replacements and the ellipsis remain, 9 bytes. A NUL is replaced here
// although utf8ToWide keeps it as a character, and its case gives the length 7 because the literal
// would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextForDisplay,
    ::testing::Values(
        DisplayCase{"Empty", "", 10, ""}, DisplayCase{"ShortTextIsKept", "Dragons", 10, "Dragons"},
        DisplayCase{"ExactlyTheLimitIsKept", "abcdefghij", 10, "abcdefghij"},
        DisplayCase{"OneByteOverIsCutWithAnEllipsis", "abcdefghijk", 10, "abcdefg" + kEllipsis},
        // "ab€€" would be 8 bytes, leaving no room for the ellipsis within 10.
        DisplayCase{"CutFallsBeforeACharacterThatDoesNotFit", "ab" + kEuro + kEuro + kEuro + kEuro,
                    10, "ab" + kEuro + kEllipsis},
        DisplayCase{"FourByteCharacterIsKept", "x" + bytes({0xF0, 0x9F, 0x98, 0x80}), 10,
                    "x" + bytes({0xF0, 0x9F, 0x98, 0x80})},
        DisplayCase{"NulByteIsShownAsReplacement", std::string("nul\0tag", 7), 20,
                    "nul" + kReplacement + "tag"},
        DisplayCase{"InvalidBytesAreShownAsReplacement", "bad" + bytes({0xFF, 0xFE}) + "tag", 20,
                    "bad" + kReplacement + kReplacement + "tag"},
        DisplayCase{"StrayContinuation", bytes({0x80, 0x41}), 20, kReplacement + "A"},
        // The two bytes begin one character: one replacement, as utf8ToWide gives.
        DisplayCase{"SequenceCutShort", bytes({0xE2, 0x82}), 20, kReplacement},
        DisplayCase{"OverlongEncoding", bytes({0xC0, 0xAF}), 20, kReplacement + kReplacement},
        DisplayCase{"Surrogate", bytes({0xED, 0xA0, 0x80}), 20,
                    kReplacement + kReplacement + kReplacement},
        DisplayCase{"BeyondUnicode", bytes({0xF4, 0x90, 0x80, 0x80}), 20,
                    kReplacement + kReplacement + kReplacement + kReplacement},
        // Replacements count with their three bytes.
        DisplayCase{"ReplacementsCountTowardsTheLimit", bytes({0xFF, 0xFF, 0xFF, 0xFF}), 10,
                    kReplacement + kReplacement + kEllipsis}),
    testing_support::CaseName());

TEST(TextConversions, TextForDisplayShortensAHugeTagToTheDisplayLimit) {
    // The single byte in front puts the character boundaries at 1, 4, 7 and so on, off the
    // multiples of three.
    std::string huge = "t";
    while (huge.size() < 200 * 1000) {
        huge += kEuro;
    }
    const std::string shown = textForDisplay(huge);
    EXPECT_LE(shown.size(), kLongestDisplayText);
    // A three-byte character that no longer fits leaves at most two bytes unused, so a much
    // shorter result means that the cut came too early.
    EXPECT_GT(shown.size(), kLongestDisplayText - 6);
    EXPECT_EQ(shown.substr(shown.size() - kEllipsis.size()), kEllipsis);
    // What stands before the ellipsis has to be the unchanged beginning of the stored text.
    EXPECT_EQ(
        huge.compare(0, shown.size() - kEllipsis.size(), shown, 0, shown.size() - kEllipsis.size()),
        0);
    EXPECT_EQ(textForDisplay(std::string(kLongestDisplayText, 'a')),
              std::string(kLongestDisplayText, 'a'));
}

}  // namespace
