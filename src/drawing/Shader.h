// Shader: the GLSL program the viewer draws with.
#pragma once

#include <string>

#include <glm/glm.hpp>

// One linked GL program built from a vertex and a fragment shader file. Failures are reported on
// standard output; the object is usable (if drawing nothing) whatever went wrong.
class Shader {
public:
    Shader(const char* vertexPath, const char* fragmentPath);
    virtual ~Shader() = default;

    void use() const;
    void setVec3(const std::string& name, float x, float y, float z) const;
    void setVec3(const std::string& name, const glm::vec3& value) const;
    void setMat4(const std::string& name, const glm::mat4& value) const;
    void setInt(const std::string& name, int value) const;

    unsigned int id = 0;

private:
    static void checkErrors(unsigned int object, const std::string& type);
};
