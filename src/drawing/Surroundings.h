// What the viewer draws around a model: the backdrop, the plate grid it stands on and the axis
// cross in the corner.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "drawing/GlObjects.h"
#include "drawing/ModelDrawing.h"
#include "drawing/Shader.h"

// The plate under a model, measured in the file's millimetres.
struct PlateGrid {
    // The spacing of its lines.
    float step = 10.0f;
    // The model's footprint across (the view's x) and in depth (the view's z), and its height.
    glm::vec2 footprint{0.0f};
    float height = 0.0f;
    // From millimetres to the units the model is drawn in.
    float scale = 1.0f;
};

// The grid's spacing for a model of this size: 1 mm for parts under 20 mm, 100 mm for parts over
// 500 mm, 10 mm otherwise, by the longest side.
float plateGridStep(const glm::vec3& trueSize);

// The plate under a model of `trueSize` in the file's units, standing with `up` up, drawn
// `scale` times its size.
PlateGrid plateGridOf(const glm::vec3& trueSize, UpAxis up, double scale);

// Half the plate's extent across and in depth, in millimetres: a little beyond the footprint (a
// step, or three tenths of its width where that is more, but at most six tenths of its width
// beyond a part narrower than its step).
glm::vec2 plateReach(const PlateGrid& grid);

// A vertex of the surroundings: a place and a colour with its opacity.
struct ColouredVertex {
    glm::vec3 position{0.0f};
    glm::vec4 colour{0.0f};
};

// The grid's lines, two vertices each, in the units the model is drawn in, centred under the
// model standing upright about the origin: y is up, the plate just under the model's lowest
// point. Lines run every step through the footprint's centre, out to the plate's reach; at most
// a few hundred each way, the nearest to the centre.
std::vector<ColouredVertex> plateGridLines(const PlateGrid& grid);

// The drawing of the surroundings, and the owner of the GL objects it needs. Made and used with
// the viewer's context current.
class Surroundings {
public:
    explicit Surroundings(const std::string& installedShaders);
    Surroundings(const Surroundings&) = delete;
    Surroundings& operator=(const Surroundings&) = delete;

    // Fills the view, without depth, with the backdrop or the plain colour given instead.
    void drawBackdrop(const std::optional<glm::vec3>& plainColour);
    // The grid `grid` as seen through `transform` (projection, view and the model's turn; the
    // model drawn already, so that it hides what lies behind it).
    void drawPlate(const PlateGrid& grid, const glm::mat4& transform);
    // X red, Y green and Z blue of the file, turned by `turn` (the view's rotation and the
    // model's), in a square of `side` pixels at (x, y) from the bottom left of a view `viewWidth`
    // by `viewHeight` pixels.
    void drawAxisCross(const glm::mat4& turn, int x, int y, int side, int viewWidth,
                       int viewHeight);
    // Lets go of the GL objects unreleased: the context they lived in is gone.
    void forgetGL();
    // The one buffer the surroundings' vertices go through.
    unsigned int bufferName() const { return buffer_.name(); }

private:
    void drawVertices(const std::vector<ColouredVertex>& vertices, unsigned int mode,
                      const glm::mat4& transform, const glm::vec2& fadeReach);

    std::unique_ptr<Shader> shader_;
    GlVertexArray vertexArray_;
    GlBuffer buffer_;
};
