// Uploading a mesh's vertices and indices to GL and drawing them.
#include "viewer/Mesh.h"

#include <glad/gl.h>

#include <utility>

#include "viewer/Shader.h"

namespace {

// The uniform that tells the fragment shader whether texture_diffuse1 holds an image.
const char* const kHasDiffuseTexture = "hasDiffuseTexture";

void* offsetPointer(std::size_t offset) {
    return reinterpret_cast<void*>(offset);
}

}  // namespace

// Uploads at once, so the GL context that will draw the mesh must be current here. The vectors are
// kept because draw reads the index count and the textures.
Mesh::Mesh(std::vector<Vertex> meshVertices, std::vector<unsigned int> meshIndices,
           std::vector<Texture> meshTextures)
    : vertices(std::move(meshVertices)),
      indices(std::move(meshIndices)),
      textures(std::move(meshTextures)) {
    upload();
}

void Mesh::upload() {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);

    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                 vertices.data(), GL_STATIC_DRAW);
    // The vertex array records this binding, which is why draw binds only vao. Unbinding the index
    // buffer before the vertex array is released would leave draw without indices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned int)), indices.data(),
                 GL_STATIC_DRAW);

    const GLsizei stride = sizeof(Vertex);
    const auto floatAttribute = [stride](GLuint location, GLint components, std::size_t offset) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, stride,
                              offsetPointer(offset));
    };
    // The location numbers are a contract with the vertex shader's inputs; a change on one side
    // needs the same change on the other.
    floatAttribute(0, 3, offsetof(Vertex, position));
    floatAttribute(1, 3, offsetof(Vertex, normal));
    floatAttribute(2, 2, offsetof(Vertex, texCoords));
    floatAttribute(3, 3, offsetof(Vertex, tangent));
    floatAttribute(4, 3, offsetof(Vertex, bitangent));
    glEnableVertexAttribArray(5);
    glVertexAttribIPointer(5, 4, GL_INT, stride, offsetPointer(offsetof(Vertex, boneIds)));
    floatAttribute(6, 4, offsetof(Vertex, boneWeights));

    glBindVertexArray(0);
}

// Gives each texture the unit of its place in the list and a sampler name numbered from 1 within
// its kind. Two diffuse textures and a specular one become texture_diffuse1, texture_diffuse2 and
// texture_specular1 on units 0, 1 and 2. A type outside the four keeps its name without a number.
void Mesh::draw(const Shader& shader) const {
    unsigned int diffuseNumber = 1;
    unsigned int specularNumber = 1;
    unsigned int normalNumber = 1;
    unsigned int heightNumber = 1;
    bool diffuseImage = false;
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const Texture& texture = textures[i];
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        std::string name = texture.type;
        if (texture.type == "texture_diffuse") {
            name += std::to_string(diffuseNumber++);
        } else if (texture.type == "texture_specular") {
            name += std::to_string(specularNumber++);
        } else if (texture.type == "texture_normal") {
            name += std::to_string(normalNumber++);
        } else if (texture.type == "texture_height") {
            name += std::to_string(heightNumber++);
        }
        shader.setInt(name, static_cast<int>(i));
        glBindTexture(GL_TEXTURE_2D, texture.id);
        if (name == "texture_diffuse1") {
            // A texture whose image failed to load samples as black; such a mesh keeps its colour.
            GLint width = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
            diffuseImage = width > 0;
        }
    }
    // Set on every draw, textures or not: a uniform keeps its value, so a mesh without an image
    // would otherwise inherit the answer of the mesh drawn before.
    shader.setInt(kHasDiffuseTexture, diffuseImage ? 1 : 0);

    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT,
                   offsetPointer(0));
    glBindVertexArray(0);
    // Leaves unit 0 active, so that later texture calls do not land on the last unit used here.
    glActiveTexture(GL_TEXTURE0);
}

// Needs the owning context current. The members keep the deleted names, so the mesh must not be
// drawn afterwards.
void Mesh::releaseGL() const {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
}
