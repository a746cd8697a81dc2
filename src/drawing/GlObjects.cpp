// Making and deleting GL objects: the only place their names are deleted.
#include "drawing/GlObjects.h"

#include <glad/gl.h>

// Makes and deletes GL objects by kind, so that the GlObject template can own each of them through
// the same two calls. The name made by one goes back to the other with the same kind, in the same
// context.
unsigned int createGlObject(GlObjectKind kind) {
    GLuint name = 0;
    switch (kind) {
        case GlObjectKind::Buffer:
            glGenBuffers(1, &name);
            break;
        case GlObjectKind::VertexArray:
            glGenVertexArrays(1, &name);
            break;
        case GlObjectKind::Texture:
            glGenTextures(1, &name);
            break;
        case GlObjectKind::Program:
            name = glCreateProgram();
            break;
        case GlObjectKind::Framebuffer:
            glGenFramebuffers(1, &name);
            break;
        case GlObjectKind::Renderbuffer:
            glGenRenderbuffers(1, &name);
            break;
        case GlObjectKind::Shader:
            // A shader is made for its stage, with glCreateShader.
            break;
    }
    // Still 0 for a shader or when GL made nothing, which GlObject takes as holding no object.
    return name;
}

void deleteGlObject(GlObjectKind kind, unsigned int name) {
    switch (kind) {
        case GlObjectKind::Buffer:
            glDeleteBuffers(1, &name);
            break;
        case GlObjectKind::VertexArray:
            glDeleteVertexArrays(1, &name);
            break;
        case GlObjectKind::Texture:
            glDeleteTextures(1, &name);
            break;
        case GlObjectKind::Shader:
            // GL keeps a shader that is attached to a program until it is detached, so its owner
            // may go once the program is linked.
            glDeleteShader(name);
            break;
        case GlObjectKind::Program:
            glDeleteProgram(name);
            break;
        case GlObjectKind::Framebuffer:
            glDeleteFramebuffers(1, &name);
            break;
        case GlObjectKind::Renderbuffer:
            glDeleteRenderbuffers(1, &name);
            break;
    }
}
