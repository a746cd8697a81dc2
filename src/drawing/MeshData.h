// The CPU side of a model: mesh data built from a loader reply, and where its textures lie.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "drawing/Camera.h"
#include "drawing/Mesh.h"
#include "loader/LoaderReply.h"
#include "platform/SharedMemory.h"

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
    // Each vertex's own colour, or empty where the file gives none.
    std::vector<VertexColor> colors;
    // Diffuse, specular, normal, height, in that order.
    std::vector<TextureReference> textures;
    // The material's own colour, used where no diffuse texture covers the mesh.
    std::optional<glm::vec3> diffuseColor;
    // The diffuse image the model file holds itself; it comes before `textures`' diffuse maps.
    std::optional<EmbeddedImage> diffuseImage;
    // The file gave no normals (see Mesh::faceNormals).
    bool faceNormals = false;
};

// How a model's positions are placed for the view: the centre of the bounding box of all its
// meshes goes to the origin, then everything is scaled by `scale` about it.
struct ModelFrame {
    glm::dvec3 centre{0.0};
    double scale = 1.0;
    // The size of that bounding box in the file's own units, before scaling.
    glm::vec3 trueSize{0.0f};
};

// A loader's reply as received: its mesh data mapped read-only, and the checked view into it.
struct ReceivedReply {
    platform::ReadOnlyMapping bulk;
    ReplyView view;
};

// The outcome of reading a model file.
struct ModelFile {
    bool loaded = false;
    // The model is larger than the budget; `error` says by how much.
    bool tooLarge = false;
    // The importer's error string when nothing was loaded.
    std::string error;
    std::vector<MeshData> meshes;
    // Where the meshes' positions were placed from.
    ModelFrame frame;
    // The meshes still as the loader sent them, in its shared memory, when the load leaves
    // them there for the upload to read once (`meshes` is then empty).
    std::shared_ptr<const ReceivedReply> received;
};

// The mesh data of a loader reply, framed so that the model's bounding sphere has `fitRadius`;
// the second form empties the reply as it goes.
ModelFile modelFileOf(const LoaderReply& reply,
                      float fitRadius = startViewFitRadius(kShippedViewerAspect));
ModelFile modelFileOf(LoaderReply&& reply,
                      float fitRadius = startViewFitRadius(kShippedViewerAspect));

// Centres the model on the bounding box of the finite positions of all its meshes and scales it
// so that the sphere about that box has `fitRadius`. A model without extent keeps its size.
ModelFrame modelFrameOf(const std::vector<SceneMesh>& meshes, float fitRadius);
ModelFrame modelFrameOf(const std::vector<MeshView>& meshes, float fitRadius);
// The same for the model as the rotation `turn` shows it: the box is that of the turned
// positions (`trueSize` its size), and its centre is given back in the file's own space, so that
// the meshes drawn with `turn` as their model matrix have that centre at the origin.
ModelFrame modelFrameOf(const std::vector<MeshView>& meshes, float fitRadius,
                        const glm::mat4& turn);

// The triangles of a mesh's faces, fanned; points, lines and faces touching a missing, NaN or
// infinite position are dropped.
std::vector<unsigned int> triangleIndicesOf(const MeshView& mesh);

// Writes the mesh's `vertexCount` vertices placed by `frame` into `out`, every field of each,
// without reading `out`; where the file has no normals they are computed over `triangles`.
void writeVertices(const MeshView& mesh, const ModelFrame& frame,
                   const std::vector<unsigned int>& triangles, Vertex* out);
void writeVertices(const MeshView& mesh, const ModelFrame& frame,
                   const std::vector<unsigned int>& triangles, PositionNormal* out);

// The textures a mesh's material names, as the viewer calls them.
std::vector<TextureReference> textureReferencesOf(const SceneMesh& material);

// One mesh placed by `frame`, its faces checked, its normals computed where the file has none
// ("Mesh has no normals. Recalculating normals..." on standard output). Faces touching a NaN or
// infinite position are dropped.
MeshData buildMeshData(const SceneMesh& mesh, const ModelFrame& frame);
MeshData buildMeshData(const MeshView& mesh, const ModelFrame& frame);

// True when no mesh has a triangle to draw.
bool holdsNoGeometry(const std::vector<MeshData>& meshes);

// The folder textures are looked for in: up to the last '/', or for a location with the "\\?\"
// prefix the last '\' or '/'; the whole path when there is none.
std::string modelDirectory(const std::string& path);

// The file a texture of a model in `directory` is read from; a backslash in the material's path
// is a folder separator, as in materials written on Windows.
std::string textureFileName(const std::string& directory, const std::string& path);
