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

// The start eye stands at the front (+z), a third of the way round to the left (-x), and
// above: yaw -30 and pitch 30 degrees, 51.72 from the origin, worked out by hand.
TEST(Camera, StartsAtTheFrontLeftAboveLookingStraightAtTheOrigin) {
    const Camera fresh;
    for (const Camera* start : {&fresh, static_cast<const Camera*>(&camera)}) {
        expectNear(start->target, {0.0f, 0.0f, 0.0f}, 0.0f);
        EXPECT_FLOAT_EQ(start->yaw, -30.0f);
        EXPECT_FLOAT_EQ(start->pitch, 30.0f);
        EXPECT_NEAR(start->distance, 51.7204f, 1e-3f);
        EXPECT_FLOAT_EQ(start->zoom, 45.0f);
        expectNear(start->position, {-22.3958f, 25.8602f, 38.7903f});
        expectNear(start->front, {0.43301f, -0.5f, -0.75f});
        expectNear(start->right, {0.86603f, 0.0f, 0.5f});
        expectNear(start->up, {0.25f, 0.86603f, -0.43301f});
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

TEST_P(CameraView, ViewMatrixLooksAtTheTargetFromTheDistanceWithItsUpOnScreen) {
    Camera eye;
    eye.yaw = GetParam().yaw;
    eye.pitch = GetParam().pitch;
    eye.target = glm::vec3(3.0f, -2.0f, 7.0f);
    eye.updateVectors();
    const glm::mat4 view = eye.viewMatrix();
    // The eye sits at the origin of view space, and the target straight ahead at the distance.
    expectNear(glm::vec3(view * glm::vec4(eye.position, 1.0f)), {0.0f, 0.0f, 0.0f});
    expectNear(glm::vec3(view * glm::vec4(eye.target, 1.0f)), {0.0f, 0.0f, -eye.distance});
    EXPECT_NEAR(glm::length(eye.position - eye.target), eye.distance, 1e-3f);
    // Right and up are the screen's, at right angles, even straight above and below.
    expectNear(glm::vec3(view * glm::vec4(eye.right, 0.0f)), {1.0f, 0.0f, 0.0f});
    expectNear(glm::vec3(view * glm::vec4(eye.up, 0.0f)), {0.0f, 1.0f, 0.0f});
    // The vertical never points down the screen: the picture is never upside down.
    EXPECT_GE(eye.up.y, -1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Angles, CameraView,
                         testing::Values(ViewCase{"Front", 0.0f, 0.0f},
                                         ViewCase{"BackAndBelow", 180.0f, -40.0f},
                                         ViewCase{"StraightAbove", 33.0f, 90.0f},
                                         ViewCase{"StraightBelow", -120.0f, -90.0f},
                                         ViewCase{"AlmostStraightUp", 33.0f, 88.0f}),
                         testing_support::CaseName());

// Where a point lands on a view `width` by `height` pixels, y downwards.
glm::vec2 pixelOn(const Camera& eye, const glm::vec3& point, float width, float height) {
    const glm::mat4 projection =
        glm::perspective(glm::radians(eye.zoom), width / height, 0.1f, 4000.0f);
    const glm::vec4 clip = projection * eye.viewMatrix() * glm::vec4(point, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {(ndc.x + 1.0f) * 0.5f * width, (1.0f - ndc.y) * 0.5f * height};
}

TEST(Camera, DragOrbitsTheEyeAroundTheTargetSoThatTheModelFollowsThePointer) {
    Camera eye;
    const Camera start;
    // 100 pixels to the right: the eye goes 40 degrees round to the left, so that the model's
    // front turns to the right, with the pointer.
    eye.orbit(100.0f, 0.0f);
    EXPECT_FLOAT_EQ(eye.yaw, start.yaw - 40.0f);
    EXPECT_FLOAT_EQ(eye.pitch, start.pitch);
    // 25 pixels up: the eye goes 10 degrees down, the model's front tips up.
    eye.orbit(0.0f, 25.0f);
    EXPECT_FLOAT_EQ(eye.pitch, start.pitch - 10.0f);
    EXPECT_NEAR(glm::length(eye.position - eye.target), start.distance, 1e-3f);
    expectNear(eye.target, start.target, 0.0f);
    // The target, the model's centre, stays in the middle of the view.
    expectNear(glm::vec3(pixelOn(eye, eye.target, 500.0f, 580.0f), 0.0f), {250.0f, 290.0f, 0.0f},
               1e-2f);
    // Seen from the front, a drag to the right carries the front to the right and brings the
    // model's left side round towards the eye, as a turntable turned by hand.
    Camera front;
    front.lookFrom(ViewSide::Front);
    const glm::vec3 leftSide(-10.0f, 0.0f, 0.0f);
    const float before = glm::length(front.position - leftSide);
    front.orbit(50.0f, 0.0f);
    EXPECT_LT(glm::length(front.position - leftSide), before);
}

struct PitchCase {
    std::string name;
    std::vector<float> yOffsets;
    float pitch;
};

class CameraPitch : public testing::TestWithParam<PitchCase> {};

TEST_P(CameraPitch, StaysShortOfStraightAboveAndBelowWithoutRememberingTheOvershoot) {
    Camera eye;
    // The drags of the table are counted from 30 degrees up, 2.5 degrees a pixel.
    for (float yOffset : GetParam().yOffsets) {
        eye.orbit(0.0f, yOffset);
    }
    EXPECT_FLOAT_EQ(eye.pitch, GetParam().pitch);
    EXPECT_NEAR(glm::normalize(eye.position - eye.target).y,
                std::sin(GetParam().pitch * 3.14159265f / 180.0f), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, CameraPitch,
    testing::Values(PitchCase{"FarDownStopsAt88Above", {-5000.0f}, 88.0f},
                    PitchCase{"FarUpStopsAt88Below", {5000.0f}, -88.0f},
                    PitchCase{"BackAfterTheStopMovesAtOnce", {-5000.0f, 10.0f}, 84.0f},
                    PitchCase{"BackAfterTheLowerStopMovesAtOnce", {5000.0f, -20.0f}, -80.0f},
                    PitchCase{"ExactlyToTheStop", {-145.0f}, 88.0f}),
    testing_support::CaseName());

TEST(Camera, PanMovesTheViewWithThePointerAndKeepsItsDirection) {
    Camera eye;
    const Camera start;
    const glm::vec3 centre(0.0f);
    // 100 pixels right and 40 up on a view 580 pixels high: the centre follows the pointer.
    eye.pan(100.0f, 40.0f, 580.0f);
    const glm::vec2 moved = pixelOn(eye, centre, 500.0f, 580.0f);
    EXPECT_NEAR(moved.x, 250.0f + 100.0f, 0.5f);
    EXPECT_NEAR(moved.y, 290.0f - 40.0f, 0.5f);
    EXPECT_FLOAT_EQ(eye.yaw, start.yaw);
    EXPECT_FLOAT_EQ(eye.pitch, start.pitch);
    expectNear(eye.front, start.front, 1e-6f);
    // Orbiting goes on around the new target.
    eye.orbit(30.0f, 0.0f);
    EXPECT_NEAR(glm::length(eye.position - eye.target), start.distance, 1e-3f);
    EXPECT_GT(glm::length(eye.target), 1.0f);
}

struct ZoomCase {
    std::string name;
    int dy;
    int steps;
    float zoom;
};

class CameraZoom : public testing::TestWithParam<ZoomCase> {};

TEST_P(CameraZoom, StepsOneDegreeBySignWithinOneToNinety) {
    Camera eye;
    const Camera start;
    for (int i = 0; i < GetParam().steps; ++i) {
        eye.zoomStep(GetParam().dy);
    }
    EXPECT_FLOAT_EQ(eye.zoom, GetParam().zoom);
    expectNear(eye.position, start.position, 0.0f);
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

TEST(Camera, ResetViewBringsBackTheStartViewAfterOrbitsPansAndWheelSteps) {
    Camera eye;
    eye.orbit(400.0f, 900.0f);
    eye.pan(-70.0f, 20.0f, 580.0f);
    for (int i = 0; i < 20; ++i) {
        eye.zoomStep(1);
    }
    eye.resetView();
    const Camera start;
    EXPECT_FLOAT_EQ(eye.yaw, start.yaw);
    EXPECT_FLOAT_EQ(eye.pitch, start.pitch);
    EXPECT_FLOAT_EQ(eye.zoom, start.zoom);
    expectNear(eye.target, start.target, 0.0f);
    expectNear(eye.front, start.front, 1e-6f);
    expectNear(eye.right, start.right, 1e-6f);
    expectNear(eye.up, start.up, 1e-6f);
    expectNear(eye.position, start.position, 1e-5f);
}

struct SideCase {
    std::string name;
    ViewSide side;
    // From the target towards the eye, and the direction up on screen.
    glm::vec3 towardsEye;
    glm::vec3 screenUp;
};

class CameraSide : public testing::TestWithParam<SideCase> {};

TEST_P(CameraSide, LooksFromTheSideAtTheCentreWithTheStartZoom) {
    Camera eye;
    eye.orbit(123.0f, -45.0f);
    eye.pan(30.0f, 30.0f, 580.0f);
    eye.zoomStep(1);
    eye.lookFrom(GetParam().side);
    expectNear(glm::normalize(eye.position - eye.target), GetParam().towardsEye);
    expectNear(eye.up, GetParam().screenUp);
    expectNear(eye.target, glm::vec3(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(eye.zoom, 45.0f);
    EXPECT_NEAR(eye.distance, Camera().distance, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, CameraSide,
    testing::Values(
        SideCase{"Front", ViewSide::Front, {0, 0, 1}, {0, 1, 0}},
        SideCase{"Back", ViewSide::Back, {0, 0, -1}, {0, 1, 0}},
        SideCase{"Left", ViewSide::Left, {-1, 0, 0}, {0, 1, 0}},
        SideCase{"Right", ViewSide::Right, {1, 0, 0}, {0, 1, 0}},
        // From above the back is at the top of the picture, from below the front.
        SideCase{"Top", ViewSide::Top, {0, 1, 0}, {0, 0, -1}},
        SideCase{"Bottom", ViewSide::Bottom, {0, -1, 0}, {0, 0, 1}},
        SideCase{"Start", ViewSide::Start, {-0.43301f, 0.5f, 0.75f}, {0.25f, 0.86603f, -0.43301f}}),
    testing_support::CaseName());

// How much of the light a face turned towards `normal` takes.
float lightOn(const Camera& eye, const glm::vec3& normal) {
    return std::max(0.0f, glm::dot(glm::normalize(normal), eye.lightDirection()));
}

TEST(CameraLight, InTheStartViewTheTopTakesMostThenTheFrontThenTheLeftSide) {
    const Camera start;
    const float top = lightOn(start, {0, 1, 0});
    const float front = lightOn(start, {0, 0, 1});
    const float left = lightOn(start, {-1, 0, 0});
    EXPECT_GT(top, front + 0.1f);
    EXPECT_GT(front, left + 0.1f);
    EXPECT_GT(left, 0.2f);
    // The light stands above the eye and to its left.
    EXPECT_GT(glm::dot(start.lightDirection(), start.up), 0.1f);
    EXPECT_LT(glm::dot(start.lightDirection(), start.right), -0.05f);
}

TEST(CameraLight, FollowsTheEyeSoThatTheFaceTurnedToItIsAlwaysLit) {
    for (ViewSide side : {ViewSide::Front, ViewSide::Back, ViewSide::Left, ViewSide::Right,
                          ViewSide::Top, ViewSide::Bottom}) {
        Camera eye;
        eye.lookFrom(side);
        const glm::vec3 towardsEye = glm::normalize(eye.position - eye.target);
        EXPECT_GT(lightOn(eye, towardsEye), 0.9f) << static_cast<int>(side);
        // Panned and farther off, the light comes from the same direction.
        const glm::vec3 before = eye.lightDirection();
        eye.pan(200.0f, -90.0f, 580.0f);
        eye.distance *= 10.0f;
        eye.updateVectors();
        expectNear(eye.lightDirection(), before, 1e-5f);
    }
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
