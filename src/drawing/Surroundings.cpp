// The backdrop, the plate grid and the axis cross around a model.
#include "drawing/Surroundings.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <glm/gtc/matrix_transform.hpp>

namespace {

const glm::vec4 kGridLineColour(0.22f, 0.24f, 0.29f, 0.55f);
const glm::vec4 kPlateColour(0.30f, 0.33f, 0.40f, 0.12f);
// So many lines each way at most: a model kilometres wide gets the middle of its grid.
constexpr int kMostLinesEachSide = 150;
// The plate lies this share of the model's size below its lowest point: the bottom face, drawn
// first, hides the grid instead of fighting with it.
constexpr float kPlateGap = 1e-3f;

void* offsetPointer(std::size_t offset) {
    return reinterpret_cast<void*>(offset);
}

}  // namespace

float plateGridStep(const glm::vec3& trueSize) {
    const float longest = std::max({trueSize.x, trueSize.y, trueSize.z});
    if (longest < 20.0f) {
        return 1.0f;
    }
    return longest > 500.0f ? 100.0f : 10.0f;
}

PlateGrid plateGridOf(const glm::vec3& trueSize, UpAxis up, double scale) {
    PlateGrid grid;
    grid.step = plateGridStep(trueSize);
    if (up == UpAxis::Z) {
        grid.footprint = glm::vec2(trueSize.x, trueSize.y);
        grid.height = trueSize.z;
    } else {
        grid.footprint = glm::vec2(trueSize.x, trueSize.z);
        grid.height = trueSize.y;
    }
    grid.scale = static_cast<float>(scale);
    return grid;
}

glm::vec2 plateReach(const PlateGrid& grid) {
    // A step beyond the footprint, so that a small part has lines on either side, but not much
    // more than the part is wide: a part far smaller than its step gets the lines through it.
    const float widest = std::max(grid.footprint.x, grid.footprint.y);
    const float margin = std::max(0.3f * widest, std::min(grid.step, 0.6f * widest));
    return grid.footprint * 0.5f + glm::vec2(margin);
}

std::vector<ColouredVertex> plateGridLines(const PlateGrid& grid) {
    std::vector<ColouredVertex> lines;
    if (!(grid.step > 0.0f) || !std::isfinite(grid.scale)) {
        return lines;
    }
    const glm::vec2 reach = plateReach(grid);
    const float level = -grid.height * 0.5f * (1.0f + kPlateGap) * grid.scale;
    const auto placed = [&grid, level](float across, float depth) {
        return glm::vec3(across * grid.scale, level, depth * grid.scale);
    };
    const auto linesUpTo = [&grid](float halfExtent) {
        return std::min(static_cast<int>(std::floor(halfExtent / grid.step)), kMostLinesEachSide);
    };
    const int across = linesUpTo(reach.x);
    const int inDepth = linesUpTo(reach.y);
    for (int k = -across; k <= across; ++k) {
        const float x = static_cast<float>(k) * grid.step;
        lines.push_back({placed(x, -reach.y), kGridLineColour});
        lines.push_back({placed(x, reach.y), kGridLineColour});
    }
    for (int k = -inDepth; k <= inDepth; ++k) {
        const float z = static_cast<float>(k) * grid.step;
        lines.push_back({placed(-reach.x, z), kGridLineColour});
        lines.push_back({placed(reach.x, z), kGridLineColour});
    }
    return lines;
}

Surroundings::Surroundings(const std::string& installedShaders)
    : shader_(loadShipped("plate", installedShaders)),
      vertexArray_(GlVertexArray::create()),
      buffer_(GlBuffer::create()) {
    glBindVertexArray(vertexArray_.name());
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.name());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ColouredVertex),
                          offsetPointer(offsetof(ColouredVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ColouredVertex),
                          offsetPointer(offsetof(ColouredVertex, colour)));
    glBindVertexArray(0);
}

void Surroundings::forgetGL() {
    shader_->forgetGL();
    vertexArray_.forget();
    buffer_.forget();
}

void Surroundings::drawVertices(const std::vector<ColouredVertex>& vertices, unsigned int mode,
                                const glm::mat4& transform, const glm::vec2& fadeReach) {
    if (vertices.empty()) {
        return;
    }
    shader_->use();
    shader_->setMat4("transform", transform);
    glUniform2f(glGetUniformLocation(shader_->id(), "fadeReach"), fadeReach.x, fadeReach.y);
    glBindVertexArray(vertexArray_.name());
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.name());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(ColouredVertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
    glBindVertexArray(0);
}

void Surroundings::drawBackdrop(const std::optional<glm::vec3>& plainColour) {
    const glm::vec4 top(backdropColourAt(0.0f, plainColour), 1.0f);
    const glm::vec4 bottom(backdropColourAt(1.0f, plainColour), 1.0f);
    const std::vector<ColouredVertex> screen = {
        {{-1.0f, -1.0f, 0.0f}, bottom}, {{1.0f, -1.0f, 0.0f}, bottom}, {{1.0f, 1.0f, 0.0f}, top},
        {{-1.0f, -1.0f, 0.0f}, bottom}, {{1.0f, 1.0f, 0.0f}, top},     {{-1.0f, 1.0f, 0.0f}, top}};
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // The square's x and y are the screen's own: no transform.
    drawVertices(screen, GL_TRIANGLES, glm::mat4(1.0f), glm::vec2(0.0f));
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

void Surroundings::drawPlate(const PlateGrid& grid, const glm::mat4& transform) {
    const std::vector<ColouredVertex> lines = plateGridLines(grid);
    if (lines.empty()) {
        return;
    }
    const glm::vec2 reach = plateReach(grid) * grid.scale;
    const float level = lines.front().position.y;
    const std::vector<ColouredVertex> plate = {
        {{-reach.x, level, -reach.y}, kPlateColour}, {{reach.x, level, -reach.y}, kPlateColour},
        {{reach.x, level, reach.y}, kPlateColour},   {{-reach.x, level, -reach.y}, kPlateColour},
        {{reach.x, level, reach.y}, kPlateColour},   {{-reach.x, level, reach.y}, kPlateColour}};
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Seen through, never hiding: the model stays whole where the plate lies in front of it.
    glDepthMask(GL_FALSE);
    drawVertices(plate, GL_TRIANGLES, transform, reach);
    drawVertices(lines, GL_LINES, transform, reach);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Surroundings::drawAxisCross(const glm::mat4& turn, int x, int y, int side, int viewWidth,
                                 int viewHeight) {
    const glm::vec4 red(0.85f, 0.15f, 0.12f, 1.0f);
    const glm::vec4 green(0.1f, 0.65f, 0.15f, 1.0f);
    const glm::vec4 blue(0.15f, 0.3f, 0.9f, 1.0f);
    const glm::vec3 origin(0.0f);
    const std::vector<ColouredVertex> axes = {{origin, red},   {{0.8f, 0.0f, 0.0f}, red},
                                              {origin, green}, {{0.0f, 0.8f, 0.0f}, green},
                                              {origin, blue},  {{0.0f, 0.0f, 0.8f}, blue}};
    // Only the turn counts: the cross stands still in its corner however the view moves.
    const glm::mat4 rotation = glm::mat4(glm::mat3(turn));
    const glm::mat4 flat = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -2.0f, 2.0f);
    glViewport(x, y, side, side);
    glDisable(GL_DEPTH_TEST);
    GLfloat widths[2] = {1.0f, 1.0f};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, widths);
    glLineWidth(std::min(2.0f, widths[1]));
    drawVertices(axes, GL_LINES, flat * rotation, glm::vec2(0.0f));
    glLineWidth(1.0f);
    glEnable(GL_DEPTH_TEST);
    glViewport(0, 0, viewWidth, viewHeight);
}
