/*
 * Checks the camera's starting pose, its view matrix, and how pointer drags and wheel steps change
 * its angles and zoom. Each test body builds its own Camera, drives it through look, zoomStep or
 * the angle fields, and compares the result with worked values or with GLM. The parameterised
 * tests take their inputs from tables of structs, one row for each case. Tests that set yaw and
 * pitch directly call updateVectors before reading the direction vectors.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "support/TestSupport.h"
#include "viewer/Camera.h"

namespace {

// The default tolerance suits expected values typed to four decimals, such as 0.8660 for the
// cosine of 30 degrees. A tolerance of 0 demands exact equality.
void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Camera, StartsLookingDownThirtyDegreesTowardsMinusZ) {
    const Camera fresh;
    // The shared camera must start in the same state as a new one. The tests here change only
    // cameras of their own, so they cannot disturb this check.
    for (const Camera* start : {&fresh, static_cast<const Camera*>(&camera)}) {
        expectNear(start->position, {-5.0f, 25.0f, 45.0f}, 0.0f);
        expectNear(start->worldUp, {0.0f, 1.0f, 0.0f}, 0.0f);
        EXPECT_FLOAT_EQ(start->yaw, -90.0f);
        EXPECT_FLOAT_EQ(start->pitch, -30.0f);
        EXPECT_FLOAT_EQ(start->mouseSensitivity, 0.1f);
        EXPECT_FLOAT_EQ(start->zoom, 45.0f);
        // With yaw -90 and pitch -30, front is (cos pitch * cos yaw, sin pitch, cos pitch * sin
        // yaw) = (0, -0.5, -0.866).
        expectNear(start->front, {0.0f, -0.5f, -0.8660f});
        expectNear(start->right, {1.0f, 0.0f, 0.0f});
        expectNear(start->up, {0.0f, 0.8660f, -0.5f});
    }
}

struct ViewCase {
    std::string name;
    float yaw;
    float pitch;
};

class CameraView : public testing::TestWithParam<ViewCase> {};

TEST_P(CameraView, ViewMatrixIsTheRightHandedLookAlongFront) {
    Camera eye;
    eye.yaw = GetParam().yaw;
    eye.pitch = GetParam().pitch;
    eye.updateVectors();
    // lookAtRH takes a target point, not a direction, so front is added to the position.
    const glm::mat4 expected = glm::lookAtRH(eye.position, eye.position + eye.front, eye.up);
    const glm::mat4 actual = eye.viewMatrix();
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual[column][row], expected[column][row], 1e-5f)
                << "column " << column << " row " << row;
        }
    }
    // The eye sits at the origin of view space, and the line of sight is view-space -z.
    const glm::vec4 eyeInView = actual * glm::vec4(eye.position, 1.0f);
    expectNear(glm::vec3(eyeInView), {0.0f, 0.0f, 0.0f});
    // Front has unit length, so a point 10 units along it must land at z = -10.
    const glm::vec4 ahead = actual * glm::vec4(eye.position + 10.0f * eye.front, 1.0f);
    expectNear(glm::vec3(ahead), {0.0f, 0.0f, -10.0f});
}

// The two steep rows bring front within one degree of the vertical, close to where a look-at basis
// built from worldUp degenerates.
INSTANTIATE_TEST_SUITE_P(Angles, CameraView,
                         testing::Values(ViewCase{"Start", -90.0f, -30.0f},
                                         ViewCase{"LookingAlongX", 0.0f, 0.0f},
                                         ViewCase{"AlmostStraightUp", 33.0f, 89.0f},
                                         ViewCase{"AlmostStraightDown", 200.0f, -89.0f}),
                         testing_support::CaseName());

TEST(Camera, DragTurnsByOneTenthDegreePerPointerUnitAndNeverMovesTheEye) {
    Camera eye;
    // At 0.1 degree per unit, 100 units take yaw from -90 to -80. The second drag then takes yaw
    // to -83 and pitch from -30 to -25.
    eye.look(100.0f, 0.0f);
    EXPECT_FLOAT_EQ(eye.yaw, -80.0f);
    EXPECT_FLOAT_EQ(eye.pitch, -30.0f);
    eye.look(-30.0f, 50.0f);
    EXPECT_FLOAT_EQ(eye.yaw, -83.0f);
    EXPECT_FLOAT_EQ(eye.pitch, -25.0f);
    // The direction follows the angles.
    Camera expected;
    expected.yaw = -83.0f;
    expected.pitch = -25.0f;
    expected.updateVectors();
    expectNear(eye.front, expected.front, 1e-5f);
    expectNear(eye.up, expected.up, 1e-5f);
    expectNear(eye.position, {-5.0f, 25.0f, 45.0f}, 0.0f);
}

struct PitchCase {
    std::string name;
    std::vector<float> yOffsets;
    float pitch;
};

class CameraPitch : public testing::TestWithParam<PitchCase> {};

TEST_P(CameraPitch, StaysWithinEightyNineDegreesWithoutRememberingTheOvershoot) {
    Camera eye;
    for (float yOffset : GetParam().yOffsets) {
        eye.look(0.0f, yOffset);
    }
    EXPECT_FLOAT_EQ(eye.pitch, GetParam().pitch);
    // The height of front is the sine of the pitch, so this shows that the vectors follow the
    // clamped angle, not the requested one.
    EXPECT_NEAR(eye.front.y, std::sin(GetParam().pitch * 3.14159265f / 180.0f), 1e-5f);
}

// 5000 units ask for -30 + 500 = 470 degrees and stop at 89. A further -10 units give 88 at once,
// because the excess is not kept. 1190 units are 119 degrees and land exactly on 89.
INSTANTIATE_TEST_SUITE_P(
    Drags, CameraPitch,
    testing::Values(PitchCase{"FarUpStopsAt89", {5000.0f}, 89.0f},
                    PitchCase{"FarDownStopsAtMinus89", {-5000.0f}, -89.0f},
                    PitchCase{"BackDownAfterTheStopMovesAtOnce", {5000.0f, -10.0f}, 88.0f},
                    PitchCase{"BackUpAfterTheStopMovesAtOnce", {-5000.0f, 20.0f}, -87.0f},
                    PitchCase{"ExactlyToTheStop", {1190.0f}, 89.0f}),
    testing_support::CaseName());

struct ZoomCase {
    std::string name;
    int dy;
    int steps;
    float zoom;
};

class CameraZoom : public testing::TestWithParam<ZoomCase> {};

TEST_P(CameraZoom, StepsOneDegreeBySignWithinOneToNinety) {
    Camera eye;
    for (int i = 0; i < GetParam().steps; ++i) {
        eye.zoomStep(GetParam().dy);
    }
    EXPECT_FLOAT_EQ(eye.zoom, GetParam().zoom);
    expectNear(eye.position, {-5.0f, 25.0f, 45.0f}, 0.0f);
}

// Zoom starts at 45 and only the sign of dy counts, so three steps of 7 give 48. 44 steps down
// reach 1 and 45 up reach 90; the rows with 60 and 80 steps run past those ends to show that the
// value is held there.
INSTANTIATE_TEST_SUITE_P(Wheel, CameraZoom,
                         testing::Values(ZoomCase{"TenTowardsTheUser", 1, 10, 55.0f},
                                         ZoomCase{"SizeOfTheStepDoesNotMatter", 7, 3, 48.0f},
                                         ZoomCase{"FortyFourAwayReachOne", -1, 44, 1.0f},
                                         ZoomCase{"FurtherAwayStaysAtOne", -3, 60, 1.0f},
                                         ZoomCase{"FortyFiveTowardsReachNinety", 1, 45, 90.0f},
                                         ZoomCase{"FurtherTowardsStaysAtNinety", 2, 80, 90.0f},
                                         ZoomCase{"NoMovementNoChange", 0, 5, 45.0f}),
                         testing_support::CaseName());

}  // namespace
