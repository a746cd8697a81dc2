/*
 * Checks how ini text becomes sections of keys and values, and how those become window settings.
 * Text goes through parsed(), which has IniReader read it from a temporary file; the tests then
 * look values up with getValue or pass the reader on to readWindowSettings. Errors and fallbacks
 * are reported on standard error, so a CapturedStream has to be in place before the call that
 * reports. fitToScreen is tested on settings filled in by hand.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/IniReader.h"
#include "app/WindowSettings.h"
#include "support/TestSupport.h"

namespace {

using testing_support::CapturedStream;
using testing_support::TemporaryFolder;

// The reader keeps its sections in memory, so it stays usable after the folder goes at the end of
// the function. A failed parse marks the test as failed but still returns the reader.
IniReader parsed(const std::string& content) {
    TemporaryFolder folder;
    IniReader reader;
    EXPECT_TRUE(reader.parse(folder.write("config.ini", content).string()));
    return reader;
}

TEST(IniReader, MissingFileIsReportedAndLeavesSectionsAlone) {
    IniReader reader;
    // Filled by hand so that a failed parse has something to lose: the lookup must give 640, not
    // the default of 800.
    reader.sections["Window"]["width"] = "640";
    CapturedStream errors(std::cerr);
    EXPECT_FALSE(reader.parse("/nonexistent-folder/config.ini"));
    EXPECT_EQ(errors.text(), "Error opening file: /nonexistent-folder/config.ini\n");
    EXPECT_EQ(reader.getValue("Window", "width", "800"), "640");
}

// A FIFO would block the start for ever if it were opened for reading; a folder reads as nothing.
TEST(IniReader, OnlyARegularFileIsRead) {
    TemporaryFolder folder;
    const std::string fifo = (folder / "fifo.ini").string();
    // An assertion, because without the FIFO parse would meet a missing file, which gives the same
    // error line, and the test would pass without trying a FIFO.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = (folder / "folder.ini").string();
    std::filesystem::create_directory(directory);
    for (const std::string& path : {fifo, directory}) {
        // A new reader for each path, so the check for empty sections speaks of this path alone.
        IniReader reader;
        CapturedStream errors(std::cerr);
        EXPECT_FALSE(reader.parse(path));
        EXPECT_EQ(errors.text(), "Error opening file: " + path + "\n");
        EXPECT_TRUE(reader.sections.empty());
    }
}

TEST(IniReader, EmptyOrCommentOnlyFilesParse) {
    EXPECT_TRUE(parsed("").sections.empty());
    // A line of blanks counts as empty, and comments alone create no section, not even the unnamed
    // one.
    EXPECT_TRUE(parsed("; comment\n# another\n\n   \n").sections.empty());
}

struct LookupCase {
    const char* name;
    const char* content;
    const char* section;
    const char* key;
    const char* expected;
};

class IniLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, FindsTheValueOrTheDefault) {
    const LookupCase& c = GetParam();
    // The fallback is a word of its own, so a missing key ("default") can be told from a key whose
    // value is empty ("").
    EXPECT_EQ(parsed(c.content).getValue(c.section, c.key, "default"), c.expected);
}

// A repeated header starts its section afresh: after the second [Window] the width of 1000 is gone
// and the lookup gives "default". A line splits at its first equals sign, so "a=b=c" is key "a"
// with value "b=c". "[Window" without its bracket changes nothing, so the width after it stays in
// the unnamed section. With a byte order mark the first line does not begin with "[" and is not
// taken as a header.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniLookup,
    ::testing::Values(
        LookupCase{"Plain", "[Window]\nwidth=1024\n", "Window", "width", "1024"},
        LookupCase{"BlanksAroundEqualsAndLine", "[Window]\n   width  =  1024   \n", "Window",
                   "width", "1024"},
        LookupCase{"BlanksInsideBrackets", "[ Window ]\nwidth=7\n", "Window", "width", "7"},
        LookupCase{"RepeatedHeaderDiscardsEarlierKeys",
                   "[Window]\nwidth=1000\n[Window]\nheight=700\n", "Window", "width", "default"},
        LookupCase{"RepeatedHeaderKeepsLaterKeys", "[Window]\nwidth=1000\n[Window]\nheight=700\n",
                   "Window", "height", "700"},
        LookupCase{"LaterKeyWins", "[Window]\nwidth=1000\nwidth=1200\n", "Window", "width", "1200"},
        LookupCase{"KeysAreCaseSensitive", "[Window]\nWidth=1000\n", "Window", "width", "default"},
        LookupCase{"SectionsAreCaseSensitive", "[window]\nwidth=1000\n", "Window", "width",
                   "default"},
        LookupCase{"KeysBeforeAnyHeaderAreInTheEmptySection", "width=1000\n", "", "width", "1000"},
        LookupCase{"KeysBeforeAnyHeaderAreNotInWindow", "width=1000\n[Window]\n", "Window", "width",
                   "default"},
        LookupCase{"CrlfLineEnds", "[Window]\r\nwidth=1024\r\nheight=768\r\n", "Window", "height",
                   "768"},
        LookupCase{"LastLineWithoutLineFeed", "[Window]\nheight=768", "Window", "height", "768"},
        LookupCase{"NoInlineComments", "[Window]\nwidth=1024 ; big\n", "Window", "width",
                   "1024 ; big"},
        LookupCase{"FurtherEqualsBelongToValue", "[S]\na=b=c\n", "S", "a", "b=c"},
        LookupCase{"EmptyKey", "[S]\n=5\n", "S", "", "5"},
        LookupCase{"EmptyValueIsReturned", "[S]\nkey=\n", "S", "key", ""},
        LookupCase{"HeaderMayHoldEquals", "[a=b]\nk=v\n", "a=b", "k", "v"},
        LookupCase{"UnclosedHeaderIsIgnored", "[Window\nwidth=5\n", "", "width", "5"},
        LookupCase{"EmptyHeaderNamesTheEmptySection", "[Window]\n[]\nwidth=5\n", "", "width", "5"},
        LookupCase{"CommentMarkerOnlyAtStart", "[S]\n#k=1\n;j=2\nm=#3\n", "S", "m", "#3"},
        LookupCase{"ByteOrderMarkHidesTheFirstHeader", "\xEF\xBB\xBF[Window]\nwidth=1024\n",
                   "Window", "width", "default"}),
    testing_support::CaseName());

TEST(IniReader, TrimRemovesTheSixBlankCharactersAtBothEndsOnly) {
    // All six blanks stand at both ends, in different orders, and the one between a and b has to
    // stay. Text of blanks alone becomes empty.
    EXPECT_EQ(IniReader::trim(" \t\n\r\f\va b\t\v\f\r\n "), "a b");
    EXPECT_EQ(IniReader::trim(" \t\r\n"), "");
    EXPECT_EQ(IniReader::trim(""), "");
}

struct SizeCase {
    const char* name;
    const char* content;
    int width;
    int height;
    // Tells only whether anything was written to standard error; the wording is checked in
    // FallbackLineNamesTheKeyAndTheValueUsed.
    bool reportsFallback;
};

class WindowSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WindowSize, IsReadOrFallsBackToItsDefault) {
    const SizeCase& c = GetParam();
    const IniReader reader = parsed(c.content);
    // Capturing starts after parsing, so only what readWindowSettings writes is counted.
    CapturedStream errors(std::cerr);
    const WindowSettings settings = readWindowSettings(reader);
    EXPECT_EQ(settings.width, c.width);
    EXPECT_EQ(settings.height, c.height);
    EXPECT_EQ(!errors.text().empty(), c.reportsFallback) << errors.text();
}

// A missing key takes its default silently, while a key with an unusable value, even an empty one,
// is reported. Leading digits are enough: "1024px" gives 1024. "0x400" stops at the x and reads as
// 0, which is refused like any size below 1. The two large numbers differ in kind: 99999999999 is
// above a 32-bit int but fits a 64-bit long, the other fits neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSize,
    ::testing::Values(SizeCase{"Defaults", "", 800, 600, false},
                      SizeCase{"Given", "[Window]\nwidth=1200\nheight=720\n", 1200, 720, false},
                      SizeCase{"TrailingTextIgnored",
                               "[Window]\nwidth=1024px\nheight=600 ; default\n", 1024, 600, false},
                      SizeCase{"LeadingSign", "[Window]\nwidth=+900\n", 900, 600, false},
                      SizeCase{"NoNumber", "[Window]\nwidth=wide\n", 800, 600, true},
                      SizeCase{"EmptyValue", "[Window]\nheight=\n", 800, 600, true},
                      SizeCase{"Zero", "[Window]\nwidth=0\n", 800, 600, true},
                      SizeCase{"HexReadsAsZero", "[Window]\nwidth=0x400\n", 800, 600, true},
                      SizeCase{"Negative", "[Window]\nheight=-5\n", 800, 600, true},
                      SizeCase{"AboveIntRange", "[Window]\nwidth=99999999999\n", 800, 600, true},
                      SizeCase{"FarAboveLongRange", "[Window]\nheight=999999999999999999999999\n",
                               800, 600, true}),
    testing_support::CaseName());

TEST(WindowSize, FallbackLineNamesTheKeyAndTheValueUsed) {
    const IniReader reader = parsed("[Window]\nheight=tall\n");
    CapturedStream errors(std::cerr);
    readWindowSettings(reader);
    const auto lines = errors.lines();
    // An assertion, since lines[0] below does not exist when nothing was reported.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("height"), std::string::npos);
    EXPECT_NE(lines[0].find("tall"), std::string::npos);
    EXPECT_NE(lines[0].find("600"), std::string::npos);
}

TEST(WindowSize, LargerThanTheScreenIsReducedToItWithALine) {
    struct FitCase {
        int width, height, expectedWidth, expectedHeight;
        // One line is expected for each dimension that is reduced, so 0, 1 or 2.
        std::size_t lines;
    };
    // The screen is 1600 by 1200. A window of just that size stays as it is without a line, while
    // a height of 1201 is already cut to 1200. Each dimension is cut on its own, without keeping
    // the proportions: 100000 by 730 becomes 1600 by 730.
    for (const FitCase& c : {FitCase{1010, 730, 1010, 730, 0}, FitCase{1600, 1200, 1600, 1200, 0},
                             FitCase{100000, 730, 1600, 730, 1}, FitCase{800, 1201, 800, 1200, 1},
                             FitCase{2147483647, 2147483647, 1600, 1200, 2}}) {
        WindowSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        CapturedStream errors(std::cerr);
        const WindowSettings fitted = fitToScreen(settings, 1600, 1200);
        EXPECT_EQ(fitted.width, c.expectedWidth);
        EXPECT_EQ(fitted.height, c.expectedHeight);
        EXPECT_EQ(errors.lines().size(), c.lines) << errors.text();
    }
    CapturedStream errors(std::cerr);
    // The height keeps its built-in default, which has to fit the screen, as the expected text
    // holds the line for the width alone.
    WindowSettings wide;
    wide.width = 100000;
    fitToScreen(wide, 1600, 1200);
    EXPECT_EQ(errors.text(),
              "config.ini: window width 100000 is larger than the screen, using 1600\n");
}

// Other common ways of saying yes, such as "yes" and "1", leave it off, as does a missing key.
TEST(WindowSettingsFullscreen, OnlyTrueInAnyCaseTurnsItOn) {
    EXPECT_FALSE(readWindowSettings(parsed("")).fullscreen);
    EXPECT_TRUE(readWindowSettings(parsed("[Graphics]\nfullscreen=true\n")).fullscreen);
    EXPECT_TRUE(readWindowSettings(parsed("[Graphics]\nfullscreen = TrUe\n")).fullscreen);
    EXPECT_FALSE(readWindowSettings(parsed("[Graphics]\nfullscreen=yes\n")).fullscreen);
    EXPECT_FALSE(readWindowSettings(parsed("[Graphics]\nfullscreen=1\n")).fullscreen);
    // The key counts only under [Graphics]; the same line under [Window], where the sizes stand,
    // has no effect.
    EXPECT_FALSE(readWindowSettings(parsed("[Window]\nfullscreen=true\n")).fullscreen);
}

}  // namespace
