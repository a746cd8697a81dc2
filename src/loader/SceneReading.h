// Assimp's scene copied into loader-reply meshes, in the loader process.
#pragma once

#include <functional>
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

// Why a model of these totals is not to be copied out of the importer; empty when it may be.
using CountsCheck = std::function<std::string(const ReplyCounts&)>;

// The totals of the meshes of the scene's node tree, as sceneMeshesOf would copy them.
ReplyCounts sceneCountsOf(const aiScene& scene);

// Reads a model file with Assimp (triangulated, UVs flipped), in this process. A `check` given
// sees the totals of the imported scene before its meshes are copied; a refusal is the reply's
// error. `missingFiles`, when given, gets the files the importer looked for beside the model
// and found nothing at (an OBJ's material library).
LoaderReply readSceneFile(const std::string& path, const CountsCheck& check = {},
                          std::vector<std::string>* missingFiles = nullptr);

// Reads a model file with Assimp as readSceneFile does, with every mesh where its nodes place it.
LoaderReply readPlacedSceneFile(const std::string& path);
