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

#include "drawing/MeshData.h"
#include "loader/LoaderReply.h"
#include "platform/ChildProcess.h"
#include "platform/SharedMemory.h"
#include "viewer/ModelBudget.h"

// How long the loader process may take over one file before it is ended.
constexpr std::chrono::milliseconds kLoaderTimeLimit{30000};

// The address space the loader process runs in: the importer fails inside it, not the machine.
constexpr std::size_t kLoaderAddressSpaceLimit = std::size_t(4) << 30;

// The address space of a background helper (the loader measuring, the thumbnailer) whose model
// files are all small: a quarter of the full limit, and still three times what the largest
// small file was seen to need.
constexpr std::size_t kSmallModelAddressSpaceLimit = std::size_t(1) << 30;

// A model file and its size in bytes, as a background job is given it.
struct ModelFileSize {
    std::string path;
    std::int64_t bytes = -1;
};

// The address space a background helper is given for a job on `files`:
// kSmallModelAddressSpaceLimit when every file is small enough that its model cannot need more
// (an STL, OBJ or PLY of at most 16 MiB, a 3MF, which is compressed, of at most 2 MiB), else
// kLoaderAddressSpaceLimit; a file of unknown size (negative) or of another kind is not small.
// A job that fails under the small limit is tried once more with the full one; tests give a
// smaller small limit.
std::size_t addressSpaceLimitFor(const std::vector<ModelFileSize>& files,
                                 std::size_t smallLimit = kSmallModelAddressSpaceLimit);

// Why a run of the loader that did not end with a reply failed, in the words of a failed load.
std::string loaderFailureText(const platform::ChildOutcome& outcome,
                              std::chrono::milliseconds limit);

// Where a read model's meshes are given: built as MeshData, or left in the loader's shared
// memory for an upload that reads them once.
enum class MeshDelivery { Built, InSharedMemory };

// The helper executable that reads model files, beside the running program.
std::string loaderProgramPath();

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
