// FLTKObjectViewer: the OpenGL render window that shows the model.
#pragma once

#include <FL/Fl_Gl_Window.H>

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>

#include <glm/glm.hpp>

#include "drawing/Camera.h"
#include "drawing/ModelDrawing.h"
#include "drawing/Shader.h"
#include "drawing/Surroundings.h"
#include "viewer/Model.h"

// The OpenGL render window of the main window: draws its model standing on a plate grid, lit
// from above the eye, with an axis cross in the corner; turns it with W A S D Q E and the arrows,
// orbits the eye around it with a left drag, pans with a right or middle drag (or Shift and the
// left button) and zooms with the wheel; the keys 1 to 7 look from the front, back, left, right,
// top, bottom and the start view; Home and R, and every newly loaded model, bring back the start
// view.
class FLTKObjectViewer : public Fl_Gl_Window {
public:
    FLTKObjectViewer(int x, int y, int w, int h);
    ~FLTKObjectViewer() override;

    void draw() override;
    int handle(int event) override;

    // The 60 Hz timer; data is the viewer. It runs only while the model turns (a held turning
    // key, or the rotation easing towards its target) and stops once it does not, or when the
    // window is hidden; a key press starts it again (`startTicking`). Drags and the wheel
    // redraw from their handlers, resizes and exposes through the toolkit.
    static void tick(void* data);
    // Schedules the timer when the model turns and it is not running, the last tick reset to now.
    void startTicking();
    // The timer is scheduled.
    bool ticking() const;
    // One animation step of dt seconds: held keys move the target, the rotation eases after it.
    void advance(float dt);
    void initGL();

    // Makes this window's context current for a load, initialising GL on the way; false when the
    // window is not shown and so has no context.
    bool makeContextCurrentForLoad();
    // Makes this window's context current for GL objects to be released in; false when it has
    // none, when the objects went with the context.
    bool makeContextCurrentForRelease();
    // Drops the model shown, so that the view shows its background only.
    void clearModel();
    // The start view: the camera's start direction and zoom, and no rotation.
    void resetView();
    // The start view, seen from `side`.
    void lookFrom(ViewSide side);
    // Stands every model on the plate with the file's `up` axis up, from now on and at once.
    void setUpAxis(UpAxis up);

    std::unique_ptr<Model> model;
    std::unique_ptr<Shader> shader;
    std::unique_ptr<Surroundings> surroundings;
    // A plain colour the view is filled with instead of the backdrop's gradient.
    std::optional<glm::vec3> plainBackground;
    // The plate grid is drawn under the model, the axis cross in the bottom left corner.
    bool showPlateGrid = true;
    bool showAxisCross = true;
    std::chrono::steady_clock::time_point lastTick;
    bool glInitialized = false;
    std::unordered_map<int, bool> keyDown;
    glm::vec3 rotation{0.0f};
    glm::vec3 targetRotation{0.0f};
    float rotationSpeed = 90.0f;
    float rotationSmoothing = 10.0f;

    // A turning key is held, or the rotation is still easing towards its target.
    bool turning() const;
    // The model holds other meshes than the last frame drew (a load that asked for no redraw).
    bool meshesChangedSinceDrawn() const;

private:
    struct DrawnMeshes {
        const Mesh* first = nullptr;
        size_t count = 0;
        unsigned int firstVao = 0;
        unsigned int lastVbo = 0;
        bool operator==(const DrawnMeshes& other) const {
            return first == other.first && count == other.count && firstVao == other.firstVao &&
                   lastVbo == other.lastVbo;
        }
    };

    bool held(int key) const;
    DrawnMeshes currentMeshes() const;
    // The plate and the axis cross of the model drawn, through a view `aspectRatio` wide.
    void drawSurroundings(float aspectRatio);

    DrawnMeshes drawnMeshes_;
    // What the drag under way does: the left button orbits, the others or Shift pan.
    bool dragPans_ = false;
};

// The last pointer position of a push or drag in the viewer, in window coordinates.
extern float lastMouseX;
extern float lastMouseY;
