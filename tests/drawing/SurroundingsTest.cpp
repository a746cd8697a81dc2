/*
 * Pins down the geometry and colours behind a shown model by calling the drawing functions
 * directly and comparing numbers, with no window opened. A grid comes either from plateGridOf,
 * which derives step, footprint, height and scale from a model's size and up axis, or from gridOf,
 * which sets them by hand so that a test can combine them freely. The grid then goes through
 * plateGridLines, and offsetsOf turns the resulting vertices back into distances from the centre.
 * The upright turn is checked together with the grid, since both must agree on where the model's
 * lowest point lies. The backdrop tests cover the two sources of a colour: a text typed as hash
 * and hex digits, or the built-in gradient when there is none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "drawing/ModelDrawing.h"
#include "drawing/Surroundings.h"
#include "support/TestSupport.h"

namespace {

struct StepCase {
    std::string name;
    glm::vec3 size;
    float step;
};

// The longest of the three sides decides the step: below 20 mm it is 1 mm, from 20 up to and
// including 500 it is 10 mm, and above 500 it is 100 mm.
class PlateGridStep : public testing::TestWithParam<StepCase> {};

TEST_P(PlateGridStep, FollowsTheLongestSide) {
    EXPECT_FLOAT_EQ(plateGridStep(GetParam().size), GetParam().step);
}

// The cases sit on both sides of each limit (19.9 and 20, 500 and 500.5) and put the longest side
// on x, y and z in turn, so a step taken from one fixed axis would fail. A size of zero still gets
// a step of 1, which keeps a later division by the step possible.
INSTANTIATE_TEST_SUITE_P(Sizes, PlateGridStep,
                         testing::Values(StepCase{"OneMillimetre", {1, 1, 1}, 1.0f},
                                         StepCase{"JustUnderTwenty", {19.9f, 3, 2}, 1.0f},
                                         StepCase{"TwentyAlongZ", {3, 2, 20}, 10.0f},
                                         StepCase{"ThreeHundred", {300, 300, 300}, 10.0f},
                                         StepCase{"FiveHundredAlongY", {10, 500, 10}, 10.0f},
                                         StepCase{"JustOverFiveHundred", {500.5f, 1, 1}, 100.0f},
                                         StepCase{"Nothing", {0, 0, 0}, 1.0f}),
                         testing_support::CaseName());

// Three different sides make a mixed-up axis visible. With Z up the footprint is x by y, 10 x 20,
// and the height is 40; with Y up it is x by z, 10 x 40, and the height is 20.
TEST(PlateGrid, FootprintAndHeightFollowTheUpAxis) {
    const glm::vec3 size(10, 20, 40);
    const PlateGrid zUp = plateGridOf(size, UpAxis::Z, 0.5);
    EXPECT_EQ(zUp.footprint, glm::vec2(10, 20));
    EXPECT_FLOAT_EQ(zUp.height, 40.0f);
    EXPECT_FLOAT_EQ(zUp.scale, 0.5f);
    const PlateGrid yUp = plateGridOf(size, UpAxis::Y, 0.5);
    EXPECT_EQ(yUp.footprint, glm::vec2(10, 40));
    EXPECT_FLOAT_EQ(yUp.height, 20.0f);
}

// Bypasses plateGridOf, so the step need not fit the footprint.
PlateGrid gridOf(float step, const glm::vec2& footprint, float height, float scale) {
    PlateGrid grid;
    grid.step = step;
    grid.footprint = footprint;
    grid.height = height;
    grid.scale = scale;
    return grid;
}

// The lines' offsets from the centre in millimetres, across and in depth.
struct LineOffsets {
    // Both sets hold tenths of a millimetre as whole numbers, so 300 stands for 30 mm. Whole
    // numbers compare exactly where the scaled floats would not.
    std::set<long> across;
    std::set<long> inDepth;
};

// Takes the vertices two by two as the ends of one line and divides by the scale to get back from
// view units to millimetres. The sets drop the order of the lines and any repeats, so a line drawn
// twice does not show here.
LineOffsets offsetsOf(const std::vector<ColouredVertex>& lines, const PlateGrid& grid) {
    LineOffsets offsets;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const glm::vec3 a = lines[i].position / grid.scale;
        const glm::vec3 b = lines[i + 1].position / grid.scale;
        // Ends with the same x belong to a line running in depth, whose x is its offset across.
        // Any other line has to keep a constant z, which is then its offset in depth.
        if (std::abs(a.x - b.x) < 1e-4f) {
            offsets.across.insert(std::lround(a.x * 10.0f));
        } else {
            EXPECT_NEAR(a.z, b.z, 1e-4f);
            offsets.inDepth.insert(std::lround(a.z * 10.0f));
        }
    }
    return offsets;
}

TEST(PlateGrid, LinesRunEveryStepThroughTheCentreJustUnderTheModelAndALittleBeyondIt) {
    // A part 40 x 20 mm across and in depth, 30 high, drawn a quarter of its size.
    const PlateGrid grid = gridOf(10.0f, glm::vec2(40, 20), 30.0f, 0.25f);
    const std::vector<ColouredVertex> lines = plateGridLines(grid);
    ASSERT_FALSE(lines.empty());
    // An odd count would leave a vertex without a partner, and offsetsOf would pass over it
    // without a word.
    ASSERT_EQ(lines.size() % 2, 0u);
    for (const ColouredVertex& vertex : lines) {
        // Just under the lowest point, 15 mm below the centre.
        EXPECT_LT(vertex.position.y, -15.0f * grid.scale);
        // At a scale of 0.25 the two bounds are -3.75 and -3.775 in view units: the grid lies
        // below the model's underside, but by less than a tenth of a millimetre.
        EXPECT_GT(vertex.position.y, -15.1f * grid.scale);
    }
    // A margin of 12 mm (three tenths of 40) beyond the footprint: out to 32 and 22 mm.
    const glm::vec2 reach = plateReach(grid);
    // The reach is measured from the centre: half the footprint plus the margin, 20 + 12 across
    // and 10 + 12 in depth. The margin comes from the longer side and is the same both ways.
    EXPECT_FLOAT_EQ(reach.x, 32.0f);
    EXPECT_FLOAT_EQ(reach.y, 22.0f);
    const LineOffsets offsets = offsetsOf(lines, grid);
    // The last multiples of the 10 mm step within 32 and 22 mm are 30 and 20, which makes seven
    // lines across and five in depth.
    EXPECT_EQ(offsets.across, (std::set<long>{-300, -200, -100, 0, 100, 200, 300}));
    EXPECT_EQ(offsets.inDepth, (std::set<long>{-200, -100, 0, 100, 200}));
}

TEST(PlateGrid, APartOfOneStepHasLinesOnEitherSide) {
    // Half the footprint is only 0.5 mm, which would leave the centre lines alone. The margin has
    // to carry the reach to the first step at 1 mm, or 10 in tenths.
    const PlateGrid grid = gridOf(1.0f, glm::vec2(1.0f, 1.0f), 1.0f, 20.0f);
    const LineOffsets offsets = offsetsOf(plateGridLines(grid), grid);
    EXPECT_EQ(offsets.across, (std::set<long>{-10, 0, 10}));
    EXPECT_EQ(offsets.inDepth, (std::set<long>{-10, 0, 10}));
}

TEST(PlateGrid, APartFarSmallerThanItsStepHasTheLinesThroughItAndNoMore) {
    // A part 0.23 x 0.16 mm (a file in metres read as millimetres): its plate reaches six tenths
    // of its width beyond it, not a whole millimetre out of the view.
    const PlateGrid grid = gridOf(1.0f, glm::vec2(0.23f, 0.16f), 0.016f, 100.0f);
    // Half the width is 0.115 mm and six tenths of it 0.138 mm, together 0.253 mm. That is short
    // of the first 1 mm step, so just the two centre lines remain.
    EXPECT_NEAR(plateReach(grid).x, 0.115f + 0.138f, 1e-6f);
    const LineOffsets offsets = offsetsOf(plateGridLines(grid), grid);
    EXPECT_EQ(offsets.across, (std::set<long>{0}));
    EXPECT_EQ(offsets.inDepth, (std::set<long>{0}));
}

TEST(PlateGrid, AHugePartGetsTheMiddleOfItsGridOnly) {
    // Ten million millimetres at a step of 100 would take more than 100,000 lines each way.
    const PlateGrid grid = gridOf(100.0f, glm::vec2(1e7f, 1e7f), 10.0f, 1e-5f);
    const std::vector<ColouredVertex> lines = plateGridLines(grid);
    // Two directions, two vertices a line and at most 301 lines each way: 1204 vertices is the
    // ceiling, whatever the size of the part.
    EXPECT_LE(lines.size(), 2u * 2u * 301u);
    EXPECT_FALSE(lines.empty());
}

TEST(PlateGrid, StandsUnderTheModelAsTheUprightTurnStandsIt) {
    // A box 10 x 10 x 40 mm, Z up: its lowest point, turned, is at the view's y = -20.
    const PlateGrid grid = plateGridOf(glm::vec3(10, 10, 40), UpAxis::Z, 1.0);
    // The fourth component is 1 for a point and 0 for the directions below, which a translation in
    // the matrix would not move.
    const glm::vec4 lowest = uprightTurn(UpAxis::Z) * glm::vec4(0, 0, -20, 1);
    EXPECT_NEAR(lowest.y, -20.0f, 1e-5f);
    // The scale is 1, so view units are millimetres here; the tolerance leaves room for the small
    // gap between model and grid.
    EXPECT_NEAR(plateGridLines(grid).front().position.y, -20.0f, 0.05f);
    // The file's front (-Y) faces the view's front (+z), its up (+Z) the view's up.
    const glm::vec4 front = uprightTurn(UpAxis::Z) * glm::vec4(0, -1, 0, 0);
    EXPECT_NEAR(front.z, 1.0f, 1e-6f);
    const glm::vec4 up = uprightTurn(UpAxis::Z) * glm::vec4(0, 0, 1, 0);
    EXPECT_NEAR(up.y, 1.0f, 1e-6f);
    EXPECT_EQ(uprightTurn(UpAxis::Y), glm::mat4(1.0f));
}

// The channels are given from 0 to 255. They are compared only when a colour came back, so the
// rejected texts leave them blank.
struct ColourCase {
    std::string name;
    std::string text;
    bool valid;
    glm::vec3 colour;
};

class BackgroundColour : public testing::TestWithParam<ColourCase> {};

// Each pair of digits is one channel divided by 255, in either case of letter: "#FfA0c1" reads as
// 255, 160 and 193, so about 1.0, 0.627 and 0.757.
TEST_P(BackgroundColour, IsReadFromHashAndSixHexDigits) {
    const std::optional<glm::vec3> colour = colourOfText(GetParam().text);
    ASSERT_EQ(colour.has_value(), GetParam().valid);
    if (colour) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR((*colour)[c], GetParam().colour[c] / 255.0f, 1e-6f) << c;
        }
        // A plain colour is the same at every height.
        EXPECT_EQ(backdropColourAt(0.0f, colour), *colour);
        EXPECT_EQ(backdropColourAt(1.0f, colour), *colour);
    }
}

// The rejected texts each break one rule: no hash, too few digits, a letter past f, a colour name,
// nothing at all. They must give no colour rather than a partly read one.
INSTANTIATE_TEST_SUITE_P(Texts, BackgroundColour,
                         testing::Values(ColourCase{"Grey", "#404040", true, {64, 64, 64}},
                                         ColourCase{"MixedCase", "#FfA0c1", true, {255, 160, 193}},
                                         ColourCase{"Black", "#000000", true, {0, 0, 0}},
                                         ColourCase{"WithoutTheHash", "404040", false, {}},
                                         ColourCase{"ThreeDigits", "#444", false, {}},
                                         ColourCase{"NotHex", "#40404g", false, {}},
                                         ColourCase{"AName", "blue", false, {}},
                                         ColourCase{"Empty", "", false, {}}),
                         testing_support::CaseName());

// Height 0 is the top edge and 1 the bottom edge; passing no colour selects the gradient between
// the two constants.
TEST(Backdrop, IsLightAtTheTopAndDarkerAtTheBottomAndNeutral) {
    const glm::vec3 top = backdropColourAt(0.0f, std::nullopt);
    const glm::vec3 bottom = backdropColourAt(1.0f, std::nullopt);
    EXPECT_EQ(top, kBackdropTop);
    EXPECT_EQ(bottom, kBackdropBottom);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(top[c], bottom[c] + 0.2f);
    }
    // A grey, not a colour: its channels stay close together.
    for (const glm::vec3& colour : {top, bottom, backdropColourAt(0.5f, std::nullopt)}) {
        // The spread between the strongest and the weakest channel measures how coloured the tone
        // is; the middle of the gradient is held to the same limit as its ends.
        EXPECT_LT(
            std::max({colour.r, colour.g, colour.b}) - std::min({colour.r, colour.g, colour.b}),
            0.08f);
    }
}

}  // namespace
