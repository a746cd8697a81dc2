// Vertex, Texture and Mesh: a mesh on the GPU side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

class Shader;
struct ModelFrame;
struct MeshView;

// The colour of a mesh whose material gives none.
inline const glm::vec3 kObjectColor(1.0f, 0.5f, 0.31f);

// One vertex as the vertex buffer holds it.
struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec2 texCoords{0.0f};
    glm::vec3 tangent{0.0f};
    glm::vec3 bitangent{0.0f};
    std::int32_t boneIds[4] = {0, 0, 0, 0};
    float boneWeights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

static_assert(sizeof(Vertex) == 88, "the vertex buffer layout is 88 bytes a vertex");
static_assert(offsetof(Vertex, position) == 0);
static_assert(offsetof(Vertex, normal) == 12);
static_assert(offsetof(Vertex, texCoords) == 24);
static_assert(offsetof(Vertex, tangent) == 32);
static_assert(offsetof(Vertex, bitangent) == 44);
static_assert(offsetof(Vertex, boneIds) == 56);
static_assert(offsetof(Vertex, boneWeights) == 72);

// A vertex of a mesh without texture coordinates: all of it that the shaders read.
struct PositionNormal {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
};

static_assert(sizeof(PositionNormal) == 24, "a position and a normal are 24 bytes a vertex");

// What each vertex of a part's buffer holds: a whole Vertex, or its position and normal only.
enum class VertexLayout { Whole, PositionNormal };

struct Texture {
    unsigned int id = 0;
    // "texture_diffuse", "texture_specular", "texture_normal" or "texture_height".
    std::string type;
    // As the material names it.
    std::string path;
    // The file it was read from (directory + "/" + path): the key of the model's texture cache;
    // empty for an image the model file holds itself.
    std::string file;
};

// The most bytes one GL buffer of a mesh holds; drivers fail or crash on larger ones.
constexpr std::size_t kVertexBufferLimit = std::size_t(1) << 30;

// One vertex array with its two buffers, drawn with one call.
struct MeshPart {
    unsigned int vao = 0;
    unsigned int vbo = 0;
    unsigned int ebo = 0;
    std::size_t indexCount = 0;
    std::size_t vertexCount = 0;
    VertexLayout layout = VertexLayout::Whole;
};

// One drawable piece of a model. Copies share the GL objects; the Model that made them releases
// them, never a Mesh destructor.
class Mesh {
public:
    // Uploads at once: the viewer's context must be current. A mesh whose vertices or indices
    // take more than `bufferLimit` bytes is split by triangles over several parts, none of
    // whose buffers is larger.
    Mesh(std::vector<Vertex> vertices, std::vector<unsigned int> indices,
         std::vector<Texture> textures, std::size_t bufferLimit = kVertexBufferLimit);
    // Uploads `mesh` placed by `frame` with its `triangles`, writing each vertex once, straight
    // into the driver's buffer; nothing of it is kept but the GL objects. A mesh without texture
    // coordinates gets PositionNormal vertices. A mesh over `bufferLimit` is split as above.
    Mesh(const MeshView& mesh, const ModelFrame& frame, const std::vector<unsigned int>& triangles,
         std::vector<Texture> textures, std::size_t bufferLimit = kVertexBufferLimit);
    virtual ~Mesh() = default;

    void upload();
    // What GL holds for the mesh, read back part after part as whole vertices (for checks; the
    // context must be current).
    std::vector<Vertex> uploadedVertices() const;
    std::vector<unsigned int> uploadedIndices() const;
    // Triangle indices over all parts.
    std::size_t indexCount() const;
    // The shader is already current.
    void draw(const Shader& shader) const;
    // Deletes the vertex array and both buffers; for the owning Model only.
    void releaseGL() const;

    // Kept only by the constructor from vectors; the upload from a loader's reply keeps none.
    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
    std::vector<Texture> textures;
    // The material's colour where no diffuse texture covers the mesh; kObjectColor without it.
    std::optional<glm::vec3> diffuseColor;
    // Every part drawn, in order; `vao`, `vbo` and `ebo` are those of the first.
    std::vector<MeshPart> parts;
    unsigned int vao = 0;
    unsigned int vbo = 0;
    unsigned int ebo = 0;
    std::size_t bufferLimit = kVertexBufferLimit;
};
