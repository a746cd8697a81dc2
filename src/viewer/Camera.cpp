// The camera's vectors and its view matrix.
#include "viewer/Camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
// Short of 90 degrees because there the x and z of front vanish, and its cross product with a
// vertical worldUp would have no length to normalize.
constexpr float kPitchLimit = 89.0f;
constexpr float kZoomMin = 1.0f;
constexpr float kZoomMax = 90.0f;

}  // namespace

Camera camera;

Camera::Camera() {
    updateVectors();
}

// Must run after each change of yaw or pitch; yaw -90 with pitch 0 gives a front of (0, 0, -1).
void Camera::updateVectors() {
    const float yawRadians = yaw * kDegreesToRadians;
    const float pitchRadians = pitch * kDegreesToRadians;
    front = glm::normalize(glm::vec3(std::cos(yawRadians) * std::cos(pitchRadians),
                                     std::sin(pitchRadians),
                                     std::sin(yawRadians) * std::cos(pitchRadians)));
    // Right comes from the new front, and up from both, so this order matters.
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

// Only the sign of dy counts: 5 moves zoom by 1, just as 1 does.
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
