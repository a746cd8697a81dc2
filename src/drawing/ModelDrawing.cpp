// The shader uniforms and draw calls of one picture of a model.
#include "drawing/ModelDrawing.h"

#include <glad/gl.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Platform.h"

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
constexpr float kNear = 0.1f;
constexpr float kFar = 4000.0f;
const glm::vec3 kLightColor(1.0f, 1.0f, 1.0f);

}  // namespace

const glm::vec3 lightPosition(-5.0f, 25.0f, 45.0f);

glm::mat4 rotationMatrix(const glm::vec3& degrees) {
    glm::mat4 rotation(1.0f);
    rotation = glm::rotate(rotation, degrees.x * kDegreesToRadians, glm::vec3(1, 0, 0));
    rotation = glm::rotate(rotation, degrees.y * kDegreesToRadians, glm::vec3(0, 1, 0));
    rotation = glm::rotate(rotation, degrees.z * kDegreesToRadians, glm::vec3(0, 0, 1));
    return rotation;
}

glm::mat4 uprightTurn(bool zUp) {
    if (!zUp) {
        return glm::mat4(1.0f);
    }
    const glm::mat4 zToY =
        glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    return glm::rotate(zToY, glm::radians(45.0f), glm::vec3(0.0f, 0.0f, 1.0f));
}

void drawModel(const Shader& shader, const std::vector<Mesh>& meshes, const Camera& eye,
               float aspect, const glm::mat4& modelMatrix) {
    shader.use();
    shader.setVec3("objectColor", kObjectColor);
    shader.setVec3("lightColor", kLightColor);
    shader.setVec3("lightPos", lightPosition);
    shader.setVec3("viewPos", eye.position);
    shader.setMat4("projection",
                   glm::perspectiveRH_NO(eye.zoom * kDegreesToRadians, aspect, kNear, kFar));
    shader.setMat4("view", eye.viewMatrix());
    shader.setMat4("model", modelMatrix);
    for (const Mesh& mesh : meshes) {
        mesh.draw(shader);
    }
}

std::unique_ptr<Shader> loadModelShader(const std::string& installedPlace) {
    const std::string separator(1, static_cast<char>(platform::pathSeparator()));
    const std::string shaders = platform::programFilePath("shaders", installedPlace) + separator;
    const std::string vertexPath = shaders + "model_loading.vs";
    const std::string fragmentPath = shaders + "model_loading.fs";
    return std::make_unique<Shader>(vertexPath.c_str(), fragmentPath.c_str());
}
