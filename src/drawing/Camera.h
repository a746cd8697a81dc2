// Camera: the viewer's eye, orbiting the model, and its field of view.
#pragma once

#include <glm/glm.hpp>

// The sides the view can be seen from at once (View / Look From, keys 1 to 7).
enum class ViewSide { Front, Back, Left, Right, Top, Bottom, Start };

// The viewer's eye: it stands `distance` away from `target` (the model's centre until the view
// is panned), in the direction given by `yaw` about the vertical (0 in front, on +z; negative to
// the left) and `pitch` above the horizontal, and looks at the target, the vertical (+y) up on
// screen. A zoom that is the vertical field of view. Angles are in degrees. It starts at the
// front-left, above, looking at the origin, where the start view puts the model's centre.
class Camera {
public:
    Camera();
    virtual ~Camera() = default;

    void updateVectors();
    glm::mat4 viewMatrix() const;
    // A drag of the pointer by these pixels (yOffset positive when it moves up) turns the eye
    // around the target so that the model follows the pointer: sideways about the vertical, up
    // and down over the model, stopped short of straight above and below.
    void orbit(float xOffset, float yOffset);
    // A drag of the pointer by these pixels moves the view so that the point under the pointer
    // at the target's depth follows it, in a view `viewHeight` pixels high.
    void pan(float xOffset, float yOffset, float viewHeight);
    // One wheel event: only the sign of dy counts.
    void zoomStep(int dy);
    // Back to the start view: direction, target and zoom.
    void resetView();
    // The start view from `side`.
    void lookFrom(ViewSide side);
    // The direction from the target towards the light: it follows the eye, turned above it
    // and a little to its left, so that the faces turned to the eye and up are lit.
    glm::vec3 lightDirection() const;

    glm::vec3 target{0.0f};
    float distance = 0.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    // Degrees the eye turns per pixel of a drag.
    float orbitSensitivity = 0.4f;
    float zoom = 45.0f;
    // Worked out by updateVectors from the values above.
    glm::vec3 position{0.0f};
    glm::vec3 front{0.0f, 0.0f, -1.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    glm::vec3 right{1.0f, 0.0f, 0.0f};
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
