// Shader: the GLSL program the viewer draws with.
#pragma once

#include <string>

#include <glm/glm.hpp>

#include "drawing/GlObjects.h"

// One linked GL program built from a vertex and a fragment shader file, and its owner. Failures
// are reported on standard output; the object is usable (if drawing nothing) whatever went wrong.
class Shader {
public:
    Shader(const char* vertexPath, const char* fragmentPath);

    void use() const;
    void setVec3(const std::string& name, float x, float y, float z) const;
    void setVec3(const std::string& name, const glm::vec3& value) const;
    void setMat4(const std::string& name, const glm::mat4& value) const;
    void setInt(const std::string& name, int value) const;

    unsigned int id() const { return program_.name(); }
    // Lets go of the program unreleased: the context it lived in is gone.
    void forgetGL() { program_.forget(); }

private:
    static void checkErrors(unsigned int object, const std::string& type);

    GlProgram program_;
};
