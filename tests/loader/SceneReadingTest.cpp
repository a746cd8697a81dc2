/*
 * Builds small Assimp scenes in memory and checks what sceneMeshOf and sceneMeshesOf copy out of
 * them. The first tests fill one mesh through the fixture's setters and read it back as flat
 * arrays of positions, face sizes and face indices. The others hang meshes on a node tree and
 * check which meshes are listed and in what order. Assimp's destructors free the arrays, so
 * everything handed to a scene, mesh or node is allocated with new.
 */
#include <gtest/gtest.h>

#include <assimp/scene.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "loader/SceneReading.h"

namespace {

// The indices need an array of their own because aiNode's destructor deletes mMeshes with
// delete[].
aiNode* nodeWithMeshes(const std::vector<unsigned int>& meshes) {
    aiNode* made = new aiNode();
    made->mNumMeshes = static_cast<unsigned int>(meshes.size());
    made->mMeshes = new unsigned int[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), made->mMeshes);
    return made;
}

// A mesh built by hand, with faces no importer lets through.
class HandBuiltSceneMesh : public testing::Test {
protected:
    HandBuiltSceneMesh() {
        // A new aiMesh has material index 0, so one material is enough for it to resolve.
        scene.mNumMaterials = 1;
        scene.mMaterials = new aiMaterial* [1] { new aiMaterial() };
    }

    void setPositions(const std::vector<aiVector3D>& positions) {
        mesh.mNumVertices = static_cast<unsigned int>(positions.size());
        mesh.mVertices = new aiVector3D[positions.size()];
        std::copy(positions.begin(), positions.end(), mesh.mVertices);
    }

    void setFaces(const std::vector<std::vector<unsigned int>>& faces) {
        mesh.mNumFaces = static_cast<unsigned int>(faces.size());
        mesh.mFaces = new aiFace[faces.size()];
        for (size_t f = 0; f < faces.size(); ++f) {
            mesh.mFaces[f].mNumIndices = static_cast<unsigned int>(faces[f].size());
            mesh.mFaces[f].mIndices = new unsigned int[faces[f].size()];
            std::copy(faces[f].begin(), faces[f].end(), mesh.mFaces[f].mIndices);
        }
    }

    aiScene scene;
    // Kept beside the scene and not in its mMeshes, or it would be freed twice.
    aiMesh mesh;
};

TEST_F(HandBuiltSceneMesh, FacesNamingAMissingVertexAreLeftOutAndTheOthersKeptAsTheyAre) {
    setPositions({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    // Four positions make 0 to 3 the valid indices, so 4 is the first bad one and 4294967295 the
    // largest an unsigned int holds. Three of seven faces drop out, leaving sizes 3, 1, 2 and 4.
    setFaces({{0, 1, 2}, {0, 1, 4}, {3}, {2, 3}, {0, 99, 1}, {0, 1, 2, 3}, {4294967295u, 0, 1}});
    const SceneMesh copy = sceneMeshOf(mesh, scene);
    EXPECT_EQ(copy.positions, (std::vector<glm::vec3>{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}));
    // Points, lines and polygons are the mesh building's to judge; only bad indices go here.
    EXPECT_EQ(copy.faceSizes, (std::vector<std::uint32_t>{3, 1, 2, 4}));
    EXPECT_EQ(copy.faceIndices, (std::vector<std::uint32_t>{0, 1, 2, 3, 2, 3, 0, 1, 2, 3}));
    EXPECT_TRUE(copy.normals.empty());
    EXPECT_TRUE(copy.texCoords.empty());
    for (const std::vector<std::string>& paths : copy.texturePaths) {
        EXPECT_TRUE(paths.empty());
    }
}

TEST_F(HandBuiltSceneMesh, MeshWithoutVerticesStillJoinsTheScenesList) {
    scene.mRootNode = nodeWithMeshes({0});
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh* [1] { new aiMesh() };
    const std::vector<SceneMesh> meshes = sceneMeshesOf(scene);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_TRUE(meshes[0].positions.empty());
    EXPECT_TRUE(meshes[0].faceSizes.empty());
}

TEST(SceneMeshesOf, WalksParentsBeforeChildrenAndSkipsMeshNumbersOutOfRange) {
    aiScene scene;
    scene.mNumMeshes = 3;
    scene.mMeshes = new aiMesh*[3];
    for (unsigned int m = 0; m < 3; ++m) {
        scene.mMeshes[m] = new aiMesh();
        // Vertex counts of 1, 2 and 3 let the test tell the meshes apart by size.
        scene.mMeshes[m]->mNumVertices = m + 1;
        scene.mMeshes[m]->mVertices = new aiVector3D[m + 1];
    }
    // root(2) -> [a(0, 7), b(1)]; a -> [c(2)]
    scene.mRootNode = nodeWithMeshes({2});
    aiNode* a = nodeWithMeshes({0, 7});
    aiNode* b = nodeWithMeshes({1});
    aiNode* c = nodeWithMeshes({2});
    aiNode* rootChildren[] = {a, b};
    scene.mRootNode->addChildren(2, rootChildren);
    aiNode* aChildren[] = {c};
    a->addChildren(1, aChildren);

    std::vector<size_t> order;
    for (const SceneMesh& mesh : sceneMeshesOf(scene)) {
        order.push_back(mesh.positions.size());
    }
    // Root gives mesh 2 (3 vertices), a gives mesh 0 (1) and skips 7, c gives mesh 2 again (3),
    // then b gives mesh 1 (2).
    EXPECT_EQ(order, (std::vector<size_t>{3, 1, 3, 2}));
}

}  // namespace
