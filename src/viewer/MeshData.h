// The CPU side of a model: mesh data built from a loader reply, and where its textures lie.
#pragma once

#include <string>
#include <vector>

#include "loader/LoaderReply.h"
#include "viewer/Mesh.h"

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

// The mesh data of a loader reply; the second form empties the reply as it goes.
ModelFile modelFileOf(const LoaderReply& reply);
ModelFile modelFileOf(LoaderReply&& reply);

// One mesh centred on its own bounding box, its faces checked, its normals computed where the
// file has none ("Mesh has no normals. Recalculating normals..." on standard output). Faces
// touching a NaN or infinite position are dropped, and only finite positions set the centre.
MeshData buildMeshData(const SceneMesh& mesh);

// True when no mesh has a triangle to draw.
bool holdsNoGeometry(const std::vector<MeshData>& meshes);

// The folder textures are looked for in: up to the last '/', or for a location with the "\\?\"
// prefix the last '\' or '/'; the whole path when there is none.
std::string modelDirectory(const std::string& path);

// The file a texture of a model in `directory` is read from.
std::string textureFileName(const std::string& directory, const std::string& path);
