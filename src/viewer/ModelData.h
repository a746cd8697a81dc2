#pragma once

#include <string>
#include <vector>

#include "viewer/Mesh.h"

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

// Reads a model file with Assimp (triangulated, UVs flipped) and turns it into mesh data.
ModelFile readModelFile(const std::string& path);

// Every mesh of the scene's node tree, depth first, parent before children.
std::vector<MeshData> sceneMeshData(const aiScene& scene);

// One mesh centred on its own bounding box, its faces checked, its normals computed where the
// file has none ("Mesh has no normals. Recalculating normals..." on standard output).
MeshData buildMeshData(const aiMesh& mesh, const aiScene& scene);

// The folder textures are looked for in: up to the last '/', or for a location with the "\\?\"
// prefix the last '\' or '/'; the whole path when there is none.
std::string modelDirectory(const std::string& path);

// The file a texture of a model in `directory` is read from.
std::string textureFileName(const std::string& directory, const std::string& path);
