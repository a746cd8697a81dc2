// Uploading a mesh's vertices and indices to GL and drawing them.
#include "drawing/Mesh.h"

#include <glad/gl.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "drawing/MeshData.h"
#include "drawing/Shader.h"

namespace {

// The uniform that tells the fragment shader whether texture_diffuse1 holds an image.
const char* const kHasDiffuseTexture = "hasDiffuseTexture";
// The uniform that tells it whether the vertices' own colours are given.
const char* const kHasVertexColors = "hasVertexColors";
// The vertex attribute of those colours.
constexpr GLuint kColorAttribute = 7;

// Puts a mesh into GL buffers as one or more parts, reads it back and draws it. Both constructors
// first check whether the vertices and the indices each fit the buffer limit; if so they make one
// part, and otherwise the triangles are cut into several. Each part has its own vertex array,
// whose attributes follow the part's vertex layout, and its indices count from its own first
// vertex. Drawing binds the textures once and then goes through the parts. All of it needs the
// context that made the objects to be current.
void* offsetPointer(std::size_t offset) {
    return reinterpret_cast<void*>(offset);
}

// The upload, the attribute pointers and the read-back all take the vertex size from here, so they
// agree for each layout.
std::size_t strideOf(VertexLayout layout) {
    return layout == VertexLayout::PositionNormal ? sizeof(PositionNormal) : sizeof(Vertex);
}

// The vertices' own colours in a buffer of the part's, normalised to 0 to 1 for the shader. The
// part's vertex array is bound.
void uploadColors(MeshPart& part, const VertexColor* colors) {
    part.colors = GlBuffer::create();
    glBindBuffer(GL_ARRAY_BUFFER, part.colors.name());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(part.vertexCount * sizeof(VertexColor)),
                 colors, GL_STATIC_DRAW);
    glEnableVertexAttribArray(kColorAttribute);
    // Four bytes a vertex; GL_TRUE makes GL divide each by 255, so 51 reaches the shader as 0.2.
    glVertexAttribPointer(kColorAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(VertexColor),
                          offsetPointer(0));
    // The vertex array remembered the buffer when the pointer was set, so unbinding it here does
    // not disconnect the colours.
    glBindBuffer(GL_ARRAY_BUFFER, part.vbo.name());
}

// One part whose vertex buffer `writeVertexData` fills with vertices of `layout`: given the
// driver's own memory, or null when the driver cannot map it, when the vertices are to be given
// by glBufferData instead. `colors`, when given, holds each vertex's own colour.
MeshPart uploadPartWith(std::size_t vertexCount, VertexLayout layout,
                        const std::vector<unsigned int>& indices,
                        const std::function<const void*(void*)>& writeVertexData,
                        const VertexColor* colors) {
    MeshPart part;
    part.indexCount = indices.size();
    part.vertexCount = vertexCount;
    part.layout = layout;
    part.vao = GlVertexArray::create();
    part.vbo = GlBuffer::create();
    part.ebo = GlBuffer::create();

    // Bound before the element buffer and the attributes, because GL records both in the bound
    // vertex array.
    glBindVertexArray(part.vao.name());
    glBindBuffer(GL_ARRAY_BUFFER, part.vbo.name());
    const auto vertexBytes = static_cast<GLsizeiptr>(vertexCount * strideOf(layout));
    // Reserves the storage without data, so that the vertices can be written straight into it
    // rather than through a second copy.
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, nullptr, GL_STATIC_DRAW);
    // Mapping a range of length zero is a GL error, so an empty part is left unmapped.
    void* mapped = vertexBytes > 0
                       ? glMapBufferRange(GL_ARRAY_BUFFER, 0, vertexBytes,
                                          GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)
                       : nullptr;
    if (mapped != nullptr) {
        // The callback may run a second time, with null, when unmapping fails; it must give the
        // same vertices each time.
        writeVertexData(mapped);
        if (glUnmapBuffer(GL_ARRAY_BUFFER) == GL_FALSE) {
            // The driver lost the buffer's contents; they are written again.
            mapped = nullptr;
        }
    }
    if (mapped == nullptr && vertexBytes > 0) {
        glBufferData(GL_ARRAY_BUFFER, vertexBytes, writeVertexData(nullptr), GL_STATIC_DRAW);
    }
    // The element buffer belongs to the vertex array's state, so it has to stay bound until the
    // vertex array is released.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, part.ebo.name());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned int)), indices.data(),
                 GL_STATIC_DRAW);

    const auto stride = static_cast<GLsizei>(strideOf(layout));
    const auto floatAttribute = [stride](GLuint location, GLint components, std::size_t offset) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, stride,
                              offsetPointer(offset));
    };
    if (layout == VertexLayout::PositionNormal) {
        // The other attributes stay disabled: the shaders read GL's constant defaults for them.
        floatAttribute(0, 3, offsetof(PositionNormal, position));
        floatAttribute(1, 3, offsetof(PositionNormal, normal));
    } else {
        floatAttribute(0, 3, offsetof(Vertex, position));
        floatAttribute(1, 3, offsetof(Vertex, normal));
        floatAttribute(2, 2, offsetof(Vertex, texCoords));
        floatAttribute(3, 3, offsetof(Vertex, tangent));
        floatAttribute(4, 3, offsetof(Vertex, bitangent));
        glEnableVertexAttribArray(5);
        // The integer form hands the bone ids to the shader as ints; glVertexAttribPointer would
        // turn them into floats.
        glVertexAttribIPointer(5, 4, GL_INT, stride, offsetPointer(offsetof(Vertex, boneIds)));
        floatAttribute(6, 4, offsetof(Vertex, boneWeights));
    }
    if (colors != nullptr && vertexCount > 0) {
        uploadColors(part, colors);
    }
    // Released so that a later element buffer binding elsewhere does not replace this part's.
    glBindVertexArray(0);
    return part;
}

// Colours count only when there is one for each vertex; with any other number the part is uploaded
// without them.
MeshPart uploadPart(const std::vector<Vertex>& vertices, const std::vector<unsigned int>& indices,
                    const std::vector<VertexColor>& colors) {
    return uploadPartWith(
        vertices.size(), VertexLayout::Whole, indices,
        [&vertices](void* out) -> const void* {
            if (out != nullptr) {
                std::copy(vertices.begin(), vertices.end(), static_cast<Vertex*>(out));
            }
            return vertices.data();
        },
        colors.size() == vertices.size() ? colors.data() : nullptr);
}

// Cuts the triangles into runs whose own vertices and indices each fit in `bufferLimit` bytes;
// a vertex shared by two runs is copied into both.
std::vector<MeshPart> uploadSplit(const std::vector<Vertex>& vertices,
                                  const std::vector<unsigned int>& indices, std::size_t bufferLimit,
                                  const std::vector<VertexColor>& colors) {
    const bool colored = !colors.empty() && colors.size() == vertices.size();
    constexpr unsigned int kUnplaced = ~0u;
    // At least three, so that one triangle fits a part however small the limit is.
    const std::size_t maxVertices = std::max<std::size_t>(3, bufferLimit / sizeof(Vertex));
    // Rounded down to whole triangles: with 4-byte indices a limit of 100 bytes gives 25 indices,
    // cut to 24, or eight triangles.
    const std::size_t maxIndices =
        std::max<std::size_t>(3, bufferLimit / sizeof(unsigned int) / 3 * 3);
    // For each source vertex, its index in the part being filled, or kUnplaced while that part has
    // no copy of it.
    std::vector<unsigned int> placed(vertices.size(), kUnplaced);
    std::vector<Vertex> partVertices;
    std::vector<unsigned int> partIndices;
    // The source of each entry of partVertices, in the same order; flush needs it to pick the
    // colours and to clear placed.
    std::vector<unsigned int> partSources;
    std::vector<VertexColor> partColors;
    std::vector<MeshPart> parts;
    const auto flush = [&]() {
        partColors.clear();
        for (const unsigned int source : colored ? partSources : std::vector<unsigned int>()) {
            partColors.push_back(colors[source]);
        }
        parts.push_back(uploadPart(partVertices, partIndices, partColors));
        // Clears just the entries this part used, so a flush costs as much as the part and not as
        // the whole mesh.
        for (const unsigned int source : partSources) {
            placed[source] = kUnplaced;
        }
        partVertices.clear();
        partIndices.clear();
        partSources.clear();
    };
    // One or two indices left over at the end make no triangle and are dropped: seven indices give
    // two triangles.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        std::size_t newVertices = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const unsigned int source = indices[t + k];
            const bool repeated =
                (k > 0 && indices[t] == source) || (k > 1 && indices[t + 1] == source);
            // A corner repeated within the triangle takes one place: (5, 5, 8) with neither placed
            // counts as 2.
            newVertices += placed[source] == kUnplaced && !repeated ? 1 : 0;
        }
        // Tested before anything of the triangle is added, so no triangle is divided between
        // parts. After a flush all its corners are copied anew, and the limits of three leave room
        // for them.
        if (partVertices.size() + newVertices > maxVertices ||
            partIndices.size() + 3 > maxIndices) {
            flush();
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const unsigned int source = indices[t + k];
            if (placed[source] == kUnplaced) {
                // The size before the push is the index the vertex is about to get.
                placed[source] = static_cast<unsigned int>(partVertices.size());
                partVertices.push_back(vertices[source]);
                partSources.push_back(source);
            }
            partIndices.push_back(placed[source]);
        }
    }
    // A mesh without triangles still gets one part, an empty one.
    if (!partIndices.empty() || parts.empty()) {
        flush();
    }
    return parts;
}

// Writes the vertices into the driver's memory `out`, or, without it, into `unmappable`.
template <typename Written>
const void* writtenInto(const MeshView& mesh, const ModelFrame& frame,
                        const std::vector<unsigned int>& triangles, void* out,
                        std::vector<Written>& unmappable) {
    if (out != nullptr) {
        writeVertices(mesh, frame, triangles, static_cast<Written*>(out));
        return out;
    }
    // The returned pointer leads into the caller's vector, which therefore has to outlive the
    // glBufferData call that reads it.
    unmappable.resize(mesh.vertexCount);
    writeVertices(mesh, frame, triangles, unmappable.data());
    return unmappable.data();
}

}  // namespace

// The limit applies to the vertex buffer and the index buffer separately, not to their sum.
Mesh::Mesh(const std::vector<Vertex>& vertices, const std::vector<unsigned int>& indices,
           std::vector<Texture> meshTextures, std::size_t bufferLimit,
           const std::vector<VertexColor>& colors)
    : textures(std::move(meshTextures)),
      vertexColors(!vertices.empty() && colors.size() == vertices.size()) {
    const bool fits = vertices.size() * sizeof(Vertex) <= bufferLimit &&
                      indices.size() * sizeof(unsigned int) <= bufferLimit;
    if (fits) {
        parts.push_back(uploadPart(vertices, indices, colors));
    } else {
        parts = uploadSplit(vertices, indices, bufferLimit, colors);
    }
}

Mesh::Mesh(const MeshView& mesh, const ModelFrame& frame,
           const std::vector<unsigned int>& triangles, std::vector<Texture> meshTextures,
           std::size_t bufferLimit)
    : textures(std::move(meshTextures)),
      vertexColors(mesh.vertexCount > 0 && mesh.colors != nullptr) {
    // Without texture coordinates just positions and normals are uploaded, and the limit is judged
    // by that smaller vertex.
    const VertexLayout layout =
        mesh.texCoords == nullptr ? VertexLayout::PositionNormal : VertexLayout::Whole;
    const bool fits = mesh.vertexCount * strideOf(layout) <= bufferLimit &&
                      triangles.size() * sizeof(unsigned int) <= bufferLimit;
    if (fits) {
        // Declared outside the callback so that the vertices outlive its return. Each stays empty
        // unless mapping fails, and then the one for the chosen layout is filled.
        std::vector<PositionNormal> unmappableCompact;
        std::vector<Vertex> unmappableWhole;
        parts.push_back(uploadPartWith(
            mesh.vertexCount, layout, triangles,
            [&](void* out) -> const void* {
                return layout == VertexLayout::PositionNormal
                           ? writtenInto(mesh, frame, triangles, out, unmappableCompact)
                           : writtenInto(mesh, frame, triangles, out, unmappableWhole);
            },
            mesh.colors));
    } else {
        // Only past a gigabyte a buffer: the split needs the vertices at hand.
        std::vector<Vertex> all(mesh.vertexCount);
        // The split works on whole vertices, so a mesh judged by the compact size is uploaded here
        // in the whole layout.
        writeVertices(mesh, frame, triangles, all.data());
        const std::vector<VertexColor> colors =
            vertexColors ? std::vector<VertexColor>(mesh.colors, mesh.colors + mesh.vertexCount)
                         : std::vector<VertexColor>();
        parts = uploadSplit(all, triangles, bufferLimit, colors);
    }
}

// The parts follow one another in the result, so a vertex that a split copied into two parts
// appears twice.
std::vector<Vertex> Mesh::uploadedVertices() const {
    std::vector<Vertex> all;
    for (const MeshPart& part : parts) {
        const std::size_t first = all.size();
        all.resize(first + part.vertexCount);
        glBindBuffer(GL_ARRAY_BUFFER, part.vbo.name());
        const auto bytes = static_cast<GLsizeiptr>(part.vertexCount * strideOf(part.layout));
        if (part.layout == VertexLayout::Whole) {
            glGetBufferSubData(GL_ARRAY_BUFFER, 0, bytes, all.data() + first);
            continue;
        }
        // Compact vertices are packed closer than Vertex and cannot be read into it directly. The
        // fields they lack keep the values a new Vertex has.
        std::vector<PositionNormal> compact(part.vertexCount);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, bytes, compact.data());
        for (std::size_t i = 0; i < compact.size(); ++i) {
            all[first + i].position = compact[i].position;
            all[first + i].normal = compact[i].normal;
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return all;
}

// The indices come back as uploaded, counted from each part's own first vertex. To use them on
// uploadedVertices, add the vertex counts of the parts before.
std::vector<unsigned int> Mesh::uploadedIndices() const {
    std::vector<unsigned int> all;
    for (const MeshPart& part : parts) {
        const std::size_t first = all.size();
        all.resize(first + part.indexCount);
        // The element buffer is read through the array binding, leaving vertex arrays alone.
        glBindBuffer(GL_ARRAY_BUFFER, part.ebo.name());
        glGetBufferSubData(GL_ARRAY_BUFFER, 0,
                           static_cast<GLsizeiptr>(part.indexCount * sizeof(unsigned int)),
                           all.data() + first);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return all;
}

// Empty for a mesh without colours; otherwise in the same order as uploadedVertices.
std::vector<VertexColor> Mesh::uploadedColors() const {
    std::vector<VertexColor> all;
    for (const MeshPart& part : parts) {
        if (part.colors.name() == 0) {
            continue;
        }
        const std::size_t first = all.size();
        all.resize(first + part.vertexCount);
        glBindBuffer(GL_ARRAY_BUFFER, part.colors.name());
        glGetBufferSubData(GL_ARRAY_BUFFER, 0,
                           static_cast<GLsizeiptr>(part.vertexCount * sizeof(VertexColor)),
                           all.data() + first);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return all;
}

std::size_t Mesh::indexCount() const {
    std::size_t count = 0;
    for (const MeshPart& part : parts) {
        count += part.indexCount;
    }
    return count;
}

// The shader's program must be in use, since glDrawElements draws with whichever program is
// current.
void Mesh::draw(const Shader& shader) const {
    unsigned int diffuseNumber = 1;
    unsigned int specularNumber = 1;
    unsigned int normalNumber = 1;
    unsigned int heightNumber = 1;
    bool diffuseImage = false;
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const Texture& texture = textures[i];
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        // Numbers run from 1 within each type, while units follow the list: two diffuse textures
        // and a normal one become texture_diffuse1, texture_diffuse2 and texture_normal1 on units
        // 0, 1 and 2. Another type keeps its bare name.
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
        // A sampler uniform takes the number of the texture unit, not the texture's GL name.
        shader.setInt(name, static_cast<int>(i));
        glBindTexture(GL_TEXTURE_2D, texture.id);
        if (name == "texture_diffuse1") {
            // A texture whose image failed to load samples as black; such a mesh keeps its colour.
            GLint width = 0;
            // Asks about the texture bound just above, so it has to follow the bind.
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
            diffuseImage = width > 0;
        }
    }
    // Uniforms keep their values in the program, so these are set at each draw, also when off;
    // otherwise the mesh drawn before would decide them.
    shader.setInt(kHasDiffuseTexture, diffuseImage ? 1 : 0);
    shader.setInt(kHasVertexColors, vertexColors ? 1 : 0);
    shader.setVec3("objectColor", diffuseColor.value_or(kObjectColor));
    shader.setInt("faceNormals", faceNormals ? 1 : 0);

    for (const MeshPart& part : parts) {
        glBindVertexArray(part.vao.name());
        // With an element buffer bound the last argument is a byte offset into it, here its start.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(part.indexCount), GL_UNSIGNED_INT,
                       offsetPointer(0));
    }
    glBindVertexArray(0);
    // The loop left the last texture's unit active; going back to unit 0 keeps a later bind from
    // landing there.
    glActiveTexture(GL_TEXTURE0);
}

// For a context that is gone: without this, the parts' destructors would delete these names in
// whichever context is current, where they may belong to other objects. The parts keep their
// counts but can no longer be drawn or read back.
void Mesh::forgetGL() {
    for (MeshPart& part : parts) {
        part.vao.forget();
        part.vbo.forget();
        part.ebo.forget();
        part.colors.forget();
    }
}
