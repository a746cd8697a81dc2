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
    // The model is larger than the budget; `error` says by how much.
    bool tooLarge = false;
    // The importer's error string when nothing was loaded.
    std::string error;
    std::vector<MeshData> meshes;
};

// How long the loader process may take over one file before it is ended.
constexpr std::chrono::milliseconds kLoaderTimeLimit{30000};

// The address space the loader process runs in: the importer fails inside it, not the machine.
constexpr std::size_t kLoaderAddressSpaceLimit = std::size_t(4) << 30;

// The most vertices a model may have, whatever the machine.
constexpr std::size_t kMaxModelVertices = 40000000;

// The largest model a load accepts: its vertex count, and the bytes its meshes take as the
// viewer keeps them (`modelBytes`).
struct ModelBudget {
    std::size_t vertices = kMaxModelVertices;
    std::size_t bytes = 0;
};

// At most 40 million vertices and a quarter of the machine's physical memory.
ModelBudget defaultModelBudget();

// The memory of a model's meshes as the viewer keeps them and hands them to GL: one Vertex for
// each vertex and four bytes for each face index.
std::size_t modelBytes(const ReplyCounts& counts);

// Why a model of these counts is refused, or empty when it fits the budget.
std::string overBudgetReason(const ReplyCounts& counts, const ModelBudget& budget);

// The helper executable that reads model files, beside the running program.
std::string loaderProgramPath();

// Reads a model file with Assimp (triangulated, UVs flipped) in the loader process and turns
// its reply into mesh data. A loader that crashes, hangs past `limit` or answers nonsense gives
// an error like the importer's own. The reply's header is checked against `budget` as soon as
// it arrives: a model over it is refused (`tooLarge`) and the loader stopped before the rest
// of its reply is read.
ModelFile readModelFile(const std::string& path, std::chrono::milliseconds limit = kLoaderTimeLimit,
                        const ModelBudget& budget = defaultModelBudget());

// The same with another loader program, given the model path as its one argument.
ModelFile readModelFileWith(const std::string& loaderProgram, const std::string& path,
                            std::chrono::milliseconds limit, const ModelBudget& budget);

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
