// The loader's limits, the model budget from the machine's memory, and the one line that
// refuses a model over it or tells how a run of the loader failed.
#include "loader/LoaderLimits.h"

#include <algorithm>
#include <optional>

#include "platform/Platform.h"
#include "text/ModelFormats.h"

namespace {

std::string durationText(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) {
        return std::to_string(duration.count() / 1000) + " s";
    }
    return std::to_string(duration.count()) + " ms";
}

std::string mebibytes(std::size_t bytes) {
    return std::to_string((bytes + (std::size_t(1) << 20) - 1) >> 20) + " MiB";
}

}  // namespace

ModelBudget defaultModelBudget() {
    ModelBudget budget;
    budget.bytes = platform::physicalMemoryBytes() / 4;
    if (budget.bytes == 0) {
        // Unknown memory: the vertex limit alone, as bytes.
        budget.bytes = kMaxModelVertices * kViewerVertexBytes;
    }
    return budget;
}

std::size_t modelBytes(const ReplyCounts& counts) {
    return counts.vertices * kViewerVertexBytes + counts.indices * sizeof(unsigned int);
}

std::string overBudgetReason(const ReplyCounts& counts, const ModelBudget& budget) {
    const std::size_t bytes = modelBytes(counts);
    if (counts.vertices <= budget.vertices && bytes <= budget.bytes) {
        return std::string();
    }
    return "the model is too large: " + std::to_string(counts.vertices) + " vertices, " +
           mebibytes(bytes) + "; the budget is " + std::to_string(budget.vertices) +
           " vertices and " + mebibytes(budget.bytes);
}

std::string loaderFailureText(const platform::ChildOutcome& outcome,
                              std::chrono::milliseconds limit) {
    switch (outcome.ending) {
        case platform::ChildEnding::Signalled:
            return "the model loader crashed (signal " + std::to_string(outcome.signal) + ", " +
                   platform::signalName(outcome.signal) + ")";
        case platform::ChildEnding::TimedOut:
            return "the model loader gave no answer within " + durationText(limit) +
                   " and was stopped";
        case platform::ChildEnding::OutputTooLarge:
        case platform::ChildEnding::Refused:
            return "the model loader sent more than the program accepts and was stopped";
        case platform::ChildEnding::NotStarted:
            return "the model loader could not be started: " + outcome.problem;
        case platform::ChildEnding::Exited:
            break;
    }
    return "the model loader failed (exit status " + std::to_string(outcome.exitCode) + ")";
}

std::string loaderProgramPath() {
    return platform::programFilePath("meshkeep-loader", "../libexec/meshkeep/meshkeep-loader");
}

namespace {

// A binary STL of 16 MiB (335,000 triangles) was measured at 95 MiB of address space in the
// loader and 311 MiB in the thumbnailer; an OBJ or binary PLY of as many bytes holds about as
// many vertices. A 3MF's model is deflated XML: a 2 MiB package may hold 20 MiB of it or more.
constexpr std::int64_t kSmallMeshFileBytes = std::int64_t(16) << 20;
constexpr std::int64_t kSmallThreeMfBytes = std::int64_t(2) << 20;

std::int64_t smallFileBytesOf(const std::string& path) {
    const std::optional<ModelFormat> format = modelFormatOf(path);
    if (!format) {
        return -1;
    }
    return *format == ModelFormat::ThreeMf ? kSmallThreeMfBytes : kSmallMeshFileBytes;
}

}  // namespace

std::size_t addressSpaceLimitFor(const std::vector<ModelFileSize>& files, std::size_t smallLimit) {
    const bool allSmall =
        !files.empty() && std::all_of(files.begin(), files.end(), [](const ModelFileSize& file) {
            return file.bytes >= 0 && file.bytes <= smallFileBytesOf(file.path);
        });
    return allSmall ? smallLimit : kLoaderAddressSpaceLimit;
}
