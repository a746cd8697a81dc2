// The render window: GL set-up, drawing, the timer and the keyboard and mouse.
#include "viewer/FLTKObjectViewer.h"

#include <glad/gl.h>

#include <FL/Fl.H>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "drawing/ModelDrawing.h"

namespace {

constexpr double kTickSeconds = 1.0 / 60;
// The easing rotation counts as a change of the view until it is this close to its target.
constexpr float kSettledDegrees = 0.01f;

// The keys 1 to 7, above the letters or on the keypad, in the order of the sides.
std::optional<ViewSide> viewSideOfKey(int key) {
    const int digit = key >= FL_KP + '1' && key <= FL_KP + '7' ? key - FL_KP : key;
    if (digit < '1' || digit > '7') {
        return std::nullopt;
    }
    constexpr ViewSide kSides[] = {ViewSide::Front, ViewSide::Back, ViewSide::Left,
                                   ViewSide::Right, ViewSide::Top,  ViewSide::Bottom,
                                   ViewSide::Start};
    return kSides[digit - '1'];
}

// The side of the axis cross's square, and its distance from the corner, in window units.
constexpr int kAxisCrossSide = 64;
constexpr int kAxisCrossInset = 6;

// The keys that turn the model or bring back the start view, pressed without Ctrl, Alt or Meta:
// every other key (Ctrl+Q, F1, Alt+F …) goes on to the main window's menu and keys. The keys
// 1 to 7 look from a side.
bool isViewerKey(int key, int state) {
    if ((state & (FL_CTRL | FL_ALT | FL_META)) != 0) {
        return false;
    }
    switch (key) {
        case FL_Up:
        case FL_Down:
        case FL_Left:
        case FL_Right:
        case FL_Home:
        case 'w':
        case 'a':
        case 's':
        case 'd':
        case 'q':
        case 'e':
        case 'r':
            return true;
        default:
            return viewSideOfKey(key).has_value();
    }
}

}  // namespace

float lastMouseX = 400.0f;
float lastMouseY = 300.0f;

FLTKObjectViewer::FLTKObjectViewer(int x, int y, int w, int h)
    : Fl_Gl_Window(x, y, w, h),
      model(std::make_unique<Model>([this] { return makeContextCurrentForLoad(); },
                                    [this] { return makeContextCurrentForRelease(); })),
      lastTick(std::chrono::steady_clock::now()) {
    label("3dObject Viewer");
    model->meshesReplacedListener = [this] { resetView(); };
}

FLTKObjectViewer::~FLTKObjectViewer() {
    Fl::remove_timeout(tick, this);
    // Both go while this window's members are whole, the model asking for the context itself.
    model.reset();
    if ((shader || surroundings) && !makeContextCurrentForRelease()) {
        if (shader) {
            shader->forgetGL();
        }
        if (surroundings) {
            surroundings->forgetGL();
        }
    }
    shader.reset();
    surroundings.reset();
}

bool FLTKObjectViewer::makeContextCurrentForRelease() {
    // Without a context the GL objects went with it.
    if (!glInitialized || context() == nullptr) {
        return false;
    }
    make_current();
    return true;
}

bool FLTKObjectViewer::makeContextCurrentForLoad() {
    if (!shown()) {
        return false;
    }
    make_current();
    if (!glInitialized) {
        initGL();
    }
    // The model is framed for the shape the window has now.
    model->fitRadius =
        startViewFitRadius(static_cast<float>(w()) / static_cast<float>(h() > 0 ? h() : 1));
    return true;
}

void FLTKObjectViewer::resetView() {
    lookFrom(ViewSide::Start);
}

void FLTKObjectViewer::lookFrom(ViewSide side) {
    camera.lookFrom(side);
    rotation = glm::vec3(0.0f);
    targetRotation = glm::vec3(0.0f);
    redraw();
}

void FLTKObjectViewer::setUpAxis(UpAxis up) {
    model->upAxis = up;
    resetView();
}

void FLTKObjectViewer::clearModel() {
    model->cancelLoad();
    model->clear();
    model->directory.clear();
    redraw();
}

void FLTKObjectViewer::tick(void* data) {
    auto* viewer = static_cast<FLTKObjectViewer*>(data);
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - viewer->lastTick);
    viewer->lastTick = now;
    // Judged before the step: the step that brings the rotation within reach of its target still
    // has to be shown.
    const bool turning = viewer->turning();
    viewer->advance(static_cast<float>(elapsed.count()) / 1e9f);
    // An idle view is not drawn again: the software renderer would spend a core on it.
    if (turning || viewer->meshesChangedSinceDrawn()) {
        viewer->redraw();
    }
    // A still view needs no timer at all; the next key press starts it again.
    Fl::remove_timeout(tick, data);
    if (viewer->turning() && viewer->visible_r()) {
        Fl::repeat_timeout(kTickSeconds, tick, data);
    }
}

void FLTKObjectViewer::startTicking() {
    if (ticking() || !turning()) {
        return;
    }
    // The first step is one tick long, however long the view stood still.
    lastTick = std::chrono::steady_clock::now();
    Fl::add_timeout(kTickSeconds, tick, this);
}

bool FLTKObjectViewer::ticking() const {
    return Fl::has_timeout(tick, const_cast<FLTKObjectViewer*>(this)) != 0;
}

bool FLTKObjectViewer::held(int key) const {
    const auto found = keyDown.find(key);
    return found != keyDown.end() && found->second;
}

bool FLTKObjectViewer::turning() const {
    for (int key : {int(FL_Up), int('w'), int(FL_Down), int('s'), int(FL_Left), int('a'),
                    int(FL_Right), int('d'), int('q'), int('e')}) {
        if (held(key)) {
            return true;
        }
    }
    const glm::vec3 distance = glm::abs(targetRotation - rotation);
    return distance.x > kSettledDegrees || distance.y > kSettledDegrees ||
           distance.z > kSettledDegrees;
}

FLTKObjectViewer::DrawnMeshes FLTKObjectViewer::currentMeshes() const {
    const std::vector<Mesh>& meshes = model->meshes;
    return {meshes.data(), meshes.size(), meshes.empty() ? 0u : meshes.front().vao(),
            meshes.empty() ? 0u : meshes.back().vbo()};
}

bool FLTKObjectViewer::meshesChangedSinceDrawn() const {
    return !(currentMeshes() == drawnMeshes_);
}

void FLTKObjectViewer::advance(float dt) {
    const float step = dt * rotationSpeed;
    if (held(FL_Up) || held('w')) {
        targetRotation.x -= step;
    }
    if (held(FL_Down) || held('s')) {
        targetRotation.x += step;
    }
    if (held(FL_Left) || held('a')) {
        targetRotation.y -= step;
    }
    if (held(FL_Right) || held('d')) {
        targetRotation.y += step;
    }
    if (held('q')) {
        targetRotation.z -= step;
    }
    if (held('e')) {
        targetRotation.z += step;
    }
    const float alpha = 1.0f - std::exp(-rotationSmoothing * dt);
    rotation = targetRotation * alpha + rotation * (1.0f - alpha);
}

void FLTKObjectViewer::initGL() {
    if (gladLoaderLoadGL() == 0) {
        std::cerr << "Failed to initialize GLAD" << std::endl;
        std::exit(-1);
    }
    glEnable(GL_DEPTH_TEST);
    shader = loadModelShader("../share/meshkeep/shaders");
    surroundings = std::make_unique<Surroundings>("../share/meshkeep/shaders");
    glInitialized = true;
}

void FLTKObjectViewer::draw() {
    if (!glInitialized) {
        initGL();
    }
    if (!valid()) {
        glViewport(0, 0, pixel_w(), pixel_h());
        glEnable(GL_DEPTH_TEST);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    surroundings->drawBackdrop(plainBackground);

    const float aspectRatio = static_cast<float>(w()) / static_cast<float>(h() > 0 ? h() : 1);
    drawModel(*shader, model->meshes, camera, aspectRatio,
              rotationMatrix(rotation) * model->uprightMatrix());
    // A plate and axes only under something drawn.
    if (model->triangleCount > 0) {
        drawSurroundings(aspectRatio);
    }
    drawnMeshes_ = currentMeshes();
}

void FLTKObjectViewer::drawSurroundings(float aspectRatio) {
    // The plate turns with the model, so that it stays under it.
    const glm::mat4 sceneTurn = rotationMatrix(rotation);
    if (showPlateGrid) {
        surroundings->drawPlate(model->plateGrid(), projectionOf(camera, aspectRatio) *
                                                        camera.viewMatrix() * sceneTurn);
    }
    if (!showAxisCross) {
        return;
    }
    const float pixelsPerUnit =
        static_cast<float>(pixel_h()) / static_cast<float>(h() > 0 ? h() : 1);
    const int side = static_cast<int>(kAxisCrossSide * pixelsPerUnit);
    const int inset = static_cast<int>(kAxisCrossInset * pixelsPerUnit);
    surroundings->drawAxisCross(camera.viewMatrix() * sceneTurn * model->uprightMatrix(), inset,
                                inset, side, pixel_w(), pixel_h());
}

int FLTKObjectViewer::handle(int event) {
    switch (event) {
        case FL_PUSH:
            if (Fl::focus() != this) {
                take_focus();
            }
            lastMouseX = static_cast<float>(Fl::event_x());
            lastMouseY = static_cast<float>(Fl::event_y());
            dragPans_ = Fl::event_button() != FL_LEFT_MOUSE || (Fl::event_state() & FL_SHIFT) != 0;
            return 1;
        case FL_DRAG: {
            const float x = static_cast<float>(Fl::event_x());
            const float y = static_cast<float>(Fl::event_y());
            const float xOffset = x - lastMouseX;
            const float yOffset = lastMouseY - y;
            lastMouseX = x;
            lastMouseY = y;
            if (dragPans_) {
                camera.pan(xOffset, yOffset, static_cast<float>(h()));
            } else {
                camera.orbit(xOffset, yOffset);
            }
            redraw();
            return 1;
        }
        case FL_KEYDOWN:
            if (!isViewerKey(Fl::event_key(), Fl::event_state())) {
                return 0;
            }
            keyDown[Fl::event_key()] = true;
            if (Fl::event_key() == FL_Home || Fl::event_key() == 'r') {
                resetView();
            } else if (const std::optional<ViewSide> side = viewSideOfKey(Fl::event_key())) {
                lookFrom(*side);
            }
            startTicking();
            return 1;
        case FL_KEYUP:
            // Released whatever the modifiers now, so that no key stays held.
            if (keyDown.erase(Fl::event_key()) == 0) {
                return 0;
            }
            return 1;
        case FL_MOUSEWHEEL:
            camera.zoomStep(Fl::event_dy());
            redraw();
            return 1;
        case FL_UNFOCUS:
            // A key released over another widget would otherwise stay held.
            keyDown.clear();
            return 1;
        case FL_HIDE:
            keyDown.clear();
            Fl::remove_timeout(tick, this);
            return Fl_Gl_Window::handle(event);
        case FL_FOCUS:
        case FL_MOVE:
            return 1;
        default:
            return Fl_Gl_Window::handle(event);
    }
}
