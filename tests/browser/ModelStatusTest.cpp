/*
 * Checks the text the status bar shows for a model: how lengths are shortened, and how name, size
 * and triangle count are joined.
 */
#include <gtest/gtest.h>

#include <string>

#include "browser/ModelStatus.h"

namespace {

TEST(FormatMillimetres, KeepsTwoDecimalsAtMostAndTwoSignificantDigitsBelowOne) {
    struct Case {
        float length;
        const char* text;
    };
    // Two decimals would turn 0.047 into 0.05, so below 1 two significant digits are kept instead;
    // 0.0471 also gives 0.047, and 1e-9 ends as plain 0.
    const Case cases[] = {
        {305.0f, "305"}, {20.0f, "20"},   {20.5f, "20.5"},   {12.345f, "12.35"},
        {1.0f, "1"},     {0.22f, "0.22"}, {0.047f, "0.047"}, {0.0471f, "0.047"},
        {0.5f, "0.5"},   {0.0f, "0"},     {1e-9f, "0"},      {1234567.0f, "1234567"},
    };
    for (const Case& known : cases) {
        EXPECT_EQ(formatMillimetres(known.length), known.text) << known.length;
    }
}

TEST(ModelStatusText, NamesTheFileItsSizeAndItsTriangles) {
    EXPECT_EQ(modelStatusText("box.stl", {glm::vec3(20.0f, 30.5f, 0.047f), 12}),
              "box.stl \u00b7 20 \u00d7 30.5 \u00d7 0.047 mm \u00b7 12 triangles");
    // A count of 1 takes the singular.
    EXPECT_EQ(modelStatusText("one.obj", {glm::vec3(1.0f), 1}),
              "one.obj \u00b7 1 \u00d7 1 \u00d7 1 mm \u00b7 1 triangle");
    EXPECT_EQ(modelStatusText("big.stl", {glm::vec3(305.0f, 2.0f, 3.0f), 1234567}),
              "big.stl \u00b7 305 \u00d7 2 \u00d7 3 mm \u00b7 1,234,567 triangles");
}

}  // namespace
