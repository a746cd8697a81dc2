// Model files read through the loader process and turned into mesh data.
#include "viewer/ModelData.h"

#include "platform/ChildProcess.h"
#include "platform/Platform.h"
#include "platform/StoredLocation.h"
#include "viewer/loader/SceneReading.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace {

// Far more than any model file a person prints; a runaway loader stops here.
constexpr std::size_t kLoaderReplyLimit = std::size_t(4) << 30;

bool isFinite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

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

std::string durationText(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) {
        return std::to_string(duration.count() / 1000) + " s";
    }
    return std::to_string(duration.count()) + " ms";
}

std::string mebibytes(std::size_t bytes) {
    return std::to_string((bytes + (std::size_t(1) << 20) - 1) >> 20) + " MiB";
}

std::string loaderFailure(const platform::ChildOutcome& outcome, std::chrono::milliseconds limit) {
    switch (outcome.ending) {
        case platform::ChildEnding::Signalled:
            return "the model loader crashed (signal " + std::to_string(outcome.signal) + ", " +
                   platform::signalName(outcome.signal) + ")";
        case platform::ChildEnding::TimedOut:
            return "the model loader gave no answer within " + durationText(limit) +
                   " and was stopped";
        case platform::ChildEnding::OutputTooLarge:
        case platform::ChildEnding::Refused:
            return "the model loader sent more than the program accepts and was stopped";
        case platform::ChildEnding::NotStarted:
            return "the model loader could not be started: " + outcome.problem;
        case platform::ChildEnding::Exited:
            break;
    }
    return "the model loader failed (exit status " + std::to_string(outcome.exitCode) + ")";
}

}  // namespace

MeshData buildMeshData(const SceneMesh& mesh) {
    MeshData data;
    const std::size_t vertexCount = mesh.positions.size();
    const bool hasNormals = vertexCount > 0 && mesh.normals.size() == vertexCount;
    const bool hasTexCoords = vertexCount > 0 && mesh.texCoords.size() == vertexCount;
    const bool hasTangents = hasTexCoords && mesh.tangents.size() == vertexCount;
    const bool hasBitangents = hasTexCoords && mesh.bitangents.size() == vertexCount;

    glm::vec3 minimum(std::numeric_limits<float>::infinity());
    glm::vec3 maximum(-std::numeric_limits<float>::infinity());
    bool anyFinite = false;
    data.vertices.resize(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        Vertex& vertex = data.vertices[i];
        vertex.position = mesh.positions[i];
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
        // A NaN or infinite corner would make every centred position NaN.
        if (isFinite(vertex.position)) {
            minimum = glm::min(minimum, vertex.position);
            maximum = glm::max(maximum, vertex.position);
            anyFinite = true;
        }
    }
    if (anyFinite) {
        const glm::vec3 centre = (minimum + maximum) * 0.5f;
        for (Vertex& vertex : data.vertices) {
            vertex.position -= centre;
        }
    }

    const auto usable = [&](std::uint32_t index) {
        return index < vertexCount && isFinite(data.vertices[index].position);
    };
    data.indices.reserve(mesh.faceIndices.size());
    std::size_t next = 0;
    for (const std::uint32_t size : mesh.faceSizes) {
        const std::size_t first = next;
        next += size;
        if (next > mesh.faceIndices.size()) {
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
            const glm::vec3 cross = glm::cross(b.position - a.position, c.position - a.position);
            const float length = glm::length(cross);
            // A face of zero area has no direction.
            const glm::vec3 normal =
                length > 0.0f && std::isfinite(length) ? cross / length : glm::vec3(0.0f);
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
    return data;
}

MeshData buildMeshData(const aiMesh& mesh, const aiScene& scene) {
    return buildMeshData(sceneMeshOf(mesh, scene));
}

std::vector<MeshData> sceneMeshData(const aiScene& scene) {
    std::vector<MeshData> meshes;
    for (const SceneMesh& mesh : sceneMeshesOf(scene)) {
        meshes.push_back(buildMeshData(mesh));
    }
    return meshes;
}

bool holdsNoGeometry(const std::vector<MeshData>& meshes) {
    for (const MeshData& mesh : meshes) {
        if (!mesh.indices.empty()) {
            return false;
        }
    }
    return true;
}

std::string loaderProgramPath() {
    return platform::executableDirectory() + "/meshkeep-loader";
}

ModelFile modelFileOf(const LoaderReply& reply) {
    return modelFileOf(LoaderReply(reply));
}

ModelFile modelFileOf(LoaderReply&& reply) {
    ModelFile result;
    result.loaded = reply.loaded;
    result.error = std::move(reply.error);
    if (reply.loaded) {
        result.meshes.reserve(reply.meshes.size());
        for (SceneMesh& mesh : reply.meshes) {
            result.meshes.push_back(buildMeshData(mesh));
            // Each mesh of the reply goes as soon as its vertices exist: a large model's peak
            // memory holds one form of it at a time.
            mesh = SceneMesh();
        }
    }
    return result;
}

ModelBudget defaultModelBudget() {
    ModelBudget budget;
    budget.bytes = platform::physicalMemoryBytes() / 4;
    if (budget.bytes == 0) {
        // Unknown memory: the vertex limit alone, as bytes.
        budget.bytes = kMaxModelVertices * sizeof(Vertex);
    }
    return budget;
}

std::size_t modelBytes(const ReplyCounts& counts) {
    return counts.vertices * sizeof(Vertex) + counts.indices * sizeof(unsigned int);
}

std::string overBudgetReason(const ReplyCounts& counts, const ModelBudget& budget) {
    const std::size_t bytes = modelBytes(counts);
    if (counts.vertices <= budget.vertices && bytes <= budget.bytes) {
        return std::string();
    }
    return "the model is too large: " + std::to_string(counts.vertices) + " vertices, " +
           mebibytes(bytes) + "; the budget is " + std::to_string(budget.vertices) +
           " vertices and " + mebibytes(budget.bytes);
}

ModelFile readModelFile(const std::string& path, std::chrono::milliseconds limit,
                        const ModelBudget& budget) {
    return readModelFileWith(loaderProgramPath(), path, limit, budget);
}

ModelFile readModelFileWith(const std::string& loaderProgram, const std::string& path,
                            std::chrono::milliseconds limit, const ModelBudget& budget) {
    ReplyHeader header;
    std::string overBudget;
    // The header and counts come first: a model over the budget, or bytes that are no reply,
    // stop the loader before the rest is read.
    const auto headerFits = [&header, &overBudget, &budget](const std::string& received) {
        if (header.state != HeaderState::Incomplete) {
            return true;
        }
        header = readReplyHeader(reinterpret_cast<const std::uint8_t*>(received.data()),
                                 received.size());
        if (header.state == HeaderState::Complete && header.loaded) {
            overBudget = overBudgetReason(header.counts, budget);
        }
        return header.state != HeaderState::Invalid && overBudget.empty();
    };
    platform::ChildOutcome outcome = platform::runChildProcess(
        loaderProgram, {path}, limit, kLoaderReplyLimit, kLoaderAddressSpaceLimit, headerFits);
    ModelFile result;
    if (!overBudget.empty()) {
        result.tooLarge = true;
        result.error = overBudget;
        return result;
    }
    if (header.state == HeaderState::Invalid) {
        result.error = "the model loader's reply is damaged: " + header.problem;
        return result;
    }
    if (outcome.ending != platform::ChildEnding::Exited || outcome.exitCode != 0) {
        result.error = loaderFailure(outcome, limit);
        return result;
    }
    DecodedReply decoded = decodeLoaderReply(
        reinterpret_cast<const std::uint8_t*>(outcome.output.data()), outcome.output.size());
    std::string().swap(outcome.output);
    if (!decoded.valid) {
        result.error = "the model loader's reply is damaged: " + decoded.problem;
        return result;
    }
    return modelFileOf(std::move(decoded.reply));
}

std::string modelDirectory(const std::string& path) {
    return location::folderOf(path);
}

std::string textureFileName(const std::string& directory, const std::string& path) {
    return directory + "/" + path;
}
