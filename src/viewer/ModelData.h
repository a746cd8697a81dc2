// The CPU side of a model: mesh data from a loader reply, and running the loader.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "viewer/Mesh.h"
#include "viewer/loader/LoaderMessage.h"

struct aiMesh;
struct aiScene;

// A texture as a mesh's material names it, before anything is read or uploaded.
struct TextureReference {
    std::string type;
    std::string path;
};

// One mesh of a model file on the CPU side: what Mesh uploads.
struct MeshData {
    std::vector<Vertex> vertices;
    // Triangles only, every index below the vertex count.
    std::vector<unsigned int> indices;
    // Diffuse, specular, normal, height, in that order.
    std::vector<TextureReference> textures;
};

// The outcome of reading a model file.
struct ModelFile {
    bool loaded = false;
    // The importer's error string when nothing was loaded.
    std::string error;
    std::vector<MeshData> meshes;
};

// How long the loader process may take over one file before it is ended.
constexpr std::chrono::milliseconds kLoaderTimeLimit{30000};

// The helper executable that reads model files, beside the running program.
std::string loaderProgramPath();

// Reads a model file with Assimp (triangulated, UVs flipped) in the loader process and turns
// its reply into mesh data. A loader that crashes, hangs past `limit` or answers nonsense gives
// an error like the importer's own.
ModelFile readModelFile(const std::string& path,
                        std::chrono::milliseconds limit = kLoaderTimeLimit);

// The mesh data of a loader reply; the second form empties the reply as it goes.
ModelFile modelFileOf(const LoaderReply& reply);
ModelFile modelFileOf(LoaderReply&& reply);

// Every mesh of the scene's node tree, depth first, parent before children.
std::vector<MeshData> sceneMeshData(const aiScene& scene);

// One mesh centred on its own bounding box, its faces checked, its normals computed where the
// file has none ("Mesh has no normals. Recalculating normals..." on standard output). Faces
// touching a NaN or infinite position are dropped, and only finite positions set the centre.
MeshData buildMeshData(const SceneMesh& mesh);
MeshData buildMeshData(const aiMesh& mesh, const aiScene& scene);

// True when no mesh has a triangle to draw.
bool holdsNoGeometry(const std::vector<MeshData>& meshes);

// The folder textures are looked for in: up to the last '/', or for a location with the "\\?\"
// prefix the last '\' or '/'; the whole path when there is none.
std::string modelDirectory(const std::string& path);

// The file a texture of a model in `directory` is read from.
std::string textureFileName(const std::string& directory, const std::string& path);
