// Model: the meshes and textures of the file shown, and their GL objects.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing/Mesh.h"
#include "drawing/ModelDrawing.h"
#include "drawing/Surroundings.h"
#include "drawing/Textures.h"
#include "viewer/LoaderRun.h"

// Where a read model's meshes are given: built as MeshData, or left in the loader's shared
// memory for an upload that reads them once.
enum class MeshDelivery { Built, InSharedMemory };

// The model file of a checked reply, framed so that the model's bounding sphere has
// `fitRadius` (modelFrameOf): its meshes built, or with InSharedMemory left where the loader put
// them; a reply without a model gives its refusal or failure.
ModelFile framedModelFile(CheckedReply reply, float fitRadius, MeshDelivery delivery);

// Reads a model file with Assimp (triangulated, UVs flipped) in the loader process (runLoader)
// and turns its reply into mesh data framed to `fitRadius`.
ModelFile readModelFile(const std::string& path, std::chrono::milliseconds limit = kLoaderTimeLimit,
                        const ModelBudget& budget = defaultModelBudget(),
                        float fitRadius = startViewFitRadius(kShippedViewerAspect));

// The same with another loader program, given the model path as its one argument and the
// shared memory for the mesh data as descriptor 3 (which it must seal).
ModelFile readModelFileWith(const std::string& loaderProgram, const std::string& path,
                            std::chrono::milliseconds limit, const ModelBudget& budget,
                            float fitRadius = startViewFitRadius(kShippedViewerAspect),
                            MeshDelivery delivery = MeshDelivery::Built);

// What became of one load.
struct ModelLoad {
    // The meshes were replaced by those of the file (which may hold nothing to draw).
    bool loaded = false;
    // Why not, in the loader's words, when they were not.
    std::string error;
};

// The meshes of the model file loaded last, and the textures they use, which own their GL
// objects. GL objects are made and released only with the viewer's context current.
class Model {
public:
    // `makeContextCurrent` is asked before every load; false means there is no context to load
    // into, and the model stays as it is. `makeContextCurrentForRelease` is asked before the
    // model lets its GL objects go (`clear`, its end); false means the context is gone and took
    // them with it. Either may be empty where the caller keeps the context current.
    Model(std::function<bool()> makeContextCurrent,
          std::function<bool()> makeContextCurrentForRelease);
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Reads the file, framed to `fitRadius`, and replaces the meshes; prints "ERROR::ASSIMP::" (for
    // a 3MF file "ERROR::3MF::") and the importer's error (or what became of the loader process)
    // and keeps the previous meshes when the file cannot be read. A model over `budget` is refused
    // with one "ERROR::MODEL::" line and also keeps them. Either failure comes back with its error;
    // whoever shows the model decides what stays on screen. A file without a single triangle
    // replaces them too, with one line saying so.
    ModelLoad load(std::string path);
    // The same without waiting: the loader runs while the event loop goes on, and the meshes
    // shown stay until the new ones are ready (or the load fails), when `finished` is told the
    // outcome. A newer load, `cancelLoad` or the model's end supersedes it: its loader is ended
    // and reaped, and its `finished` never called. A load that cannot begin (no window to load
    // into, no loader) is told before this returns.
    void startLoad(std::string path, std::function<void(const ModelLoad&)> finished);
    // Gives up the load in progress, if any.
    void cancelLoad();
    // A load started by startLoad has not finished yet.
    bool loading() const { return pendingLoad_ != nullptr; }
    // Replaces the meshes with uploaded copies of `data`, releasing the GL objects of the
    // meshes and textures it drops (the context must be current). `modelPath` is where the data
    // was read from, `frame` how its positions were placed. Tells `meshesReplacedListener`.
    void replaceMeshes(std::vector<MeshData> data, const std::string& modelPath,
                       const ModelFrame& frame = ModelFrame());
    // Releases every GL object the model holds and empties it.
    void clear();

    ModelTextures loadedTextures;
    std::vector<Mesh> meshes;
    std::string directory;
    // The model shown: its bounding box in the file's units before it was scaled for the view,
    // the scale applied, and its triangles.
    glm::vec3 trueSize{0.0f};
    double scale = 1.0;
    std::size_t triangleCount = 0;
    // Which of the file's axes stands up from the plate, for every file shown (the viewer's
    // choice, not the file's).
    UpAxis upAxis = UpAxis::Z;
    // Turns the model so that its up axis is the view's.
    glm::mat4 uprightMatrix() const;
    // The plate the model shown stands on.
    PlateGrid plateGrid() const;
    // The radius a load scales the model's bounding sphere to; the viewer sets it for its shape.
    float fitRadius = startViewFitRadius(kShippedViewerAspect);
    // How long one file may take in the loader process.
    std::chrono::milliseconds loadTimeLimit = kLoaderTimeLimit;
    // The largest model a load accepts.
    ModelBudget budget = defaultModelBudget();
    // The most bytes one GL buffer of a mesh holds.
    std::size_t bufferLimit = kVertexBufferLimit;
    // The most pixels a texture image may declare before it is decoded.
    std::size_t texturePixelLimit = kTexturePixelLimit;
    // Told when the meshes of another model replace those shown.
    std::function<void()> meshesReplacedListener;

    // The program the loads run; the shipped loader unless a caller sets another.
    std::string loaderProgram = loaderProgramPath();

private:
    // Replaces the meshes with those of `file`, or reports why it holds none.
    ModelLoad takeModelFile(const std::string& path, ModelFile file);
    // Uploads the meshes of a reply still in the loader's shared memory in place of those
    // shown; true when they hold no triangle.
    bool uploadReceived(const ReceivedReply& received, const std::string& modelPath,
                        const ModelFrame& frame);
    // Puts `replacement` in place of the meshes shown, releasing what they alone used.
    void installMeshes(std::vector<Mesh> replacement, const ModelFrame& frame,
                       std::size_t triangles);

    std::function<bool()> makeContextCurrent_;
    std::function<bool()> makeContextCurrentForRelease_;
    std::unique_ptr<LoaderRun> pendingLoad_;
};
