// The camera's vectors and its view matrix.
#include "drawing/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
constexpr float kPitchLimit = 89.0f;
constexpr float kZoomMin = 1.0f;
constexpr float kZoomMax = 90.0f;
// The room on the tightest side of the start view is this much larger than the model.
constexpr float kFitMargin = 1.1f;

}  // namespace

Camera camera;

Camera::Camera() {
    const glm::vec3 towardsOrigin = glm::normalize(-position);
    yaw = std::atan2(towardsOrigin.z, towardsOrigin.x) / kDegreesToRadians;
    pitch = std::asin(towardsOrigin.y) / kDegreesToRadians;
    updateVectors();
}

void Camera::updateVectors() {
    const float yawRadians = yaw * kDegreesToRadians;
    const float pitchRadians = pitch * kDegreesToRadians;
    front = glm::normalize(glm::vec3(std::cos(yawRadians) * std::cos(pitchRadians),
                                     std::sin(pitchRadians),
                                     std::sin(yawRadians) * std::cos(pitchRadians)));
    right = glm::normalize(glm::cross(front, worldUp));
    up = glm::normalize(glm::cross(right, front));
}

glm::mat4 Camera::viewMatrix() const {
    return glm::lookAtRH(position, position + front, up);
}

void Camera::look(float xOffset, float yOffset) {
    yaw += xOffset * mouseSensitivity;
    pitch += yOffset * mouseSensitivity;
    if (pitch > kPitchLimit) {
        pitch = kPitchLimit;
    } else if (pitch < -kPitchLimit) {
        pitch = -kPitchLimit;
    }
    updateVectors();
}

void Camera::zoomStep(int dy) {
    if (dy > 0) {
        zoom += 1.0f;
    } else if (dy < 0) {
        zoom -= 1.0f;
    }
    if (zoom < kZoomMin) {
        zoom = kZoomMin;
    } else if (zoom > kZoomMax) {
        zoom = kZoomMax;
    }
}

void Camera::resetView() {
    const Camera start;
    yaw = start.yaw;
    pitch = start.pitch;
    zoom = start.zoom;
    updateVectors();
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
