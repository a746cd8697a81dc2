// The loader process run on a model file, its reply checked against the budget and decoded.
#include "viewer/LoaderRun.h"

#include "platform/ChildProcess.h"
#include "platform/Platform.h"

namespace {

// Far more than any model file a person prints; a runaway loader stops here.
constexpr std::size_t kLoaderReplyLimit = std::size_t(4) << 30;

std::string durationText(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) {
        return std::to_string(duration.count() / 1000) + " s";
    }
    return std::to_string(duration.count()) + " ms";
}

std::string mebibytes(std::size_t bytes) {
    return std::to_string((bytes + (std::size_t(1) << 20) - 1) >> 20) + " MiB";
}

std::string loaderFailure(const platform::ChildOutcome& outcome, std::chrono::milliseconds limit) {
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

}  // namespace

std::string loaderProgramPath() {
    return platform::programFilePath("meshkeep-loader", "../libexec/meshkeep/meshkeep-loader");
}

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

ModelFile readModelFile(const std::string& path, std::chrono::milliseconds limit,
                        const ModelBudget& budget, float fitRadius) {
    return readModelFileWith(loaderProgramPath(), path, limit, budget, fitRadius);
}

ModelFile readModelFileWith(const std::string& loaderProgram, const std::string& path,
                            std::chrono::milliseconds limit, const ModelBudget& budget,
                            float fitRadius) {
    ReplyHeader header;
    std::string overBudget;
    // The header and counts come first: a model over the budget, or bytes that are no reply,
    // stop the loader before the rest is read.
    const auto headerFits = [&header, &overBudget, &budget](const std::string& received) {
        if (header.state != HeaderState::Incomplete) {
            return true;
        }
        header = readReplyHeader(reinterpret_cast<const std::uint8_t*>(received.data()),
                                 received.size());
        if (header.state == HeaderState::Complete && header.loaded) {
            overBudget = overBudgetReason(header.counts, budget);
        }
        return header.state != HeaderState::Invalid && overBudget.empty();
    };
    platform::ChildOutcome outcome = platform::runChildProcess(
        loaderProgram, {path}, limit, kLoaderReplyLimit, kLoaderAddressSpaceLimit, headerFits);
    ModelFile result;
    if (!overBudget.empty()) {
        result.tooLarge = true;
        result.error = overBudget;
        return result;
    }
    if (header.state == HeaderState::Invalid) {
        result.error = "the model loader's reply is damaged: " + header.problem;
        return result;
    }
    if (outcome.ending != platform::ChildEnding::Exited || outcome.exitCode != 0) {
        result.error = loaderFailure(outcome, limit);
        return result;
    }
    DecodedReply decoded = decodeLoaderReply(
        reinterpret_cast<const std::uint8_t*>(outcome.output.data()), outcome.output.size());
    std::string().swap(outcome.output);
    if (!decoded.valid) {
        result.error = "the model loader's reply is damaged: " + decoded.problem;
        return result;
    }
    return modelFileOf(std::move(decoded.reply), fitRadius);
}
