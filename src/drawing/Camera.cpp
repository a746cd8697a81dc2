// The orbiting eye: its vectors, its view matrix, the drags and the sides it looks from.
#include "drawing/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
// A drag stops this short of straight above or below, where turning about the vertical would
// only spin the picture.
constexpr float kPitchLimit = 88.0f;
constexpr float kZoomMin = 1.0f;
constexpr float kZoomMax = 90.0f;
// The room on the tightest side of the start view is this much larger than the model.
constexpr float kFitMargin = 1.1f;
// The front-left corner, above: a third of the way round from the front, so that the front
// face is seen wider than the left one and the light over the eye reaches it first.
constexpr float kStartYaw = -30.0f;
constexpr float kStartPitch = 30.0f;
// As far away as the model frames fit: their radius follows from it and the field of view.
constexpr float kStartDistance = 51.7204f;
constexpr float kStartZoom = 45.0f;
// The light stands this much above the eye (towards the view's up) and to its left.
constexpr float kLightAboveEye = 15.0f;
constexpr float kLightLeftOfEye = 8.0f;

}  // namespace

Camera camera;

Camera::Camera() {
    resetView();
}

void Camera::updateVectors() {
    const float yawRadians = yaw * kDegreesToRadians;
    const float pitchRadians = pitch * kDegreesToRadians;
    const glm::vec3 towardsEye(std::cos(pitchRadians) * std::sin(yawRadians),
                               std::sin(pitchRadians),
                               std::cos(pitchRadians) * std::cos(yawRadians));
    front = -towardsEye;
    // From the yaw alone, so that straight above and below still have a right and an up.
    right = glm::vec3(std::cos(yawRadians), 0.0f, -std::sin(yawRadians));
    up = glm::normalize(glm::cross(right, front));
    position = target + distance * towardsEye;
}

glm::mat4 Camera::viewMatrix() const {
    return glm::lookAtRH(position, position + front, up);
}

void Camera::orbit(float xOffset, float yOffset) {
    yaw -= xOffset * orbitSensitivity;
    // Whole turns are dropped, so that the angle stays small however long the user drags.
    yaw = std::remainder(yaw, 360.0f);
    pitch = std::clamp(pitch - yOffset * orbitSensitivity, -kPitchLimit, kPitchLimit);
    updateVectors();
}

void Camera::pan(float xOffset, float yOffset, float viewHeight) {
    const float visibleHeight = 2.0f * distance * std::tan(zoom * 0.5f * kDegreesToRadians);
    const float perPixel = visibleHeight / std::max(viewHeight, 1.0f);
    target -= right * (xOffset * perPixel) + up * (yOffset * perPixel);
    updateVectors();
}

void Camera::zoomStep(int dy) {
    if (dy > 0) {
        zoom += 1.0f;
    } else if (dy < 0) {
        zoom -= 1.0f;
    }
    zoom = std::clamp(zoom, kZoomMin, kZoomMax);
}

void Camera::resetView() {
    lookFrom(ViewSide::Start);
}

void Camera::lookFrom(ViewSide side) {
    struct Angles {
        float yaw;
        float pitch;
    };
    Angles angles{kStartYaw, kStartPitch};
    switch (side) {
        case ViewSide::Front:
            angles = {0.0f, 0.0f};
            break;
        case ViewSide::Back:
            angles = {180.0f, 0.0f};
            break;
        case ViewSide::Left:
            angles = {-90.0f, 0.0f};
            break;
        case ViewSide::Right:
            angles = {90.0f, 0.0f};
            break;
        case ViewSide::Top:
            angles = {0.0f, 90.0f};
            break;
        case ViewSide::Bottom:
            angles = {0.0f, -90.0f};
            break;
        case ViewSide::Start:
            break;
    }
    yaw = angles.yaw;
    pitch = angles.pitch;
    target = glm::vec3(0.0f);
    distance = kStartDistance;
    zoom = kStartZoom;
    updateVectors();
}

glm::vec3 Camera::lightDirection() const {
    const float above = kLightAboveEye * kDegreesToRadians;
    const glm::vec3 raised = -front * std::cos(above) + up * std::sin(above);
    const glm::mat4 leftwards = glm::rotate(glm::mat4(1.0f), -kLightLeftOfEye * kDegreesToRadians,
                                            glm::vec3(0.0f, 1.0f, 0.0f));
    return glm::normalize(glm::vec3(leftwards * glm::vec4(raised, 0.0f)));
}

float startViewFitRadius(float aspect) {
    return viewFitRadius(Camera(), aspect);
}

float viewFitRadius(const Camera& eye, float aspect) {
    // The origin in view space, where the eye looks along -z.
    const glm::vec3 origin(eye.viewMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    const float halfHigh = eye.zoom * 0.5f * kDegreesToRadians;
    const float halfWide = std::atan(std::tan(halfHigh) * (aspect > 0.0f ? aspect : 1.0f));
    // The distance from the origin to each of the four sides of the view.
    const float toTop = -origin.y * std::cos(halfHigh) - origin.z * std::sin(halfHigh);
    const float toBottom = origin.y * std::cos(halfHigh) - origin.z * std::sin(halfHigh);
    const float toRight = -origin.x * std::cos(halfWide) - origin.z * std::sin(halfWide);
    const float toLeft = origin.x * std::cos(halfWide) - origin.z * std::sin(halfWide);
    return std::min({toTop, toBottom, toRight, toLeft}) / kFitMargin;
}
