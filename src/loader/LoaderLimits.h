// The loader program's limits: where it lies, its time and address space, the model budget (the
// largest model a load accepts, whatever reads it: the window's loader process or the
// thumbnailer), and the words of a refusal or a failed run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "loader/LoaderReply.h"
#include "platform/ChildProcess.h"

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

// The helper executable that reads model files, beside the running program.
std::string loaderProgramPath();

// The bytes of one vertex as the viewer keeps it and hands it to GL (its Vertex).
constexpr std::size_t kViewerVertexBytes = 88;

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
