// Running the loader process on a model file: its limits, the model budget, its failure texts.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "loader/LoaderReply.h"
#include "viewer/MeshData.h"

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
// of its reply is read. The model is framed to `fitRadius` (`modelFileOf`).
ModelFile readModelFile(const std::string& path, std::chrono::milliseconds limit = kLoaderTimeLimit,
                        const ModelBudget& budget = defaultModelBudget(),
                        float fitRadius = startViewFitRadius(kShippedViewerAspect));

// The same with another loader program, given the model path as its one argument.
ModelFile readModelFileWith(const std::string& loaderProgram, const std::string& path,
                            std::chrono::milliseconds limit, const ModelBudget& budget,
                            float fitRadius = startViewFitRadius(kShippedViewerAspect));
