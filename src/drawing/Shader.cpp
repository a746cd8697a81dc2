// Compiling and linking the shader program and setting its uniforms.
#include "drawing/Shader.h"

#include <glad/gl.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include <glm/gtc/type_ptr.hpp>

namespace {

// Reads two GLSL sources, builds one program from them and sets its uniforms by name. The
// constructor reads, compiles, attaches and links in that order; a file that cannot be read or a
// stage that fails to build is printed, and the next step runs all the same. The setters look the
// location up on each call but write to whichever program is current, so use() on the same object
// must come first.
constexpr GLsizei kInfoLogSize = 1024;

}  // namespace

Shader::Shader(const char* vertexPath, const char* fragmentPath) {
    std::string vertexCode;
    std::string fragmentCode;
    std::ifstream vertexFile;
    std::ifstream fragmentFile;
    // With these flags a failed open or read throws into the catch below; without them a missing
    // file would pass unreported as empty source.
    vertexFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    fragmentFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    try {
        vertexFile.open(vertexPath);
        fragmentFile.open(fragmentPath);
        std::stringstream vertexStream;
        std::stringstream fragmentStream;
        vertexStream << vertexFile.rdbuf();
        fragmentStream << fragmentFile.rdbuf();
        vertexFile.close();
        fragmentFile.close();
        // Both strings are filled only after both files have been read and closed, so a failure in
        // either leaves both sources empty.
        vertexCode = vertexStream.str();
        fragmentCode = fragmentStream.str();
    } catch (const std::ios_base::failure& failure) {
        std::cout << "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: " << failure.what() << std::endl;
    }

    const auto compile = [](GLenum kind, const std::string& code, const std::string& type) {
        GlShader shader(glCreateShader(kind));
        const char* source = code.c_str();
        // The null length makes GL read up to the terminating zero. GL copies the text, so `code`
        // need not outlive the call.
        glShaderSource(shader.name(), 1, &source, nullptr);
        glCompileShader(shader.name());
        checkErrors(shader.name(), type);
        return shader;
    };
    // The shaders go once linked: the program keeps what it needs of them.
    const GlShader vertex = compile(GL_VERTEX_SHADER, vertexCode, "VERTEX");
    const GlShader fragment = compile(GL_FRAGMENT_SHADER, fragmentCode, "FRAGMENT");
    program_ = GlProgram::create();
    glAttachShader(program_.name(), vertex.name());
    glAttachShader(program_.name(), fragment.name());
    glLinkProgram(program_.name());
    checkErrors(program_.name(), "PROGRAM");
}

void Shader::use() const {
    glUseProgram(id());
}

void Shader::setVec3(const std::string& name, float x, float y, float z) const {
    // A name the linked program does not use has location -1, which glUniform ignores: a misspelt
    // or optimised-out uniform sets nothing and raises no error. The other setters behave alike.
    glUniform3f(glGetUniformLocation(id(), name.c_str()), x, y, z);
}

void Shader::setVec3(const std::string& name, const glm::vec3& value) const {
    glUniform3fv(glGetUniformLocation(id(), name.c_str()), 1, glm::value_ptr(value));
}

void Shader::setMat4(const std::string& name, const glm::mat4& value) const {
    // glm stores matrices column by column, as GL reads them, hence no transpose.
    glUniformMatrix4fv(glGetUniformLocation(id(), name.c_str()), 1, GL_FALSE,
                       glm::value_ptr(value));
}

void Shader::setInt(const std::string& name, int value) const {
    glUniform1i(glGetUniformLocation(id(), name.c_str()), value);
}

void Shader::checkErrors(unsigned int object, const std::string& type) {
    GLint success = 0;
    GLchar infoLog[kInfoLogSize] = {};
    // The text picks the query as well as the label: only "PROGRAM" asks for the link status, and
    // other texts are taken as shaders. It must fit the kind of `object`, since GL has separate
    // queries for the two.
    const bool program = type == "PROGRAM";
    if (program) {
        glGetProgramiv(object, GL_LINK_STATUS, &success);
    } else {
        glGetShaderiv(object, GL_COMPILE_STATUS, &success);
    }
    if (success != 0) {
        return;
    }
    if (program) {
        // GL cuts a longer log to 1023 characters and a terminating zero, so printing it stays
        // inside the array.
        glGetProgramInfoLog(object, kInfoLogSize, nullptr, infoLog);
        std::cout << "ERROR::PROGRAM_LINKING_ERROR of type: " << type << "\n"
                  << infoLog << "\n -- --------------------------------------------------- -- "
                  << std::endl;
    } else {
        glGetShaderInfoLog(object, kInfoLogSize, nullptr, infoLog);
        std::cout << "ERROR::SHADER_COMPILATION_ERROR of type: " << type << "\n"
                  << infoLog << "\n -- --------------------------------------------------- -- "
                  << std::endl;
    }
}
