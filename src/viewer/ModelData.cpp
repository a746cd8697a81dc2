/*
 * Reads a model file through Assimp within the calling process and copies what the viewer needs
 * into plain mesh data. `readModelFile` imports the scene, `sceneMeshData` walks its node tree,
 * and `buildMeshData` converts each mesh that a node refers to. Within a mesh the order is fixed:
 * positions are copied and centred, faces are then checked against them, and missing normals are
 * computed from the faces that remain. The importer owns the scene, so everything is copied out
 * before it is destroyed. Exceptions derived from `std::exception` become an error text in the
 * result.
 */
#include "viewer/ModelData.h"

#include "platform/StoredLocation.h"

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>

namespace {

bool isFinite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A texture whose path cannot be fetched is skipped and the others keep their order; a material
// with none of this kind gives an empty list.
std::vector<TextureReference> materialTextures(const aiMaterial& material, aiTextureType kind,
                                               const std::string& typeName) {
    std::vector<TextureReference> references;
    for (unsigned int i = 0; i < aiGetMaterialTextureCount(&material, kind); ++i) {
        aiString texturePath;
        if (aiGetMaterialTexture(&material, kind, i, &texturePath) != aiReturn_SUCCESS) {
            continue;
        }
        references.push_back(TextureReference{typeName, texturePath.C_Str()});
    }
    return references;
}

}  // namespace

MeshData buildMeshData(const aiMesh& mesh, const aiScene& scene) {
    MeshData data;
    // A mesh without a vertex array counts as having no vertices, so the index check below rejects
    // all its faces instead of reading through null.
    const unsigned int vertexCount = mesh.mVertices != nullptr ? mesh.mNumVertices : 0;
    const bool hasNormals = mesh.mNormals != nullptr && vertexCount > 0;
    // Only the first set of texture coordinates is used. Tangents and bitangents are copied only
    // where it exists.
    const bool hasTexCoords = mesh.mTextureCoords[0] != nullptr;

    // Starts inside out, so that the first finite position becomes both corners.
    glm::vec3 minimum(std::numeric_limits<float>::infinity());
    glm::vec3 maximum(-std::numeric_limits<float>::infinity());
    bool anyFinite = false;
    data.vertices.resize(vertexCount);
    for (unsigned int i = 0; i < vertexCount; ++i) {
        Vertex& vertex = data.vertices[i];
        vertex.position = glm::vec3(mesh.mVertices[i].x, mesh.mVertices[i].y, mesh.mVertices[i].z);
        if (hasNormals) {
            vertex.normal = glm::vec3(mesh.mNormals[i].x, mesh.mNormals[i].y, mesh.mNormals[i].z);
        }
        if (hasTexCoords) {
            vertex.texCoords = glm::vec2(mesh.mTextureCoords[0][i].x, mesh.mTextureCoords[0][i].y);
            if (mesh.mTangents != nullptr) {
                vertex.tangent =
                    glm::vec3(mesh.mTangents[i].x, mesh.mTangents[i].y, mesh.mTangents[i].z);
            }
            if (mesh.mBitangents != nullptr) {
                vertex.bitangent =
                    glm::vec3(mesh.mBitangents[i].x, mesh.mBitangents[i].y, mesh.mBitangents[i].z);
            }
        }
        // A NaN or infinite corner would make every centred position NaN.
        if (isFinite(vertex.position)) {
            minimum = glm::min(minimum, vertex.position);
            maximum = glm::max(maximum, vertex.position);
            anyFinite = true;
        }
    }
    if (anyFinite) {
        // The middle of the box moves to the origin: corners (1,0,0) and (3,2,2) have the centre
        // (2,1,1) and end up at (-1,-1,-1) and (1,1,1).
        const glm::vec3 centre = (minimum + maximum) * 0.5f;
        for (Vertex& vertex : data.vertices) {
            vertex.position -= centre;
        }
    }

    // Bounds are checked before the position is read. The position is the centred one, and one
    // that was not finite before centring is still not finite.
    const auto usable = [&](unsigned int index) {
        return index < vertexCount && isFinite(data.vertices[index].position);
    };
    if (mesh.mFaces != nullptr) {
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            // Points and lines are not triangles; broken indices drop their whole face.
            if (face.mNumIndices < 3 || face.mIndices == nullptr) {
                continue;
            }
            bool valid = true;
            for (unsigned int k = 0; k < face.mNumIndices && valid; ++k) {
                valid = usable(face.mIndices[k]);
            }
            if (!valid) {
                continue;
            }
            // Fans the face around its first corner: 4, 5, 6, 7 gives (4,5,6) and (4,6,7), while a
            // triangle passes through as it is.
            for (unsigned int k = 1; k + 1 < face.mNumIndices; ++k) {
                data.indices.push_back(face.mIndices[0]);
                data.indices.push_back(face.mIndices[k]);
                data.indices.push_back(face.mIndices[k + 1]);
            }
        }
    }

    if (!hasNormals) {
        std::cout << "Mesh has no normals. Recalculating normals..." << std::endl;
        // Every index here has passed `usable`, so the vertices can be accessed without another
        // check. A vertex shared by several triangles keeps the normal of the last one.
        for (std::size_t t = 0; t + 2 < data.indices.size(); t += 3) {
            Vertex& a = data.vertices[data.indices[t]];
            Vertex& b = data.vertices[data.indices[t + 1]];
            Vertex& c = data.vertices[data.indices[t + 2]];
            // The length of the cross product is twice the triangle's area, so it must be divided
            // out: edges of 2 along x and 3 along y give (0,0,6), and the normal (0,0,1).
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

    // A mesh whose material index is out of range, or whose material is null, simply gets no
    // textures.
    if (scene.mMaterials != nullptr && mesh.mMaterialIndex < scene.mNumMaterials &&
        scene.mMaterials[mesh.mMaterialIndex] != nullptr) {
        const aiMaterial& material = *scene.mMaterials[mesh.mMaterialIndex];
        // The order of this table is the order of `textures`. Height maps are passed on as normal
        // maps and ambient maps as height maps.
        const std::pair<aiTextureType, const char*> kinds[] = {
            {aiTextureType_DIFFUSE, "texture_diffuse"},
            {aiTextureType_SPECULAR, "texture_specular"},
            {aiTextureType_HEIGHT, "texture_normal"},
            {aiTextureType_AMBIENT, "texture_height"},
        };
        for (const auto& [kind, typeName] : kinds) {
            for (TextureReference& reference : materialTextures(material, kind, typeName)) {
                data.textures.push_back(std::move(reference));
            }
        }
    }
    return data;
}

// Meshes come in the order of a depth-first walk, each node before its children. A mesh that two
// nodes refer to appears twice, and one that no node refers to is left out.
std::vector<MeshData> sceneMeshData(const aiScene& scene) {
    std::vector<MeshData> meshes;
    // An explicit stack: a deep node tree must not exhaust the call stack.
    std::vector<const aiNode*> pending;
    if (scene.mRootNode != nullptr) {
        pending.push_back(scene.mRootNode);
    }
    while (!pending.empty()) {
        const aiNode* node = pending.back();
        pending.pop_back();
        for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
            const unsigned int index = node->mMeshes[i];
            if (scene.mMeshes != nullptr && index < scene.mNumMeshes &&
                scene.mMeshes[index] != nullptr) {
                meshes.push_back(buildMeshData(*scene.mMeshes[index], scene));
            }
        }
        // Children are pushed last to first so that the first is popped first: A, B, C are pushed
        // as C, B, A, and all of A's subtree is done before B. Counting down to 1 and using `i -
        // 1` keeps the unsigned counter from wrapping below zero.
        for (unsigned int i = node->mNumChildren; i > 0; --i) {
            if (node->mChildren[i - 1] != nullptr) {
                pending.push_back(node->mChildren[i - 1]);
            }
        }
    }
    return meshes;
}

ModelFile readModelFile(const std::string& path) {
    ModelFile result;
    try {
        Assimp::Importer importer;
        // Triangulation splits larger polygons during the import, and flipping turns a v
        // coordinate of 0.25 into 0.75.
        const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_FlipUVs);
        // Assimp can return a scene that is only partly filled; such a scene, or one without a
        // root node, counts as a failure just as null does.
        if (scene == nullptr || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0 ||
            scene->mRootNode == nullptr) {
            result.error = importer.GetErrorString();
            return result;
        }
        result.meshes = sceneMeshData(*scene);
        // Set only after all the meshes are copied, so an exception on the way leaves `loaded`
        // false.
        result.loaded = true;
    } catch (const std::exception& failure) {
        // Running out of memory while copying, for example, ends here as an ordinary failed load
        // without meshes.
        result.meshes.clear();
        result.error = failure.what();
    }
    return result;
}

std::string modelDirectory(const std::string& path) {
    return location::folderOf(path);
}

std::string textureFileName(const std::string& directory, const std::string& path) {
    return directory + "/" + path;
}
