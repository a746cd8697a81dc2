// Mesh data built from a loader reply: framed for the view, its faces checked, its normals where
// missing.
#include "viewer/MeshData.h"

#include "text/StoredLocation.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace {

// Turns the loader's meshes into vertex and triangle lists that can be uploaded to GL. One frame
// is computed from all meshes of a model and then applied to each, so the parts keep their
// relative places and sizes. Within a mesh the order matters: positions are framed first, faces
// are checked against the framed positions, and missing normals are computed from the triangles
// that remain. Vertices with a NaN or infinite position stay in the list, because removing them
// would shift the indices, but no triangle uses them.
bool isFinite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// These strings are the ones Mesh::draw compares to number its samplers, so both must change
// together. A kind outside the enumeration counts as diffuse.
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

ModelFrame modelFrameOf(const std::vector<SceneMesh>& meshes, float fitRadius) {
    // Inverted infinite bounds, so that the first finite position replaces both.
    glm::dvec3 minimum(std::numeric_limits<double>::infinity());
    glm::dvec3 maximum(-std::numeric_limits<double>::infinity());
    bool anyFinite = false;
    for (const SceneMesh& mesh : meshes) {
        for (const glm::vec3& position : mesh.positions) {
            // A NaN or infinite corner would make every placed position NaN.
            if (isFinite(position)) {
                minimum = glm::min(minimum, glm::dvec3(position));
                maximum = glm::max(maximum, glm::dvec3(position));
                anyFinite = true;
            }
        }
    }
    ModelFrame frame;
    // With the bounds still infinite, the centre would be infinity minus infinity, a NaN, so the
    // default frame is returned.
    if (!anyFinite) {
        return frame;
    }
    // In doubles: the extent of float coordinates near the float limit still fits.
    frame.centre = (minimum + maximum) * 0.5;
    frame.trueSize = glm::vec3(maximum - minimum);
    // Half the diagonal of the bounding box: an extent of 30 x 40 x 0 has radius 25, and a
    // fitRadius of 5 gives scale 0.2. A single point has radius 0 and keeps the default scale
    // instead of dividing by zero.
    const double radius = glm::length(maximum - minimum) * 0.5;
    if (radius > 0.0 && std::isfinite(radius) && fitRadius > 0.0f) {
        frame.scale = static_cast<double>(fitRadius) / radius;
    }
    return frame;
}

MeshData buildMeshData(const SceneMesh& mesh, const ModelFrame& frame) {
    MeshData data;
    const std::size_t vertexCount = mesh.positions.size();
    // An attribute list is used only when it has one entry per vertex, which keeps the reads below
    // in range. Normals of any other count are treated as missing and computed.
    const bool hasNormals = vertexCount > 0 && mesh.normals.size() == vertexCount;
    const bool hasTexCoords = vertexCount > 0 && mesh.texCoords.size() == vertexCount;
    const bool hasTangents = hasTexCoords && mesh.tangents.size() == vertexCount;
    const bool hasBitangents = hasTexCoords && mesh.bitangents.size() == vertexCount;

    data.vertices.resize(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        Vertex& vertex = data.vertices[i];
        const glm::vec3& position = mesh.positions[i];
        // The centre is subtracted in doubles, before narrowing to float, so a small model far
        // from the origin keeps its detail.
        vertex.position = isFinite(position)
                              ? glm::vec3((glm::dvec3(position) - frame.centre) * frame.scale)
                              : position;
        if (hasNormals) {
            vertex.normal = mesh.normals[i];
        }
        if (hasTexCoords) {
            vertex.texCoords = mesh.texCoords[i];
        }
        if (hasTangents) {
            vertex.tangent = mesh.tangents[i];
        }
        if (hasBitangents) {
            vertex.bitangent = mesh.bitangents[i];
        }
    }

    // The range test comes first and guards the vertex access. Testing the framed position also
    // catches one that turned infinite through the scaling.
    const auto usable = [&](std::uint32_t index) {
        return index < vertexCount && isFinite(data.vertices[index].position);
    };
    data.indices.reserve(mesh.faceIndices.size());
    std::size_t next = 0;
    for (const std::uint32_t size : mesh.faceSizes) {
        const std::size_t first = next;
        next += size;
        // The sizes claim more indices than there are, so neither this face nor a later one can be
        // located. Triangles already gathered stay.
        if (next > mesh.faceIndices.size()) {
            break;
        }
        // Points and lines are not triangles; broken indices drop their whole face.
        if (size < 3) {
            // next has already moved past this face, so skipping it does not misalign the faces
            // that follow.
            continue;
        }
        bool valid = true;
        for (std::size_t k = first; k < next && valid; ++k) {
            valid = usable(mesh.faceIndices[k]);
        }
        if (!valid) {
            continue;
        }
        // Splits the face into a fan around its first corner, n corners giving n - 2 triangles:
        // the quad 4 5 6 7 becomes 4 5 6 and 4 6 7. The winding is kept, which suits convex faces.
        for (std::size_t k = first + 1; k + 1 < next; ++k) {
            data.indices.push_back(mesh.faceIndices[first]);
            data.indices.push_back(mesh.faceIndices[k]);
            data.indices.push_back(mesh.faceIndices[k + 1]);
        }
    }

    if (!hasNormals) {
        std::cout << "Mesh has no normals. Recalculating normals..." << std::endl;
        for (std::size_t t = 0; t + 2 < data.indices.size(); t += 3) {
            Vertex& a = data.vertices[data.indices[t]];
            Vertex& b = data.vertices[data.indices[t + 1]];
            Vertex& c = data.vertices[data.indices[t + 2]];
            // The direction follows the winding: corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
            const glm::vec3 cross = glm::cross(b.position - a.position, c.position - a.position);
            const float length = glm::length(cross);
            // A face of zero area has no direction.
            const glm::vec3 normal =
                length > 0.0f && std::isfinite(length) ? cross / length : glm::vec3(0.0f);
            // Assigned, not averaged: a vertex shared by several triangles ends up with the normal
            // of the last one.
            a.normal = normal;
            b.normal = normal;
            c.normal = normal;
        }
    }

    for (std::size_t kind = 0; kind < kTextureKinds; ++kind) {
        for (const std::string& path : mesh.texturePaths[kind]) {
            data.textures.push_back(TextureReference{textureTypeName(kind), path});
        }
    }
    data.diffuseColor = mesh.diffuseColor;
    data.diffuseImage = mesh.diffuseImage;
    return data;
}

// Looks at indices, not vertices, so a model of points and lines only counts as empty, as does an
// empty list.
bool holdsNoGeometry(const std::vector<MeshData>& meshes) {
    for (const MeshData& mesh : meshes) {
        if (!mesh.indices.empty()) {
            return false;
        }
    }
    return true;
}

// Works on a full copy of the reply. The temporary selects the overload below, which may then
// empty it.
ModelFile modelFileOf(const LoaderReply& reply, float fitRadius) {
    return modelFileOf(LoaderReply(reply), fitRadius);
}

ModelFile modelFileOf(LoaderReply&& reply, float fitRadius) {
    ModelFile result;
    result.loaded = reply.loaded;
    result.error = std::move(reply.error);
    if (reply.loaded) {
        // Must come before the loop, which empties the meshes one by one.
        result.frame = modelFrameOf(reply.meshes, fitRadius);
        result.meshes.reserve(reply.meshes.size());
        for (SceneMesh& mesh : reply.meshes) {
            // The image's bytes move rather than being copied.
            std::optional<EmbeddedImage> image = std::move(mesh.diffuseImage);
            // A moved-from optional still holds a value; without the reset, buildMeshData would
            // copy the emptied image.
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
    // Model files may name textures with backslashes: tex\wood.png in the folder /m gives
    // /m/tex/wood.png.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return directory + "/" + relative;
}
