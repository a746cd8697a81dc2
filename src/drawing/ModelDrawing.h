// The picture of a model as the viewer draws it: background, light, projection and shader
// uniforms, shared by the render window and the headless thumbnailer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "drawing/Camera.h"
#include "drawing/Mesh.h"
#include "drawing/Shader.h"

// The backdrop of the view: a soft grey, light at the top and darker at the bottom.
inline const glm::vec3 kBackdropTop(0.93f, 0.94f, 0.95f);
inline const glm::vec3 kBackdropBottom(0.56f, 0.58f, 0.62f);

// The backdrop's colour `fromTop` of the way down the view (0 at the top row, 1 at the bottom),
// or the plain colour where one is given instead.
glm::vec3 backdropColourAt(float fromTop, const std::optional<glm::vec3>& plainColour);

// A colour written "#rrggbb" (as [Graphics] background= gives it); none for anything else.
std::optional<glm::vec3> colourOfText(const std::string& text);

// The model matrix of rotations about x, then y, then z, in degrees.
glm::mat4 rotationMatrix(const glm::vec3& degrees);

// Which of the file's axes points up from the plate: Z as slicers and printers count it, or Y
// as many modelling programs do.
enum class UpAxis { Z, Y };

// The turn that stands a model up in the view, where +y is up and +z faces the front, given to
// drawModel as (the last part of) its model matrix by the viewer and the thumbnailer alike. For
// Z up the file's Z turns to the view's up and its -Y, the plate's front, to the front.
glm::mat4 uprightTurn(UpAxis up);

// Draws `meshes` as `eye` sees them through a picture `aspect` wide for 1 high, placed by
// `modelMatrix`, lit from the eye's light. The context is current, the target cleared and the
// depth test on.
void drawModel(const Shader& shader, const std::vector<Mesh>& meshes, const Camera& eye,
               float aspect, const glm::mat4& modelMatrix);

// The perspective projection of `eye` through a picture `aspect` wide for 1 high.
glm::mat4 projectionOf(const Camera& eye, float aspect);

// A shader program from the shipped shader files `name`.vs and `name`.fs: the shaders/ folder
// beside the executable, or `installedPlace` relative to it in an installed tree. The context
// is current.
std::unique_ptr<Shader> loadShipped(const std::string& name, const std::string& installedPlace);

// The viewer's shader program for models (model_loading).
std::unique_ptr<Shader> loadModelShader(const std::string& installedPlace);
