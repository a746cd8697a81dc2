/*
 * Checks the texts that describe a model's size, triangle count, volume and condition. Most tests
 * run a table of inputs and expected strings through one formatting function, and the tables show
 * where rounding, digit grouping or a dash takes over. No window or database is involved.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "database/ModelFacts.h"
#include "lists/ModelStatus.h"

namespace {

// From 1 upwards two decimals are kept and trailing zeros dropped, so 20.5 stays `20.5`. Below 1
// two significant digits count instead: 0.0471 gives `0.047`, where two decimals would give 0.05.
// A length as small as 1e-9 becomes `0`.
TEST(FormatMillimetres, KeepsTwoDecimalsAtMostAndTwoSignificantDigitsBelowOne) {
    struct Case {
        float length;
        const char* text;
    };
    const Case cases[] = {
        {305.0f, "305"}, {20.0f, "20"},   {20.5f, "20.5"},   {12.345f, "12.35"},
        {1.0f, "1"},     {0.22f, "0.22"}, {0.047f, "0.047"}, {0.0471f, "0.047"},
        {0.5f, "0.5"},   {0.0f, "0"},     {1e-9f, "0"},      {1234567.0f, "1234567"},
    };
    for (const Case& known : cases) {
        EXPECT_EQ(formatMillimetres(known.length), known.text) << known.length;
    }
}

TEST(FormatListBoxSize, OneDecimalBelowAHundredWholeMillimetresAboveAndSmallPartsAsTheStatusBar) {
    struct Case {
        double x, y, z;
        const char* text;
    };
    // The list is coarser than the status bar: 12.345 becomes `12.3`, and 128.5 becomes `128`, the
    // tie going to the even number. 99.96 rounds up to `100` and is written without a decimal.
    const Case cases[] = {
        {63.01, 29.21, 4.9, "63\u2009\u00d7\u200929.2\u2009\u00d7\u20094.9"},
        {128.5, 101.0, 38.0, "128\u2009\u00d7\u2009101\u2009\u00d7\u200938"},
        {99.96, 30.0, 30.0, "100\u2009\u00d7\u200930\u2009\u00d7\u200930"},
        {0.047, 12.345, 1.0, "0.047\u2009\u00d7\u200912.3\u2009\u00d7\u20091"},
    };
    for (const Case& known : cases) {
        EXPECT_EQ(formatListBoxSize(known.x, known.y, known.z), known.text) << known.text;
    }
}

TEST(ModelStatusText, NamesTheFileItsSizeAndItsTriangles) {
    EXPECT_EQ(modelStatusText("box.stl", {glm::vec3(20.0f, 30.5f, 0.047f), 12}),
              "box.stl \u00b7 20 \u00d7 30.5 \u00d7 0.047 mm \u00b7 12 triangles");
    EXPECT_EQ(modelStatusText("one.obj", {glm::vec3(1.0f), 1}),
              "one.obj \u00b7 1 \u00d7 1 \u00d7 1 mm \u00b7 1 triangle");
    EXPECT_EQ(modelStatusText("big.stl", {glm::vec3(305.0f, 2.0f, 3.0f), 1234567}),
              "big.stl \u00b7 305 \u00d7 2 \u00d7 3 mm \u00b7 1,234,567 triangles");
}

TEST(ModelStatusText, NamesTheStepOfThePlateGrid) {
    // The third value is the grid step. The test above leaves it out and gets no grid part.
    EXPECT_EQ(modelStatusText("pin.stl", {glm::vec3(1.0f), 12, 1.0f}),
              "pin.stl \u00b7 1 \u00d7 1 \u00d7 1 mm \u00b7 12 triangles \u00b7 grid 1 mm");
    EXPECT_EQ(modelStatusText("frame.stl", {glm::vec3(600.0f, 20.0f, 5.0f), 12, 100.0f}),
              "frame.stl \u00b7 600 \u00d7 20 \u00d7 5 mm \u00b7 12 triangles \u00b7 grid 100 mm");
}

TEST(FormatCubicMillimetres, WritesAVolumeAndADashForOneNoModelHas) {
    struct Case {
        double volume;
        const char* text;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // Large volumes are written out in full up to 1e18, while 1e19 in size, infinity and NaN turn
    // into a dash.
    const Case cases[] = {
        {8000.0, "8,000 mm\u00b3"},
        {-8000.4, "-8,000 mm\u00b3"},
        {0.52, "0.52 mm\u00b3"},
        {1e18, "1,000,000,000,000,000,000 mm\u00b3"},
        {1e308, "\u2014 mm\u00b3"},
        {-1e19, "\u2014 mm\u00b3"},
        {infinity, "\u2014 mm\u00b3"},
        {-infinity, "\u2014 mm\u00b3"},
        {std::numeric_limits<double>::quiet_NaN(), "\u2014 mm\u00b3"},
    };
    for (const Case& known : cases) {
        EXPECT_EQ(formatCubicMillimetres(known.volume), known.text) << known.volume;
    }
}

TEST(FactsStatus, AnUnknownVolumeIsADashBesideWhetherTheMeshIsClosed) {
    ModelFactsRow row;
    row.measured = true;
    row.volume = std::numeric_limits<double>::quiet_NaN();
    row.closed = true;
    EXPECT_EQ(factsStatusOf(row).facts, "\u2014 mm\u00b3 \u00b7 closed");
    // An open mesh loses the word `closed` from the facts and gets a separate warning instead.
    row.closed = false;
    const FactsStatus open = factsStatusOf(row);
    EXPECT_EQ(open.facts, "\u2014 mm\u00b3");
    EXPECT_EQ(open.warning, "not closed: may not print");
}

}  // namespace
