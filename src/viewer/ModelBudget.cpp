// The model budget from the machine's memory, and the one line that refuses a model over it.
#include "viewer/ModelBudget.h"

#include "drawing/Mesh.h"
#include "platform/Platform.h"

namespace {

std::string mebibytes(std::size_t bytes) {
    return std::to_string((bytes + (std::size_t(1) << 20) - 1) >> 20) + " MiB";
}

}  // namespace

ModelBudget defaultModelBudget() {
    ModelBudget budget;
    budget.bytes = platform::physicalMemoryBytes() / 4;
    if (budget.bytes == 0) {
        // Unknown memory: the vertex limit alone, as bytes.
        budget.bytes = kMaxModelVertices * sizeof(Vertex);
    }
    return budget;
}

std::size_t modelBytes(const ReplyCounts& counts) {
    return counts.vertices * sizeof(Vertex) + counts.indices * sizeof(unsigned int);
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
