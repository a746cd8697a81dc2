// The loader process run on a model file, its reply checked against the budget and viewed.
#include "viewer/LoaderRun.h"

#include <cstddef>
#include <cstdint>

#include "platform/ChildProcess.h"

// The model budget counts a model's bytes as the viewer keeps its vertices.
static_assert(sizeof(Vertex) == kViewerVertexBytes);

namespace {

// Far more than any model file a person prints; a runaway loader stops here.
constexpr std::size_t kLoaderReplyLimit = std::size_t(4) << 30;
// Plain pages: the loader writes its large arrays once each, and the kernel's zeroing of fresh
// huge pages cost it more than the page faults they spare (the model-load benchmark times both).
constexpr platform::ChildMemory kLoaderMemory = platform::ChildMemory::Plain;

// Reads the header of a reply as it arrives and holds it against the budget.
bool headerFits(const std::string& received, const ModelBudget& budget, ReplyHeader& header,
                std::string& overBudget) {
    // Once the header is settled, later chunks pass without being parsed again. A refusal is
    // therefore given once, by the call that settles the header, and the caller must stop at that
    // first false.
    if (header.state != HeaderState::Incomplete) {
        return true;
    }
    // Parses from the first byte each time, since a header may arrive split over several reads; an
    // incomplete one is no reason to stop.
    header =
        readReplyHeader(reinterpret_cast<const std::uint8_t*>(received.data()), received.size());
    // A reply that reports a failed load is not held against the budget; its error text is to
    // reach the user.
    if (header.state == HeaderState::Complete && header.loaded) {
        overBudget = overBudgetReason(header.counts, budget);
    }
    return header.state != HeaderState::Invalid && overBudget.empty();
}

// The reply's mesh data, once the loader has ended: sealed shared memory, mapped read-only.
std::shared_ptr<ReceivedReply> receiveReply(const std::string& message, int memory,
                                            std::string& problem) {
    // The mapping and the view made over it live in one shared object, so the mapped bytes stay in
    // place as long as someone holds the view.
    auto received = std::make_shared<ReceivedReply>();
    if (!received->bulk.mapSealed(memory, problem)) {
        return nullptr;
    }
    received->view = viewLoaderReply(reinterpret_cast<const std::uint8_t*>(message.data()),
                                     message.size(), received->bulk.data(), received->bulk.size());
    if (!received->view.valid) {
        problem = received->view.problem;
        return nullptr;
    }
    return received;
}

// What a finished run of the loader gives: its refusal, its failure or its reply.
CheckedReply checkedReplyOf(const platform::ChildOutcome& outcome, const ReplyHeader& header,
                            const std::string& overBudget, std::chrono::milliseconds limit,
                            const platform::SharedMemoryFile& memory) {
    CheckedReply result;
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
        result.error = loaderFailureText(outcome, limit);
        return result;
    }
    std::string problem;
    std::shared_ptr<ReceivedReply> received =
        receiveReply(outcome.output, memory.descriptor(), problem);
    if (!received) {
        result.error = "the model loader's reply is damaged: " + problem;
        return result;
    }
    result.loaded = received->view.loaded;
    result.error = received->view.error;
    if (result.loaded) {
        result.received = std::move(received);
    }
    return result;
}

// The reply is read in large pieces, several to a turn of the event loop.
OutputReading loaderReading(std::chrono::milliseconds limit) {
    OutputReading reading;
    reading.timeLimit = limit;
    reading.outputLimit = kLoaderReplyLimit;
    reading.readBytes = std::size_t(4) << 20;
    reading.readsPerTurn = 16;
    return reading;
}

}  // namespace

CheckedReply runLoader(const std::string& loaderProgram, const std::string& path,
                       std::chrono::milliseconds limit, const ModelBudget& budget) {
    ReplyHeader header;
    std::string overBudget;
    // The header and counts come first: a model over the budget, or bytes that are no reply,
    // stop the loader before the rest is read.
    const auto check = [&header, &overBudget, &budget](const std::string& received) {
        return headerFits(received, budget, header, overBudget);
    };
    platform::ChildOutcome outcome;
    const platform::SharedMemoryFile memory =
        platform::SharedMemoryFile::create("meshkeep-model", outcome.problem);
    if (memory.isOpen()) {
        outcome = platform::runChildProcess(loaderProgram, {path}, limit, kLoaderReplyLimit,
                                            kLoaderAddressSpaceLimit, check, memory.descriptor(),
                                            kLoaderMemory);
    }
    return checkedReplyOf(outcome, header, overBudget, limit, memory);
}

LoaderRun::LoaderRun(std::chrono::milliseconds limit, const ModelBudget& budget)
    : limit_(limit), budget_(budget), child_(toolkitEventLoop()) {}

std::optional<CheckedReply> LoaderRun::start(const std::string& loaderProgram,
                                             const std::string& path, Finished finished) {
    platform::ChildOutcome outcome;
    memory_ = platform::SharedMemoryFile::create("meshkeep-model", outcome.problem);
    if (!memory_.isOpen() || !child_.start(loaderProgram, {path}, kLoaderAddressSpaceLimit,
                                           outcome.problem, memory_.descriptor(), kLoaderMemory)) {
        return checkedReplyOf(outcome, header_, overBudget_, limit_, memory_);
    }
    finished_ = std::move(finished);
    child_.watch(
        loaderReading(limit_),
        [this](const std::string& received) {
            return headerFits(received, budget_, header_, overBudget_) ? OutputProgress::Unchanged
                                                                       : OutputProgress::Refused;
        },
        [this](platform::ChildOutcome ended) { finish(std::move(ended)); });
    return std::nullopt;
}

void LoaderRun::finish(platform::ChildOutcome outcome) {
    CheckedReply reply = checkedReplyOf(outcome, header_, overBudget_, limit_, memory_);
    // The mapping holds the pages now; the descriptor is not needed to read them.
    memory_ = platform::SharedMemoryFile();
    // Told last: the listener may end this run.
    const Finished finished = std::move(finished_);
    finished_ = nullptr;
    finished(std::move(reply));
}
