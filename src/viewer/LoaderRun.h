// Running the loader process on a model file: its limits, its budget check, its failure texts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loader/LoaderLimits.h"
#include "loader/LoaderReply.h"
#include "platform/ChildProcess.h"
#include "platform/SharedMemory.h"
#include "viewer/MeshData.h"

// Where a read model's meshes are given: built as MeshData, or left in the loader's shared
// memory for an upload that reads them once.
enum class MeshDelivery { Built, InSharedMemory };

// Reads a model file with Assimp (triangulated, UVs flipped) in the loader process and turns
// its reply into mesh data. A loader that crashes, hangs past `limit` or answers nonsense gives
// an error like the importer's own. The reply's header is checked against `budget` as soon as
// it arrives: a model over it is refused (`tooLarge`) and the loader stopped before the rest
// of its reply is read. The model is framed to `fitRadius` (`modelFileOf`).
ModelFile readModelFile(const std::string& path, std::chrono::milliseconds limit = kLoaderTimeLimit,
                        const ModelBudget& budget = defaultModelBudget(),
                        float fitRadius = startViewFitRadius(kShippedViewerAspect));

// The same with another loader program, given the model path as its one argument and the
// shared memory for the mesh data as descriptor 3 (which it must seal).
ModelFile readModelFileWith(const std::string& loaderProgram, const std::string& path,
                            std::chrono::milliseconds limit, const ModelBudget& budget,
                            float fitRadius = startViewFitRadius(kShippedViewerAspect),
                            MeshDelivery delivery = MeshDelivery::Built);

// One run of the loader process that does not block the caller: its reply is read as it
// arrives through the toolkit's event loop (Fl::add_fd), with the same limits, budget check
// and failure texts as readModelFile; the meshes come InSharedMemory. `finished` is called once,
// from the event loop, with the outcome; it may destroy this run. A run destroyed before that ends
// and reaps its loader.
class LoaderRun {
public:
    using Finished = std::function<void(ModelFile)>;

    LoaderRun(std::chrono::milliseconds limit, const ModelBudget& budget, float fitRadius);
    ~LoaderRun();
    LoaderRun(const LoaderRun&) = delete;
    LoaderRun& operator=(const LoaderRun&) = delete;

    // Starts `loaderProgram` on `path`; a loader that cannot be started comes back at once as
    // the failure `finished` would have been given, and nothing is left waiting.
    std::optional<ModelFile> start(const std::string& loaderProgram, const std::string& path,
                                   Finished finished);
    // The loader runs, or its reply is being read.
    bool running() const { return static_cast<bool>(finished_); }

private:
    static void outputReady(int fd, void* data);
    static void timeLimitReached(void* data);
    static void reapPending(void* data);
    void readAvailable();
    void stopWaiting();
    // Ends the run with `outcome`: builds the model file and tells `finished_`.
    void finish(platform::ChildOutcome outcome);

    std::chrono::milliseconds limit_;
    ModelBudget budget_;
    float fitRadius_;
    platform::SharedMemoryFile memory_;
    platform::RunningChild child_;
    std::string received_;
    ReplyHeader header_;
    std::string overBudget_;
    Finished finished_;
};
