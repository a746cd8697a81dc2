#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/GuiSupport.h"
#include "widgets/Dialogs.h"
#include "widgets/Look.h"
#include "widgets/ResultWindow.h"
#include "widgets/ScriptFonts.h"
#include "widgets/StatusBar.h"

namespace {

using testing_support::Pixel;
using testing_support::WindowPixels;

constexpr Fl_Fontsize kLargeText = 40;
// A character of the last private plane: no font has it, so every font draws its box.
constexpr unsigned int kCharacterOfNoFont = 0x10fffd;

std::string utf8(unsigned int character) {
    char bytes[8];
    return std::string(bytes, fl_utf8encode(character, bytes));
}

bool isInk(const Pixel& pixel) {
    return pixel.red < 128 && pixel.green < 128 && pixel.blue < 128;
}

// Two labels drawn in the UI font, large, one above the other, on the window's background.
class TwoTexts : public ::testing::Test {
public:
    void SetUp() override {
        applyLook();
        window = std::make_unique<Fl_Window>(600, 2 * kRow);
        for (Fl_Box*& box : boxes) {
            box = new Fl_Box(0, static_cast<int>(&box - boxes) * kRow, 600, kRow);
            box->labelfont(FL_HELVETICA);
            box->labelsize(kLargeText);
            box->labelcolor(FL_BLACK);
            box->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
        }
        window->end();
    }

    // The ink of each row, as a mask of the same size.
    std::vector<std::vector<bool>> inkOfRows(const std::string& top, const std::string& bottom) {
        boxes[0]->copy_label(top.c_str());
        boxes[1]->copy_label(bottom.c_str());
        testing_support::showAndWait(*window);
        testing_support::drawNow(*window);
        const WindowPixels pixels(*window);
        std::vector<std::vector<bool>> rows(2, std::vector<bool>(600 * kRow));
        for (int row = 0; row < 2; ++row) {
            for (int y = 0; y < kRow; ++y) {
                for (int x = 0; x < 600; ++x) {
                    rows[row][y * 600 + x] = isInk(pixels.at(x, row * kRow + y));
                }
            }
        }
        return rows;
    }

    static constexpr int kRow = 70;
    std::unique_ptr<Fl_Window> window;
    Fl_Box* boxes[2] = {nullptr, nullptr};
};

struct ScriptCase {
    const char* script;
    std::vector<unsigned int> characters;
};

int countOf(const std::vector<bool>& mask) {
    return static_cast<int>(std::count(mask.begin(), mask.end(), true));
}

int differences(const std::vector<bool>& a, const std::vector<bool>& b) {
    int different = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        different += a[i] != b[i] ? 1 : 0;
    }
    return different;
}

// Each script's text against as many boxes of the UI font: what the text would be without a
// font of its own.
void expectRealGlyphs(TwoTexts& texts, const ScriptCase& script) {
    SCOPED_TRACE(script.script);
    std::string text;
    std::string boxes;
    for (const unsigned int character : script.characters) {
        // The UI font lacks them, so only a fallback font can draw them.
        EXPECT_FALSE(faceHasCharacter(FL_HELVETICA, kLargeText, character)) << character;
        text += utf8(character);
        boxes += utf8(kCharacterOfNoFont);
    }
    const auto rows = texts.inkOfRows(text, boxes);
    ASSERT_GT(countOf(rows[1]), 50) << "the boxes are drawn";
    EXPECT_GT(countOf(rows[0]), 50) << "the text is drawn";
    EXPECT_GT(differences(rows[0], rows[1]), std::max(countOf(rows[0]), countOf(rows[1])) / 2);
}

TEST_F(TwoTexts, TheUiFontLacksTheCharacterOfNoFontAndDrawsItsBox) {
    EXPECT_TRUE(familyWithCharacter(kCharacterOfNoFont).empty());
    const auto rows = inkOfRows(utf8(kCharacterOfNoFont), "");
    EXPECT_GT(countOf(rows[0]), 50);
}

TEST_F(TwoTexts, AJapaneseFileNameIsDrawnWithRealGlyphsNotBoxes) {
    // The font the test dependencies install for it.
    ASSERT_FALSE(familyWithCharacter(0x65e5).empty()) << "no CJK font: install fonts-noto-cjk";
    expectRealGlyphs(*this, {"Japanese", {0x65e5, 0x672c, 0x8a9e, 0x30d6, 0x30e9}});
}

TEST_F(TwoTexts, OtherScriptsAreDrawnWithRealGlyphsWhereAFontHasThem) {
    const std::vector<ScriptCase> scripts = {
        {"Chinese", {0x4e2d, 0x6587, 0x96f6}},  {"Korean", {0xd55c, 0xad6d, 0xc5b4}},
        {"Cyrillic", {0x0414, 0x0436, 0x0444}}, {"Greek", {0x03bb, 0x03a9, 0x03be}},
        {"Arabic", {0x0645, 0x0633, 0x0646}},   {"Hebrew", {0x05e9, 0x05dc, 0x05d5}},
    };
    int drawn = 0;
    for (const ScriptCase& script : scripts) {
        bool everyFontFound = true;
        for (const unsigned int character : script.characters) {
            everyFontFound = everyFontFound && !familyWithCharacter(character).empty();
        }
        // Where the UI font has the script itself, nothing falls back, and the boxes are not
        // what it would draw.
        const bool uiFontHasIt = faceHasCharacter(FL_HELVETICA, kLargeText, script.characters[0]);
        if (everyFontFound && !uiFontHasIt) {
            expectRealGlyphs(*this, script);
            ++drawn;
        }
    }
    // At least the CJK font's scripts are here.
    EXPECT_GE(drawn, 2);
}

TEST_F(TwoTexts, MixedTextIsMeasuredAsDrawnSoThatInputsPlaceTheirCursorRight) {
    const std::string mixed = "Ab \u65e5\u672c x\u0414 \u8a9e.stl";
    const auto rows = inkOfRows(mixed, "");
    int lastInk = -1;
    for (int i = 0; i < static_cast<int>(rows[0].size()); ++i) {
        if (rows[0][i]) {
            lastInk = std::max(lastInk, i % 600);
        }
    }
    fl_font(FL_HELVETICA, kLargeText);
    const double width = fl_width(mixed.c_str());
    // The label starts after the box's own margin; its last glyph ends within a few pixels of
    // the width measured.
    EXPECT_NEAR(lastInk, boxes[0]->x() + Fl::box_dx(boxes[0]->box()) + 3 + width, 8);
    // A prefix is as wide as its parts: the cursor after each character lies where it is drawn.
    double sum = 0;
    for (const char* at = mixed.c_str(); *at != '\0';) {
        const int length = fl_utf8len1(*at);
        sum += fl_width(at, length);
        at += length;
        EXPECT_NEAR(fl_width(mixed.c_str(), static_cast<int>(at - mixed.c_str())), sum, 1.0);
    }
}

TEST(Look, OneSchemeOnePaletteAndTheDesktopsSansSerifAtOneSize) {
    applyLook();
    ASSERT_NE(Fl::scheme(), nullptr);
    EXPECT_STREQ(Fl::scheme(), "gtk+");
    EXPECT_EQ(FL_NORMAL_SIZE, kUiFontSize);
    const std::string family = matchedFontFamily("sans-serif");
    ASSERT_FALSE(family.empty());
    EXPECT_EQ(std::string(Fl::get_font(FL_HELVETICA)), " " + family);
    EXPECT_EQ(std::string(Fl::get_font(FL_HELVETICA_BOLD)), "B" + family);
    EXPECT_EQ(fl_message_font_, FL_HELVETICA);
    // A light neutral window and a muted selection, on which the list's dark text is readable.
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    Fl::get_color(FL_BACKGROUND_COLOR, red, green, blue);
    EXPECT_GT(std::min({red, green, blue}), 230);
    EXPECT_LT(std::max({red, green, blue}) - std::min({red, green, blue}), 8);
    Fl::get_color(listSelectionColour(), red, green, blue);
    EXPECT_LT(std::max({red, green, blue}) - std::min({red, green, blue}), 80) << "not saturated";
    EXPECT_GT(0.3 * red + 0.59 * green + 0.11 * blue, 150);
    EXPECT_EQ(fl_contrast(FL_FOREGROUND_COLOR, listSelectionColour()), FL_FOREGROUND_COLOR);
}

TEST(Look, ASelectedListLineIsDrawnInTheMutedSelection) {
    applyLook();
    Fl_Window window(200, 100);
    Fl_Hold_Browser list(0, 0, 200, 100);
    window.end();
    styleList(list);
    list.add("first");
    list.add("second");
    list.select(2);
    testing_support::showAndWait(window);
    testing_support::drawNow(window);
    fl_font(list.textfont(), list.textsize());
    const int y = Fl::box_dy(list.box()) + fl_height() + fl_height() / 2;
    const Pixel pixel = WindowPixels(window).at(180, y);
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    Fl::get_color(listSelectionColour(), red, green, blue);
    EXPECT_NEAR(pixel.red, red, 2);
    EXPECT_NEAR(pixel.green, green, 2);
    EXPECT_NEAR(pixel.blue, blue, 2);
}

}  // namespace
