#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "drawing/Camera.h"
#include "support/TestSupport.h"

namespace {

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// From (-5, 25, 45) the origin lies along (5, -25, -45) / 51.7204: yaw atan2(-45, 5) and
// pitch asin(-25 / 51.7204), worked out by hand.
TEST(Camera, StartsLookingStraightAtTheOrigin) {
    const Camera fresh;
    for (const Camera* start : {&fresh, static_cast<const Camera*>(&camera)}) {
        expectNear(start->position, {-5.0f, 25.0f, 45.0f}, 0.0f);
        expectNear(start->worldUp, {0.0f, 1.0f, 0.0f}, 0.0f);
        EXPECT_NEAR(start->yaw, -83.6598f, 1e-3f);
        EXPECT_NEAR(start->pitch, -28.9056f, 1e-3f);
        EXPECT_FLOAT_EQ(start->mouseSensitivity, 0.1f);
        EXPECT_FLOAT_EQ(start->zoom, 45.0f);
        expectNear(start->front, {0.09667f, -0.48337f, -0.87006f});
        expectNear(start->right, {0.99388f, 0.0f, 0.11043f});
        // The origin is in the middle of the view, 51.72 ahead of the eye.
        const glm::vec4 origin = start->viewMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        expectNear(glm::vec3(origin), {0.0f, 0.0f, -51.7204f});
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
    const glm::vec4 ahead = actual * glm::vec4(eye.position + 10.0f * eye.front, 1.0f);
    expectNear(glm::vec3(ahead), {0.0f, 0.0f, -10.0f});
}

INSTANTIATE_TEST_SUITE_P(Angles, CameraView,
                         testing::Values(ViewCase{"DownTowardsMinusZ", -90.0f, -30.0f},
                                         ViewCase{"LookingAlongX", 0.0f, 0.0f},
                                         ViewCase{"AlmostStraightUp", 33.0f, 89.0f},
                                         ViewCase{"AlmostStraightDown", 200.0f, -89.0f}),
                         testing_support::CaseName());

TEST(Camera, DragTurnsByOneTenthDegreePerPointerUnitAndNeverMovesTheEye) {
    Camera eye;
    const Camera start;
    eye.look(100.0f, 0.0f);
    EXPECT_FLOAT_EQ(eye.yaw, start.yaw + 10.0f);
    EXPECT_FLOAT_EQ(eye.pitch, start.pitch);
    eye.look(-30.0f, 50.0f);
    EXPECT_FLOAT_EQ(eye.yaw, start.yaw + 7.0f);
    EXPECT_FLOAT_EQ(eye.pitch, start.pitch + 5.0f);
    // The direction follows the angles.
    Camera expected;
    expected.yaw = start.yaw + 7.0f;
    expected.pitch = start.pitch + 5.0f;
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
    // The drags of the table are counted from 30 degrees down.
    eye.pitch = -30.0f;
    eye.updateVectors();
    for (float yOffset : GetParam().yOffsets) {
        eye.look(0.0f, yOffset);
    }
    EXPECT_FLOAT_EQ(eye.pitch, GetParam().pitch);
    EXPECT_NEAR(eye.front.y, std::sin(GetParam().pitch * 3.14159265f / 180.0f), 1e-5f);
}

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

INSTANTIATE_TEST_SUITE_P(Wheel, CameraZoom,
                         testing::Values(ZoomCase{"TenTowardsTheUser", 1, 10, 55.0f},
                                         ZoomCase{"SizeOfTheStepDoesNotMatter", 7, 3, 48.0f},
                                         ZoomCase{"FortyFourAwayReachOne", -1, 44, 1.0f},
                                         ZoomCase{"FurtherAwayStaysAtOne", -3, 60, 1.0f},
                                         ZoomCase{"FortyFiveTowardsReachNinety", 1, 45, 90.0f},
                                         ZoomCase{"FurtherTowardsStaysAtNinety", 2, 80, 90.0f},
                                         ZoomCase{"NoMovementNoChange", 0, 5, 45.0f}),
                         testing_support::CaseName());

TEST(Camera, ResetViewBringsBackTheStartDirectionAndZoomAfterDragsAndWheelSteps) {
    Camera eye;
    eye.look(400.0f, 900.0f);
    for (int i = 0; i < 20; ++i) {
        eye.zoomStep(1);
    }
    eye.resetView();
    const Camera start;
    EXPECT_FLOAT_EQ(eye.yaw, start.yaw);
    EXPECT_FLOAT_EQ(eye.pitch, start.pitch);
    EXPECT_FLOAT_EQ(eye.zoom, start.zoom);
    expectNear(eye.front, start.front, 1e-6f);
    expectNear(eye.right, start.right, 1e-6f);
    expectNear(eye.up, start.up, 1e-6f);
    expectNear(eye.position, start.position, 0.0f);
}

// Where a point lands in normalised device coordinates of the start view.
glm::vec2 startViewPoint(const glm::vec3& point, float aspect) {
    const Camera start;
    const glm::mat4 projection = glm::perspective(glm::radians(start.zoom), aspect, 0.1f, 4000.0f);
    const glm::vec4 clip = projection * start.viewMatrix() * glm::vec4(point, 1.0f);
    return glm::vec2(clip) / clip.w;
}

// The farthest any point of a sphere about the origin lands from the centre of the view, on
// the view's own scale (1 is its edge), over many points of the sphere.
float sphereReach(float radius, float aspect) {
    float reach = 0.0f;
    for (int i = 0; i <= 90; ++i) {
        const float polar = glm::radians(2.0f * static_cast<float>(i));
        for (int j = 0; j < 180; ++j) {
            const float around = glm::radians(2.0f * static_cast<float>(j));
            const glm::vec3 point =
                radius * glm::vec3(std::sin(polar) * std::cos(around), std::cos(polar),
                                   std::sin(polar) * std::sin(around));
            const glm::vec2 ndc = startViewPoint(point, aspect);
            reach = std::max({reach, std::abs(ndc.x), std::abs(ndc.y)});
        }
    }
    return reach;
}

class StartViewFit : public testing::TestWithParam<float> {};

TEST_P(StartViewFit, SphereOfTheRadiusFitsWithAboutATenthToSpare) {
    const float aspect = GetParam();
    const float radius = startViewFitRadius(aspect);
    EXPECT_GT(radius, 5.0f);
    // Inside the view, close to its tightest edge but not at it; a tenth larger still fits,
    // a quarter larger does not.
    const float reach = sphereReach(radius, aspect);
    EXPECT_LT(reach, 0.96f);
    EXPECT_GT(reach, 0.8f);
    EXPECT_LE(sphereReach(radius * 1.09f, aspect), 1.0f);
    EXPECT_GT(sphereReach(radius * 1.25f, aspect), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, StartViewFit,
                         testing::Values(kShippedViewerAspect, 1.0f, 2.0f, 0.5f));

}  // namespace
