// Loading a model: the loader's meshes, their textures and their GL objects.
#include "viewer/Model.h"

#include <glm/gtc/matrix_transform.hpp>

#include "drawing/ModelDrawing.h"
#include "text/ModelFormats.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace {

// 3MF files are read by lib3mf, whose failures are told apart from Assimp's.
const char* failurePrefixOf(const ModelFile& file, const std::string& path) {
    // Tested before the path, since the budget refused this model and not one of the importers.
    if (file.tooLarge) {
        return "ERROR::MODEL::";
    }
    return isThreeMfPath(path) ? "ERROR::3MF::" : "ERROR::ASSIMP::";
}

}  // namespace

glm::mat4 Model::uprightMatrix() const {
    return uprightTurn(upAxis);
}

// Uses the size and scale that installMeshes stored, so the grid belongs to the meshes now held;
// after clear they are 0 and 1.
PlateGrid Model::plateGrid() const {
    return plateGridOf(trueSize, upAxis, scale);
}

// Either function may be empty; load, startLoad and clear then go ahead as if the right context
// were current.
Model::Model(std::function<bool()> makeContextCurrent,
             std::function<bool()> makeContextCurrentForRelease)
    : makeContextCurrent_(std::move(makeContextCurrent)),
      makeContextCurrentForRelease_(std::move(makeContextCurrentForRelease)) {}

Model::~Model() {
    clear();
}

// Computes the frame for a checked reply and either passes the shared memory on or builds the
// meshes from it. A reply that was not loaded returns early, as it has no received data to read.
ModelFile framedModelFile(CheckedReply reply, float fitRadius, MeshDelivery delivery) {
    ModelFile result;
    result.loaded = reply.loaded;
    result.tooLarge = reply.tooLarge;
    result.error = std::move(reply.error);
    if (!reply.loaded) {
        return result;
    }
    const ReplyView& view = reply.received->view;
    result.frame = modelFrameOf(view.meshes, fitRadius);
    // The meshes list stays empty on this path; takeModelFile tells the two deliveries apart by
    // whether received is set.
    if (delivery == MeshDelivery::InSharedMemory) {
        result.received = std::move(reply.received);
        return result;
    }
    result.meshes.reserve(view.meshes.size());
    for (const MeshView& mesh : view.meshes) {
        result.meshes.push_back(buildMeshData(mesh, result.frame));
    }
    return result;
}

ModelFile readModelFile(const std::string& path, std::chrono::milliseconds limit,
                        const ModelBudget& budget, float fitRadius) {
    return readModelFileWith(loaderProgramPath(), path, limit, budget, fitRadius);
}

ModelFile readModelFileWith(const std::string& loaderProgram, const std::string& path,
                            std::chrono::milliseconds limit, const ModelBudget& budget,
                            float fitRadius, MeshDelivery delivery) {
    return framedModelFile(runLoader(loaderProgram, path, limit, budget), fitRadius, delivery);
}

namespace {

ModelLoad noContext(const std::string& path) {
    std::cout << "ERROR::MODEL::NO_GL_CONTEXT: the viewer is not shown, not loaded: " << path
              << std::endl;
    return ModelLoad{false, "the viewer is not shown"};
}

}  // namespace

// Blocks until the loader ends. A load still under way is cancelled first, so its older result
// cannot replace this one, and the context is tested before the loader runs because the meshes
// could not be uploaded without it.
ModelLoad Model::load(std::string path) {
    cancelLoad();
    if (makeContextCurrent_ && !makeContextCurrent_()) {
        return noContext(path);
    }
    return takeModelFile(path, readModelFileWith(loaderProgram, path, loadTimeLimit, budget,
                                                 fitRadius, MeshDelivery::InSharedMemory));
}

// Calls finished before returning when there is no context or the loader cannot start; otherwise
// the call comes later from the event loop. Callers must cope with both.
void Model::startLoad(std::string path, std::function<void(const ModelLoad&)> finished) {
    cancelLoad();
    if (makeContextCurrent_ && !makeContextCurrent_()) {
        finished(noContext(path));
        return;
    }
    // Held locally until the start succeeds, so a failed start leaves pendingLoad_ empty.
    auto run = std::make_unique<LoaderRun>(loadTimeLimit, budget);
    std::optional<CheckedReply> failed = run->start(
        loaderProgram, path, [this, path, finished, radius = fitRadius](CheckedReply reply) {
            // The run ends with this call; it goes once the outcome is taken.
            const std::unique_ptr<LoaderRun> done = std::move(pendingLoad_);
            ModelFile file =
                framedModelFile(std::move(reply), radius, MeshDelivery::InSharedMemory);
            // The new meshes are made in the viewer's context, which may have changed meanwhile.
            const ModelLoad load = makeContextCurrent_ && !makeContextCurrent_()
                                       ? noContext(path)
                                       : takeModelFile(path, std::move(file));
            // Called last, with pendingLoad_ already empty, so the listener may start another
            // load. The run is destroyed as this lambda returns, which works because
            // LoaderRun::finish moved the callback into a local and touches no member afterwards.
            finished(load);
        });
    if (failed) {
        finished(takeModelFile(
            path, framedModelFile(std::move(*failed), fitRadius, MeshDelivery::InSharedMemory)));
        return;
    }
    // Storing the run after its start is early enough: its callback comes from the event loop, not
    // from within start.
    pendingLoad_ = std::move(run);
}

// Destroying the run ends its loader process. The meshes shown stay, and without a pending load
// nothing happens.
void Model::cancelLoad() {
    pendingLoad_.reset();
}

// A failed file leaves the current meshes in place. A file that loads but has no triangles still
// replaces them and counts as a success, with only a message printed.
ModelLoad Model::takeModelFile(const std::string& path, ModelFile file) {
    if (!file.loaded) {
        std::cout << failurePrefixOf(file, path) << file.error << std::endl;
        return ModelLoad{false, file.error};
    }
    bool empty = true;
    if (file.received) {
        empty = uploadReceived(*file.received, path, file.frame);
        // The loader's shared memory goes as soon as GL holds the meshes.
        file.received.reset();
    } else {
        // Asked before the next line moves the meshes away.
        empty = holdsNoGeometry(file.meshes);
        replaceMeshes(std::move(file.meshes), path, file.frame);
    }
    if (empty) {
        std::cout << "Model holds no drawable geometry: " << path << std::endl;
    }
    return ModelLoad{true, ""};
}

// Uploads straight from the mapped reply, which must stay mapped until this returns. True means
// that no triangle was uploaded.
bool Model::uploadReceived(const ReceivedReply& received, const std::string& modelPath,
                           const ModelFrame& frame) {
    directory = modelDirectory(modelPath);
    std::size_t triangles = 0;
    std::vector<Mesh> replacement =
        uploadMeshViews(received.view.meshes, frame, directory, loadedTextures, texturePixelLimit,
                        bufferLimit, triangles);
    installMeshes(std::move(replacement), frame, triangles);
    return triangles == 0;
}

void Model::replaceMeshes(std::vector<MeshData> data, const std::string& modelPath,
                          const ModelFrame& frame) {
    directory = modelDirectory(modelPath);
    std::size_t triangles = 0;
    std::vector<Mesh> replacement = uploadMeshData(std::move(data), directory, loadedTextures,
                                                   texturePixelLimit, bufferLimit, triangles);
    installMeshes(std::move(replacement), frame, triangles);
}

void Model::installMeshes(std::vector<Mesh> replacement, const ModelFrame& frame,
                          std::size_t triangles) {
    // The new meshes have their own GL names, made while the old ones still existed.
    meshes = std::move(replacement);
    // Runs after the swap, so that use is judged by the new meshes; before it, their textures
    // would count as unused.
    loadedTextures.keepOnlyUsedBy(meshes);
    trueSize = frame.trueSize;
    scale = frame.scale;
    triangleCount = triangles;
    // Told last, so the listener sees meshes, size, scale and triangle count that belong together.
    if (meshesReplacedListener) {
        meshesReplacedListener();
    }
}

// When the release context cannot be made current, the GL names are forgotten before the lists are
// emptied: the objects went with their context, and deleting by name in another one could hit
// unrelated objects. Unlike installMeshes, this does not call the listener.
void Model::clear() {
    if (makeContextCurrentForRelease_ && !makeContextCurrentForRelease_()) {
        for (Mesh& mesh : meshes) {
            mesh.forgetGL();
        }
        loadedTextures.forgetGL();
    }
    meshes.clear();
    loadedTextures.clear();
    trueSize = glm::vec3(0.0f);
    scale = 1.0;
    triangleCount = 0;
}
