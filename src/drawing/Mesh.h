// Vertex, Texture and Mesh: a mesh on the GPU side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "drawing/GlObjects.h"
#include "loader/LoaderReply.h"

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

// A texture as a mesh draws it. The GL texture it names is owned by the model's ModelTextures.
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

// One vertex array with its two buffers, drawn with one call, and their owner.
struct MeshPart {
    GlVertexArray vao;
    GlBuffer vbo;
    GlBuffer ebo;
    std::size_t indexCount = 0;
    std::size_t vertexCount = 0;
    VertexLayout layout = VertexLayout::Whole;
    // Each vertex's own colour, in a buffer beside the vertices; none where the file has none.
    GlBuffer colors;
};

// One drawable piece of a model on the GPU. It owns the vertex arrays and buffers of its parts,
// which go with it; the context that made them must then be current (see GlObject). The
// vertices themselves are not kept: the CPU side of a mesh is a MeshData, or a loader's reply.
class Mesh {
public:
    // Uploads at once: the viewer's context must be current. A mesh whose vertices or indices
    // take more than `bufferLimit` bytes is split by triangles over several parts, none of
    // whose buffers is larger.
    // `colors` holds each vertex's own colour, or is empty.
    Mesh(const std::vector<Vertex>& vertices, const std::vector<unsigned int>& indices,
         std::vector<Texture> textures, std::size_t bufferLimit = kVertexBufferLimit,
         const std::vector<VertexColor>& colors = {});
    // Uploads `mesh` placed by `frame` with its `triangles`, writing each vertex once, straight
    // into the driver's buffer. A mesh without texture coordinates gets PositionNormal vertices.
    // A mesh over `bufferLimit` is split as above.
    Mesh(const MeshView& mesh, const ModelFrame& frame, const std::vector<unsigned int>& triangles,
         std::vector<Texture> textures, std::size_t bufferLimit = kVertexBufferLimit);
    Mesh(Mesh&&) noexcept = default;
    Mesh& operator=(Mesh&&) noexcept = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh() = default;

    // What GL holds for the mesh, read back part after part as whole vertices (for checks; the
    // context must be current).
    std::vector<Vertex> uploadedVertices() const;
    std::vector<unsigned int> uploadedIndices() const;
    // Each vertex's own colour as GL holds it, part after part; empty for a mesh without.
    std::vector<VertexColor> uploadedColors() const;
    // Triangle indices over all parts.
    std::size_t indexCount() const;
    // The shader is already current.
    void draw(const Shader& shader) const;
    // The names of the first part's vertex array and buffers.
    unsigned int vao() const { return parts.front().vao.name(); }
    unsigned int vbo() const { return parts.front().vbo.name(); }
    unsigned int ebo() const { return parts.front().ebo.name(); }
    // Lets go of every part's names unreleased: the context they lived in is gone.
    void forgetGL();

    std::vector<Texture> textures;
    // The material's colour where no diffuse texture covers the mesh; kObjectColor without it.
    std::optional<glm::vec3> diffuseColor;
    // The file gave no normals: each face is lit as the plane it lies in, also where its corners
    // are shared with faces turned another way.
    bool faceNormals = false;
    // Its vertices have colours of their own, drawn where no diffuse texture covers the mesh.
    bool vertexColors = false;
    // Every part drawn, in order; never empty.
    std::vector<MeshPart> parts;
};
