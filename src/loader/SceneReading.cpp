// A model file read with Assimp and its node tree copied into loader-reply meshes.
#include "loader/SceneReading.h"

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/DefaultIOSystem.h>
#include <algorithm>
#include <assimp/Importer.hpp>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "loader/PlyReading.h"
#include "loader/StlReading.h"
#include "platform/FileReading.h"
#include "text/ModelFormats.h"

namespace {

glm::vec3 vectorOf(const aiVector3D& v) {
    return glm::vec3(v.x, v.y, v.z);
}

// An entry that cannot be read is left out, so a path's place in the result may be lower than its
// index in the material.
std::vector<std::string> texturePathsOf(const aiMaterial& material, aiTextureType kind) {
    std::vector<std::string> paths;
    for (unsigned int i = 0; i < aiGetMaterialTextureCount(&material, kind); ++i) {
        aiString texturePath;
        if (aiGetMaterialTexture(&material, kind, i, &texturePath) == aiReturn_SUCCESS) {
            paths.emplace_back(texturePath.C_Str());
        }
    }
    return paths;
}

// Assimp gives a file without materials a default one of its own: grey and named so for an STL,
// white and without a name for a PLY. Neither colour is the file's.
std::optional<glm::vec3> diffuseColorOf(const aiMaterial& material) {
    aiString name;
    if (aiGetMaterialString(&material, AI_MATKEY_NAME, &name) != aiReturn_SUCCESS ||
        std::string(name.C_Str()) == AI_DEFAULT_MATERIAL_NAME) {
        return std::nullopt;
    }
    aiColor4D color;
    if (aiGetMaterialColor(&material, AI_MATKEY_COLOR_DIFFUSE, &color) != aiReturn_SUCCESS) {
        return std::nullopt;
    }
    return glm::vec3(color.r, color.g, color.b);
}

}  // namespace

SceneMesh sceneMeshOf(const aiMesh& mesh, const aiScene& scene) {
    SceneMesh copy;
    const unsigned int vertexCount = mesh.mVertices != nullptr ? mesh.mNumVertices : 0;
    copy.positions.reserve(vertexCount);
    for (unsigned int i = 0; i < vertexCount; ++i) {
        copy.positions.push_back(vectorOf(mesh.mVertices[i]));
    }
    if (vertexCount > 0 && mesh.mNormals != nullptr) {
        copy.normals.reserve(vertexCount);
        for (unsigned int i = 0; i < vertexCount; ++i) {
            copy.normals.push_back(vectorOf(mesh.mNormals[i]));
        }
    }
    if (vertexCount > 0 && mesh.mTextureCoords[0] != nullptr) {
        for (unsigned int i = 0; i < vertexCount; ++i) {
            copy.texCoords.emplace_back(mesh.mTextureCoords[0][i].x, mesh.mTextureCoords[0][i].y);
        }
        if (mesh.mTangents != nullptr) {
            for (unsigned int i = 0; i < vertexCount; ++i) {
                copy.tangents.push_back(vectorOf(mesh.mTangents[i]));
            }
        }
        if (mesh.mBitangents != nullptr) {
            for (unsigned int i = 0; i < vertexCount; ++i) {
                copy.bitangents.push_back(vectorOf(mesh.mBitangents[i]));
            }
        }
    }
    if (vertexCount > 0 && mesh.mColors[0] != nullptr) {
        copy.colors.reserve(vertexCount);
        for (unsigned int i = 0; i < vertexCount; ++i) {
            const aiColor4D& color = mesh.mColors[0][i];
            copy.colors.emplace_back(colorByteOf(color.r), colorByteOf(color.g),
                                     colorByteOf(color.b), colorByteOf(color.a));
        }
    }
    if (mesh.mFaces != nullptr) {
        copy.faceSizes.reserve(mesh.mNumFaces);
        copy.faceIndices.reserve(static_cast<std::size_t>(mesh.mNumFaces) * 3);
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mIndices == nullptr) {
                continue;
            }
            // A face naming a vertex the mesh lacks is left out here already.
            bool valid = true;
            for (unsigned int k = 0; k < face.mNumIndices && valid; ++k) {
                valid = face.mIndices[k] < vertexCount;
            }
            if (!valid) {
                continue;
            }
            copy.faceSizes.push_back(face.mNumIndices);
            copy.faceIndices.insert(copy.faceIndices.end(), face.mIndices,
                                    face.mIndices + face.mNumIndices);
        }
    }
    if (scene.mMaterials != nullptr && mesh.mMaterialIndex < scene.mNumMaterials &&
        scene.mMaterials[mesh.mMaterialIndex] != nullptr) {
        const aiMaterial& material = *scene.mMaterials[mesh.mMaterialIndex];
        const std::pair<TextureKind, aiTextureType> kinds[] = {
            {TextureKind::Diffuse, aiTextureType_DIFFUSE},
            {TextureKind::Specular, aiTextureType_SPECULAR},
            {TextureKind::Height, aiTextureType_HEIGHT},
            {TextureKind::Ambient, aiTextureType_AMBIENT},
        };
        for (const auto& [kind, assimpKind] : kinds) {
            copy.texturePaths[static_cast<std::size_t>(kind)] =
                texturePathsOf(material, assimpKind);
        }
        copy.diffuseColor = diffuseColorOf(material);
    }
    return copy;
}

namespace {

// Positions by the node's whole transform, normals by its inverse transpose.
void placeMesh(SceneMesh& mesh, const aiMatrix4x4& placement) {
    for (glm::vec3& position : mesh.positions) {
        position = vectorOf(placement * aiVector3D(position.x, position.y, position.z));
    }
    // The 3x3 part drops the translation, which must not move a direction. The inverse transpose
    // keeps normals upright under uneven scaling: with x doubled, the edge (1,-1,0) becomes
    // (2,-1,0) and its normal (1,1,0) becomes (0.5,1,0), still at a right angle. Its length
    // changes, hence the normalizing below.
    aiMatrix3x3 normalMatrix(placement);
    normalMatrix.Inverse().Transpose();
    for (glm::vec3& normal : mesh.normals) {
        aiVector3D turned = normalMatrix * aiVector3D(normal.x, normal.y, normal.z);
        normal = vectorOf(turned.Normalize());
    }
}

// Calls `visit` with every mesh of the node tree, depth first, parent before children, and the
// transform that places it.
template <typename Visit>
void forEachNodeMesh(const aiScene& scene, Visit visit) {
    // An explicit stack: a deep node tree must not exhaust the call stack.
    std::vector<std::pair<const aiNode*, aiMatrix4x4>> pending;
    if (scene.mRootNode != nullptr) {
        pending.emplace_back(scene.mRootNode, scene.mRootNode->mTransformation);
    }
    while (!pending.empty()) {
        const auto [node, placement] = pending.back();
        pending.pop_back();
        for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
            const unsigned int index = node->mMeshes[i];
            if (scene.mMeshes != nullptr && index < scene.mNumMeshes &&
                scene.mMeshes[index] != nullptr) {
                visit(*scene.mMeshes[index], placement);
            }
        }
        for (unsigned int i = node->mNumChildren; i > 0; --i) {
            const aiNode* child = node->mChildren[i - 1];
            if (child != nullptr) {
                pending.emplace_back(child, placement * child->mTransformation);
            }
        }
    }
}

std::vector<SceneMesh> meshesOfNodes(const aiScene& scene, bool placed) {
    std::vector<SceneMesh> meshes;
    forEachNodeMesh(scene, [&](const aiMesh& mesh, const aiMatrix4x4& placement) {
        meshes.push_back(sceneMeshOf(mesh, scene));
        if (placed && !placement.IsIdentity()) {
            placeMesh(meshes.back(), placement);
        }
    });
    return meshes;
}

// The importer's own file access, noting each file other than the model that it looked for and
// found no file at: an OBJ's material library missing beside it, as in a sandbox that shows a
// thumbnailer the model alone.
class NotingFileAccess : public Assimp::DefaultIOSystem {
public:
    NotingFileAccess(std::string model, std::vector<std::string>& missing)
        : model_(std::move(model)), missing_(missing) {}

    bool Exists(const char* file) const override {
        const bool there = DefaultIOSystem::Exists(file);
        if (!there) {
            note(file);
        }
        return there;
    }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        Assimp::IOStream* stream = DefaultIOSystem::Open(file, mode);
        if (stream == nullptr) {
            note(file);
        }
        return stream;
    }

private:
    void note(const char* file) const {
        std::error_code error;
        // A file that is there but cannot be read is the file's fault, not a missing companion.
        if (file == nullptr || model_ == file || std::filesystem::exists(file, error) ||
            std::find(missing_.begin(), missing_.end(), file) != missing_.end()) {
            return;
        }
        missing_.emplace_back(file);
    }

    std::string model_;
    std::vector<std::string>& missing_;
};

// A PLY file read by the loader's own reader, when it holds faces; Assimp reads one that holds
// none, which then fails in Assimp's words as before.
std::optional<LoaderReply> plyReplyOf(const std::string& path, const CountsCheck& check) {
    std::string bytes;
    if (!platform::readRegularFile(path, bytes)) {
        return std::nullopt;
    }
    PlyModel model = readPlyBytes(bytes);
    bytes = std::string();
    LoaderReply reply;
    switch (model.outcome) {
        case PlyOutcome::NoFaces:
            return std::nullopt;
        case PlyOutcome::Broken:
            reply.error = model.problem;
            return reply;
        case PlyOutcome::Read:
            break;
    }
    if (check) {
        reply.error = check(replyCountsOf(model.meshes));
        if (!reply.error.empty()) {
            return reply;
        }
    }
    reply.meshes = std::move(model.meshes);
    reply.loaded = true;
    return reply;
}

// An STL file read by the loader's own reader; the importer reads one it refuses. An STL's
// meshes have no node transforms, so they are placed as they are read.
std::optional<LoaderReply> stlReplyOf(const std::string& path, const CountsCheck& check) {
    std::optional<std::vector<SceneMesh>> meshes = readStlFile(path);
    if (!meshes) {
        return std::nullopt;
    }
    LoaderReply reply;
    if (check) {
        reply.error = check(replyCountsOf(*meshes));
        if (!reply.error.empty()) {
            return reply;
        }
    }
    reply.meshes = std::move(*meshes);
    reply.loaded = true;
    return reply;
}

LoaderReply readFile(const std::string& path, bool placed, const CountsCheck& check,
                     std::vector<std::string>* missingFiles) {
    LoaderReply reply;
    try {
        const std::optional<ModelFormat> format = modelFormatOf(path);
        std::optional<LoaderReply> own = format == ModelFormat::Ply   ? plyReplyOf(path, check)
                                         : format == ModelFormat::Stl ? stlReplyOf(path, check)
                                                                      : std::nullopt;
        if (own) {
            return std::move(*own);
        }
        Assimp::Importer importer;
        if (missingFiles != nullptr) {
            // The importer owns and deletes it.
            importer.SetIOHandler(new NotingFileAccess(path, *missingFiles));
        }
        const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_FlipUVs);
        if (scene == nullptr || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0 ||
            scene->mRootNode == nullptr) {
            reply.error = importer.GetErrorString();
            return reply;
        }
        if (check) {
            reply.error = check(sceneCountsOf(*scene));
            if (!reply.error.empty()) {
                return reply;
            }
        }
        reply.meshes = meshesOfNodes(*scene, placed);
        reply.loaded = true;
    } catch (const std::exception& failure) {
        reply.meshes.clear();
        reply.error = failure.what();
    }
    return reply;
}

}  // namespace

// Ignores the nodes' transforms: each mesh stays in its own coordinates, though it is still listed
// once per node that names it.
std::vector<SceneMesh> sceneMeshesOf(const aiScene& scene) {
    return meshesOfNodes(scene, false);
}

std::vector<SceneMesh> placedSceneMeshesOf(const aiScene& scene) {
    return meshesOfNodes(scene, true);
}

ReplyCounts sceneCountsOf(const aiScene& scene) {
    ReplyCounts counts;
    forEachNodeMesh(scene, [&counts](const aiMesh& mesh, const aiMatrix4x4&) {
        ++counts.meshes;
        counts.vertices += mesh.mVertices != nullptr ? mesh.mNumVertices : 0;
        for (unsigned int f = 0; mesh.mFaces != nullptr && f < mesh.mNumFaces; ++f) {
            counts.indices += mesh.mFaces[f].mIndices != nullptr ? mesh.mFaces[f].mNumIndices : 0;
        }
    });
    return counts;
}

LoaderReply readSceneFile(const std::string& path, const CountsCheck& check,
                          std::vector<std::string>* missingFiles) {
    return readFile(path, false, check, missingFiles);
}

LoaderReply readPlacedSceneFile(const std::string& path) {
    return readFile(path, true, {}, nullptr);
}
