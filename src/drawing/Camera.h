// Camera: the viewer's position, direction and field of view.
#pragma once

#include <glm/glm.hpp>

// The viewer's eye: a fixed position, a direction from yaw and pitch, and a zoom that is the
// vertical field of view. Angles are in degrees. It starts looking straight at the origin,
// where the start view puts the model's centre, so that a model starts in the middle of the
// window.
class Camera {
public:
    Camera();
    virtual ~Camera() = default;

    void updateVectors();
    glm::mat4 viewMatrix() const;
    // Turns the view by pointer offsets; yOffset is positive when the pointer moves up.
    void look(float xOffset, float yOffset);
    // One wheel event: only the sign of dy counts.
    void zoomStep(int dy);
    // Back to the start direction and zoom; the position never changes.
    void resetView();

    glm::vec3 position{-5.0f, 25.0f, 45.0f};
    glm::vec3 front{0.0f, 0.0f, -1.0f};
    glm::vec3 up{0.0f};
    glm::vec3 right{0.0f};
    glm::vec3 worldUp{0.0f, 1.0f, 0.0f};
    // Set towards the origin by the constructor.
    float yaw = 0.0f;
    float pitch = 0.0f;
    float mouseSensitivity = 0.1f;
    float zoom = 45.0f;
};

// The one camera of the process.
extern Camera camera;

// Width over height of the render window in the shipped layout (500 x 580).
constexpr float kShippedViewerAspect = 500.0f / 580.0f;

// The radius of the largest sphere about the origin that the start view shows whole, with about
// a tenth to spare on the tightest side, for a window of this width over height.
float startViewFitRadius(float aspect);

// The same for any eye as it stands.
float viewFitRadius(const Camera& eye, float aspect);
