// Assimp's scene copied into loader-reply meshes, in the loader process.
#pragma once

#include <string>
#include <vector>

#include "loader/LoaderReply.h"

struct aiMesh;
struct aiScene;

// One mesh of an imported scene copied out of Assimp's structures, with its material's
// texture paths.
SceneMesh sceneMeshOf(const aiMesh& mesh, const aiScene& scene);

// Every mesh of the scene's node tree, depth first, parent before children; mesh numbers out of
// range are skipped.
std::vector<SceneMesh> sceneMeshesOf(const aiScene& scene);

// The same meshes, each moved by its node's transform and those of the node's parents.
std::vector<SceneMesh> placedSceneMeshesOf(const aiScene& scene);

// Reads a model file with Assimp (triangulated, UVs flipped), in this process.
LoaderReply readSceneFile(const std::string& path);

// Reads a model file with Assimp as readSceneFile does, with every mesh where its nodes place it.
LoaderReply readPlacedSceneFile(const std::string& path);
