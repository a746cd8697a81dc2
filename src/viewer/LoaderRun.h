// Running the loader process on a model file and checking its reply against the budget.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "background/WatchedChild.h"
#include "drawing/MeshData.h"
#include "loader/LoaderLimits.h"
#include "loader/LoaderReply.h"
#include "platform/ChildProcess.h"
#include "platform/SharedMemory.h"

// What the loader gave for one model file, checked: its whole reply in shared memory, mapped
// and viewed, or why there is none.
struct CheckedReply {
    // The file was read; `received` holds its meshes as the loader sent them.
    bool loaded = false;
    // The model is larger than the budget; `error` says by how much.
    bool tooLarge = false;
    // The importer's error, or what became of the loader process, when nothing was loaded.
    std::string error;
    std::shared_ptr<ReceivedReply> received;
};

// Runs `loaderProgram` on `path` and waits for its reply. The program is given the model path as
// its one argument and the shared memory for the mesh data as descriptor 3 (which it must seal).
// A loader that crashes, hangs past `limit` or answers nonsense gives an error like the
// importer's own. The reply's header is checked against `budget` as soon as it arrives: a model
// over it is refused (`tooLarge`) and the loader stopped before the rest of its reply is read.
CheckedReply runLoader(const std::string& loaderProgram, const std::string& path,
                       std::chrono::milliseconds limit, const ModelBudget& budget);

// One run of the loader process that does not block the caller: its reply is read as it
// arrives through the toolkit's event loop, a WatchedChild, with the same limits, budget check
// and failure texts as runLoader. `finished` is called once, from the event loop, with the
// checked reply; it may destroy this run. A run destroyed before that ends and reaps its loader.
class LoaderRun {
public:
    using Finished = std::function<void(CheckedReply)>;

    LoaderRun(std::chrono::milliseconds limit, const ModelBudget& budget);
    LoaderRun(const LoaderRun&) = delete;
    LoaderRun& operator=(const LoaderRun&) = delete;

    // Starts `loaderProgram` on `path`; a loader that cannot be started comes back at once as
    // the failure `finished` would have been given, and nothing is left waiting.
    std::optional<CheckedReply> start(const std::string& loaderProgram, const std::string& path,
                                      Finished finished);
    // The loader runs, or its reply is being read.
    bool running() const { return static_cast<bool>(finished_); }

private:
    // Ends the run with `outcome`: checks the reply and tells `finished_`.
    void finish(platform::ChildOutcome outcome);

    std::chrono::milliseconds limit_;
    ModelBudget budget_;
    platform::SharedMemoryFile memory_;
    WatchedChild child_;
    ReplyHeader header_;
    std::string overBudget_;
    Finished finished_;
};
