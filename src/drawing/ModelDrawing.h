// The picture of a model as the viewer draws it: background, light, projection and shader
// uniforms, shared by the render window and the headless thumbnailer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "drawing/Camera.h"
#include "drawing/Mesh.h"
#include "drawing/Shader.h"

// What the viewer clears to before it draws a model.
inline const glm::vec3 kViewerBackground(0.5f, 0.5f, 1.0f);

// Where the light stands: at the viewer's start eye.
extern const glm::vec3 lightPosition;

// The model matrix of rotations about x, then y, then z, in degrees.
glm::mat4 rotationMatrix(const glm::vec3& degrees);

// The turn that stands a model up in the view, given to drawModel as (the last part of) its
// model matrix by the viewer and the thumbnailer alike. A model whose files count Z as up
// (3MF's build plate) stands on the plate: Z turns to the view's Y, and the plate an eighth turn
// about it, so that the view looks at its front-left corner as 3MF renders do. Others need none.
glm::mat4 uprightTurn(bool zUp);

// Draws `meshes` as `eye` sees them through a picture `aspect` wide for 1 high, placed by
// `modelMatrix`. The context is current, the target cleared and the depth test on.
void drawModel(const Shader& shader, const std::vector<Mesh>& meshes, const Camera& eye,
               float aspect, const glm::mat4& modelMatrix);

// The viewer's shader program from the shipped shader files: the shaders/ folder beside the
// executable, or `installedPlace` relative to it in an installed tree. The context is current.
std::unique_ptr<Shader> loadModelShader(const std::string& installedPlace);
