// Mesh data built from a loader reply: framed for the view, its faces checked, its normals where
// missing.
#include "drawing/MeshData.h"

#include "text/StoredLocation.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace {

bool isFinite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The switch lists each TextureKind and has no default; a number outside them falls through to the
// diffuse name at the end.
const char* textureTypeName(std::size_t kind) {
    switch (static_cast<TextureKind>(kind)) {
        case TextureKind::Diffuse:
            return "texture_diffuse";
        case TextureKind::Specular:
            return "texture_specular";
        // The file's height maps serve as normal maps, its ambient maps as height maps.
        case TextureKind::Height:
            return "texture_normal";
        case TextureKind::Ambient:
            return "texture_height";
    }
    return "texture_diffuse";
}

}  // namespace

// The identity turn makes the other overload skip the rotation and use the positions as they are.
ModelFrame modelFrameOf(const std::vector<MeshView>& meshes, float fitRadius) {
    return modelFrameOf(meshes, fitRadius, glm::mat4(1.0f));
}

// One pass over the meshes gathers a single box, so they keep their places relative to each other.
// A box from (0,0,0) to (2,4,4) has centre (1,2,2) and diagonal 6, so radius 3; a `fitRadius` of
// 1.5 then gives scale 0.5.
ModelFrame modelFrameOf(const std::vector<MeshView>& meshes, float fitRadius,
                        const glm::mat4& turn) {
    // Only the upper 3x3 is taken, so a translation in `turn` has no effect. It must be a pure
    // rotation, because the transpose below serves as its inverse.
    const glm::mat3 rotation(turn);
    const bool turned = rotation != glm::mat3(1.0f);
    // The box starts inside out, so the first finite position sets both corners; `anyFinite` tells
    // whether that ever happened.
    glm::dvec3 minimum(std::numeric_limits<double>::infinity());
    glm::dvec3 maximum(-std::numeric_limits<double>::infinity());
    bool anyFinite = false;
    for (const MeshView& mesh : meshes) {
        for (std::size_t i = 0; i < mesh.vertexCount; ++i) {
            const glm::vec3 position = turned ? rotation * mesh.positions[i] : mesh.positions[i];
            // A NaN or infinite corner would make every placed position NaN.
            if (isFinite(position)) {
                minimum = glm::min(minimum, glm::dvec3(position));
                maximum = glm::max(maximum, glm::dvec3(position));
                anyFinite = true;
            }
        }
    }
    ModelFrame frame;
    if (!anyFinite) {
        return frame;
    }
    // In doubles: the extent of float coordinates near the float limit still fits.
    frame.centre = (minimum + maximum) * 0.5;
    // The box was measured on turned positions, but placed() subtracts the centre from unturned
    // ones. With a quarter turn about z, a centre of (0,5,0) goes back to (5,0,0).
    if (turned) {
        // A rotation's inverse is its transpose.
        frame.centre = glm::transpose(glm::dmat3(rotation)) * frame.centre;
    }
    frame.trueSize = glm::vec3(maximum - minimum);
    const double radius = glm::length(maximum - minimum) * 0.5;
    // A single point has radius 0 and would divide by zero; the scale then stays 1, as it does for
    // a `fitRadius` that is not positive.
    if (radius > 0.0 && std::isfinite(radius) && fitRadius > 0.0f) {
        frame.scale = static_cast<double>(fitRadius) / radius;
    }
    return frame;
}

ModelFrame modelFrameOf(const std::vector<SceneMesh>& meshes, float fitRadius) {
    std::vector<MeshView> views;
    views.reserve(meshes.size());
    for (const SceneMesh& mesh : meshes) {
        views.push_back(viewOf(mesh));
    }
    return modelFrameOf(views, fitRadius);
}

// `faceIndices` is one flat run that `faceSizes` cuts into faces. Every index returned is below
// `vertexCount` and names a finite position, which computeMissingNormals relies on, as it checks
// neither.
std::vector<unsigned int> triangleIndicesOf(const MeshView& mesh) {
    // The range test comes first, so a broken index never reads past the positions.
    const auto usable = [&mesh](std::uint32_t index) {
        return index < mesh.vertexCount && isFinite(mesh.positions[index]);
    };
    std::vector<unsigned int> indices;
    // Exact for a mesh of triangles only; a quad turns 4 indices into 6, so the vector may still
    // grow.
    indices.reserve(mesh.indexCount);
    std::size_t next = 0;
    for (std::size_t f = 0; f < mesh.faceCount; ++f) {
        const std::uint32_t size = mesh.faceSizes[f];
        const std::size_t first = next;
        // Advanced before any test, so that a skipped face still uses up its indices and the next
        // one starts in the right place.
        next += size;
        // The sizes claim more indices than there are. No later face can fit either, so the
        // triangles found so far are the result.
        if (next > mesh.indexCount) {
            break;
        }
        // Points and lines are not triangles; broken indices drop their whole face.
        if (size < 3) {
            continue;
        }
        bool valid = true;
        for (std::size_t k = first; k < next && valid; ++k) {
            valid = usable(mesh.faceIndices[k]);
        }
        if (!valid) {
            continue;
        }
        // A fan around the first corner: the face 4,5,6,7 gives 4,5,6 and 4,6,7. This fits convex
        // faces.
        for (std::size_t k = first + 1; k + 1 < next; ++k) {
            indices.push_back(mesh.faceIndices[first]);
            indices.push_back(mesh.faceIndices[k]);
            indices.push_back(mesh.faceIndices[k + 1]);
        }
    }
    return indices;
}

namespace {

// The centre is subtracted in doubles before narrowing, which keeps detail in models far from the
// origin. A position that is not finite passes through unchanged; no triangle refers to it.
glm::vec3 placed(const glm::vec3& position, const ModelFrame& frame) {
    return isFinite(position) ? glm::vec3((glm::dvec3(position) - frame.centre) * frame.scale)
                              : position;
}

// Where the file has no normals, each triangle's own normal goes to its corners.
template <typename Written>
void computeMissingNormals(const MeshView& mesh, const ModelFrame& frame,
                           const std::vector<unsigned int>& triangles, Written* out) {
    if (mesh.normals != nullptr) {
        return;
    }
    std::cout << "Mesh has no normals. Recalculating normals..." << std::endl;
    // Written as `t + 2 < size` because subtracting from the size of an empty list would wrap
    // around.
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        // The corners are placed again from the mesh rather than taken from `out`, which must not
        // be read.
        const glm::vec3 a = placed(mesh.positions[triangles[t]], frame);
        const glm::vec3 b = placed(mesh.positions[triangles[t + 1]], frame);
        const glm::vec3 c = placed(mesh.positions[triangles[t + 2]], frame);
        const glm::vec3 cross = glm::cross(b - a, c - a);
        const float length = glm::length(cross);
        // A face of zero area has no direction.
        const glm::vec3 normal =
            length > 0.0f && std::isfinite(length) ? cross / length : glm::vec3(0.0f);
        // Nothing is averaged: a corner shared by several triangles keeps the normal of the last
        // one, and a vertex in no triangle keeps zero.
        out[triangles[t]].normal = normal;
        out[triangles[t + 1]].normal = normal;
        out[triangles[t + 2]].normal = normal;
    }
}

}  // namespace

void writeVertices(const MeshView& mesh, const ModelFrame& frame,
                   const std::vector<unsigned int>& triangles, Vertex* out) {
    // Tangents and bitangents follow the directions of the texture coordinates, so without those
    // they are left zero.
    const bool hasTangents = mesh.texCoords != nullptr && mesh.tangents != nullptr;
    const bool hasBitangents = mesh.texCoords != nullptr && mesh.bitangents != nullptr;
    for (std::size_t i = 0; i < mesh.vertexCount; ++i) {
        // Whole vertices: `out` may be fresh memory of the driver's, never read here.
        Vertex vertex;
        vertex.position = placed(mesh.positions[i], frame);
        if (mesh.normals != nullptr) {
            vertex.normal = mesh.normals[i];
        }
        if (mesh.texCoords != nullptr) {
            vertex.texCoords = mesh.texCoords[i];
        }
        if (hasTangents) {
            vertex.tangent = mesh.tangents[i];
        }
        if (hasBitangents) {
            vertex.bitangent = mesh.bitangents[i];
        }
        out[i] = vertex;
    }
    // Must follow the loop, whose whole-vertex writes would put the normals back to zero.
    computeMissingNormals(mesh, frame, triangles, out);
}

void writeVertices(const MeshView& mesh, const ModelFrame& frame,
                   const std::vector<unsigned int>& triangles, PositionNormal* out) {
    for (std::size_t i = 0; i < mesh.vertexCount; ++i) {
        PositionNormal vertex;
        vertex.position = placed(mesh.positions[i], frame);
        if (mesh.normals != nullptr) {
            vertex.normal = mesh.normals[i];
        }
        out[i] = vertex;
    }
    computeMissingNormals(mesh, frame, triangles, out);
}

std::vector<TextureReference> textureReferencesOf(const SceneMesh& material) {
    std::vector<TextureReference> textures;
    for (std::size_t kind = 0; kind < kTextureKinds; ++kind) {
        for (const std::string& path : material.texturePaths[kind]) {
            textures.push_back(TextureReference{textureTypeName(kind), path});
        }
    }
    return textures;
}

// The indices come first because missing normals are computed over them.
MeshData buildMeshData(const MeshView& mesh, const ModelFrame& frame) {
    MeshData data;
    data.indices = triangleIndicesOf(mesh);
    // Sized, not just reserved: writeVertices stores through the bare pointer.
    data.vertices.resize(mesh.vertexCount);
    writeVertices(mesh, frame, data.indices, data.vertices.data());
    if (mesh.colors != nullptr) {
        data.colors.assign(mesh.colors, mesh.colors + mesh.vertexCount);
    }
    data.textures = textureReferencesOf(mesh.material);
    data.diffuseColor = mesh.material.diffuseColor;
    data.diffuseImage = mesh.material.diffuseImage;
    data.faceNormals = mesh.normals == nullptr;
    return data;
}

MeshData buildMeshData(const SceneMesh& mesh, const ModelFrame& frame) {
    return buildMeshData(viewOf(mesh), frame);
}

// Goes by indices, since a mesh of points or lines has vertices but no triangles. An empty list
// also counts as no geometry.
bool holdsNoGeometry(const std::vector<MeshData>& meshes) {
    for (const MeshData& mesh : meshes) {
        if (!mesh.indices.empty()) {
            return false;
        }
    }
    return true;
}

// Works on a copy, which the other overload empties, so the caller's reply stays whole at the cost
// of that memory.
ModelFile modelFileOf(const LoaderReply& reply, float fitRadius) {
    return modelFileOf(LoaderReply(reply), fitRadius);
}

ModelFile modelFileOf(LoaderReply&& reply, float fitRadius) {
    ModelFile result;
    result.loaded = reply.loaded;
    result.error = std::move(reply.error);
    if (reply.loaded) {
        // Needs every mesh, so it must run before the loop below starts emptying them.
        result.frame = modelFrameOf(reply.meshes, fitRadius);
        result.meshes.reserve(reply.meshes.size());
        for (SceneMesh& mesh : reply.meshes) {
            // The image's bytes move rather than being copied.
            std::optional<EmbeddedImage> image = std::move(mesh.diffuseImage);
            // A moved-from optional still holds a value, which buildMeshData would otherwise copy.
            mesh.diffuseImage.reset();
            result.meshes.push_back(buildMeshData(mesh, result.frame));
            result.meshes.back().diffuseImage = std::move(image);
            // Each mesh of the reply goes as soon as its vertices exist: a large model's peak
            // memory holds one form of it at a time.
            mesh = SceneMesh();
        }
    }
    return result;
}

std::string modelDirectory(const std::string& path) {
    return location::folderOf(path);
}

std::string textureFileName(const std::string& directory, const std::string& path) {
    std::string relative = path;
    // Only the material's path is changed, not `directory`: "models/car" with "maps\wood.png"
    // gives "models/car/maps/wood.png".
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return directory + "/" + relative;
}
