// The shader uniforms and draw calls of one picture of a model.
#include "drawing/ModelDrawing.h"

#include <glad/gl.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Platform.h"
#include "text/TextConversions.h"

namespace {

// Turns a camera, a model matrix and a list of meshes into uniforms and draw calls, with the
// colour and matrix helpers that go with them. drawModel takes its projection from projectionOf,
// so code that calls projectionOf with the same eye and aspect lands in the same clip space. The
// uniform names set here must match those in the GLSL files that loadShipped finds. The colour and
// matrix helpers are plain arithmetic and need no GL context; drawModel and the loaders do.
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
constexpr float kNear = 0.1f;
constexpr float kFar = 4000.0f;
const glm::vec3 kLightColor(1.0f, 1.0f, 1.0f);

}  // namespace

glm::vec3 backdropColourAt(float fromTop, const std::optional<glm::vec3>& plainColour) {
    if (plainColour) {
        return *plainColour;
    }
    // The clamp holds a place outside the view at the nearer end colour. At fromTop 0.25 the red
    // channel is 0.93 * 0.75 + 0.56 * 0.25 = 0.8375.
    const float t = glm::clamp(fromTop, 0.0f, 1.0f);
    return kBackdropTop * (1.0f - t) + kBackdropBottom * t;
}

std::optional<glm::vec3> colourOfText(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') {
        return std::nullopt;
    }
    glm::vec3 colour(0.0f);
    for (int channel = 0; channel < 3; ++channel) {
        // Channel 1 reads characters 3 and 4: "80" gives 8 * 16 + 0 = 128, stored as about 0.502.
        // One bad digit refuses the whole text, not just its channel.
        const int high = hexDigitValue(text[1 + 2 * channel]);
        const int low = hexDigitValue(text[2 + 2 * channel]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        colour[channel] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return colour;
}

glm::mat4 rotationMatrix(const glm::vec3& degrees) {
    glm::mat4 rotation(1.0f);
    // glm::rotate multiplies on the right, so the product is Rx * Ry * Rz: seen in fixed axes, a
    // vertex meets the z turn first and the x turn last. Reordering these lines changes the pose.
    rotation = glm::rotate(rotation, degrees.x * kDegreesToRadians, glm::vec3(1, 0, 0));
    rotation = glm::rotate(rotation, degrees.y * kDegreesToRadians, glm::vec3(0, 1, 0));
    rotation = glm::rotate(rotation, degrees.z * kDegreesToRadians, glm::vec3(0, 0, 1));
    return rotation;
}

glm::mat4 uprightTurn(UpAxis up) {
    if (up == UpAxis::Y) {
        return glm::mat4(1.0f);
    }
    // The turn maps (x, y, z) to (x, z, -y): the point (1, 2, 3) goes to (1, 3, -2).
    return glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1.0f, 0.0f, 0.0f));
}

glm::mat4 projectionOf(const Camera& eye, float aspect) {
    // The zoom serves as the vertical field of view in degrees. The RH_NO form looks down -z and
    // gives depths from -1 to 1, GL's default clip range.
    return glm::perspectiveRH_NO(eye.zoom * kDegreesToRadians, aspect, kNear, kFar);
}

void drawModel(const Shader& shader, const std::vector<Mesh>& meshes, const Camera& eye,
               float aspect, const glm::mat4& modelMatrix) {
    // The setters write to the program in use, so this has to come before them.
    shader.use();
    shader.setVec3("objectColor", kObjectColor);
    shader.setVec3("lightColor", kLightColor);
    shader.setVec3("lightDirection", eye.lightDirection());
    shader.setVec3("viewPos", eye.position);
    shader.setMat4("projection", projectionOf(eye, aspect));
    shader.setMat4("view", eye.viewMatrix());
    shader.setMat4("model", modelMatrix);
    for (const Mesh& mesh : meshes) {
        mesh.draw(shader);
    }
}

std::unique_ptr<Shader> loadShipped(const std::string& name, const std::string& installedPlace) {
    const std::string separator(1, static_cast<char>(platform::pathSeparator()));
    const std::string shaders = platform::programFilePath("shaders", installedPlace) + separator;
    const std::string vertexPath = shaders + name + ".vs";
    const std::string fragmentPath = shaders + name + ".fs";
    // The paths are locals; the constructor reads both files before it returns and keeps neither
    // pointer. A missing file still gives a Shader here, not null.
    return std::make_unique<Shader>(vertexPath.c_str(), fragmentPath.c_str());
}

std::unique_ptr<Shader> loadModelShader(const std::string& installedPlace) {
    return loadShipped("model_loading", installedPlace);
}
