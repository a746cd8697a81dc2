// The loader process run on a model file, its reply checked against the budget and decoded.
#include "viewer/LoaderRun.h"

#include <FL/Fl.H>


#include "platform/ChildProcess.h"

// The model budget counts a model's bytes as the viewer keeps its vertices.
static_assert(sizeof(Vertex) == kViewerVertexBytes);

namespace {

// Far more than any model file a person prints; a runaway loader stops here.
constexpr std::size_t kLoaderReplyLimit = std::size_t(4) << 30;
// The importer's and the reply's large arrays are written once each: huge pages spare the
// loader most of its page faults.
constexpr platform::ChildMemory kLoaderMemory = platform::ChildMemory::HugePages;

// Reads the header of a reply as it arrives and holds it against the budget.
bool headerFits(const std::string& received, const ModelBudget& budget, ReplyHeader& header,
                std::string& overBudget) {
    if (header.state != HeaderState::Incomplete) {
        return true;
    }
    header =
        readReplyHeader(reinterpret_cast<const std::uint8_t*>(received.data()), received.size());
    if (header.state == HeaderState::Complete && header.loaded) {
        overBudget = overBudgetReason(header.counts, budget);
    }
    return header.state != HeaderState::Invalid && overBudget.empty();
}

// The reply's mesh data, once the loader has ended: sealed shared memory, mapped read-only.
std::shared_ptr<ReceivedReply> receiveReply(const std::string& message, int memory,
                                            std::string& problem) {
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

// What a finished run of the loader gives: its refusal, its failure or its model, whose meshes
// are built or, with `delivery` InSharedMemory, left where the loader put them.
ModelFile modelFileOfRun(platform::ChildOutcome outcome, const ReplyHeader& header,
                         const std::string& overBudget, std::chrono::milliseconds limit,
                         float fitRadius, const platform::SharedMemoryFile& memory,
                         MeshDelivery delivery) {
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
    const ReplyView& view = received->view;
    result.loaded = view.loaded;
    result.error = view.error;
    if (!view.loaded) {
        return result;
    }
    result.frame = modelFrameOf(view.meshes, fitRadius);
    if (delivery == MeshDelivery::InSharedMemory) {
        result.received = std::move(received);
        return result;
    }
    result.meshes.reserve(view.meshes.size());
    for (const MeshView& mesh : view.meshes) {
        result.meshes.push_back(buildMeshData(mesh, result.frame));
    }
    return result;
}

}  // namespace

ModelFile readModelFile(const std::string& path, std::chrono::milliseconds limit,
                        const ModelBudget& budget, float fitRadius) {
    return readModelFileWith(loaderProgramPath(), path, limit, budget, fitRadius);
}

ModelFile readModelFileWith(const std::string& loaderProgram, const std::string& path,
                            std::chrono::milliseconds limit, const ModelBudget& budget,
                            float fitRadius, MeshDelivery delivery) {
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
    return modelFileOfRun(std::move(outcome), header, overBudget, limit, fitRadius, memory,
                          delivery);
}

LoaderRun::LoaderRun(std::chrono::milliseconds limit, const ModelBudget& budget, float fitRadius)
    : limit_(limit), budget_(budget), fitRadius_(fitRadius) {}

LoaderRun::~LoaderRun() {
    stopWaiting();
}

std::optional<ModelFile> LoaderRun::start(const std::string& loaderProgram, const std::string& path,
                                          Finished finished) {
    platform::ChildOutcome outcome;
    memory_ = platform::SharedMemoryFile::create("meshkeep-model", outcome.problem);
    if (!memory_.isOpen() || !child_.start(loaderProgram, {path}, kLoaderAddressSpaceLimit,
                                           outcome.problem, memory_.descriptor(), kLoaderMemory)) {
        return modelFileOfRun(std::move(outcome), header_, overBudget_, limit_, fitRadius_, memory_,
                              MeshDelivery::InSharedMemory);
    }
    finished_ = std::move(finished);
    Fl::add_fd(child_.outputDescriptor(), FL_READ, outputReady, this);
    Fl::add_timeout(std::chrono::duration<double>(limit_).count(), timeLimitReached, this);
    return std::nullopt;
}

void LoaderRun::stopWaiting() {
    if (child_.outputDescriptor() >= 0) {
        Fl::remove_fd(child_.outputDescriptor());
    }
    Fl::remove_timeout(timeLimitReached, this);
    Fl::remove_timeout(reapPending, this);
    // A run given up ends its loader; the destructor of the child reaps it.
    child_.end(platform::ChildEnding::TimedOut);
}

void LoaderRun::outputReady(int, void* data) {
    static_cast<LoaderRun*>(data)->readAvailable();
}

void LoaderRun::readAvailable() {
    // Bounded, so that a fast writer cannot hold the event loop for long.
    constexpr std::size_t kChunk = std::size_t(4) << 20;
    constexpr int kReadsPerTurn = 16;
    platform::ChildOutcome outcome;
    for (int turn = 0; turn < kReadsPerTurn; ++turn) {
        const std::size_t before = received_.size();
        const int descriptor = child_.outputDescriptor();
        const platform::RunningChild::Read read = child_.readSome(received_, kChunk);
        if (read == platform::RunningChild::Read::Nothing) {
            return;
        }
        if (read == platform::RunningChild::Read::Closed) {
            Fl::remove_fd(descriptor);
            if (child_.tryReap(outcome)) {
                outcome.output = std::move(received_);
                finish(std::move(outcome));
            } else {
                Fl::add_timeout(0.002, reapPending, this);
            }
            return;
        }
        if (received_.size() > kLoaderReplyLimit) {
            received_.resize(before);
            stopWaiting();
            outcome.ending = platform::ChildEnding::OutputTooLarge;
            finish(std::move(outcome));
            return;
        }
        if (!headerFits(received_, budget_, header_, overBudget_)) {
            stopWaiting();
            outcome.ending = platform::ChildEnding::Refused;
            finish(std::move(outcome));
            return;
        }
    }
}

void LoaderRun::reapPending(void* data) {
    auto* run = static_cast<LoaderRun*>(data);
    platform::ChildOutcome outcome;
    if (run->child_.tryReap(outcome)) {
        outcome.output = std::move(run->received_);
        run->finish(std::move(outcome));
        return;
    }
    Fl::repeat_timeout(0.002, reapPending, data);
}

void LoaderRun::timeLimitReached(void* data) {
    auto* run = static_cast<LoaderRun*>(data);
    run->stopWaiting();
    platform::ChildOutcome outcome;
    outcome.ending = platform::ChildEnding::TimedOut;
    run->finish(std::move(outcome));
}

void LoaderRun::finish(platform::ChildOutcome outcome) {
    Fl::remove_timeout(timeLimitReached, this);
    Fl::remove_timeout(reapPending, this);
    std::string().swap(received_);
    ModelFile file = modelFileOfRun(std::move(outcome), header_, overBudget_, limit_, fitRadius_,
                                    memory_, MeshDelivery::InSharedMemory);
    // The mapping holds the pages now; the descriptor is not needed to read them.
    memory_ = platform::SharedMemoryFile();
    // Told last: the listener may end this run.
    const Finished finished = std::move(finished_);
    finished_ = nullptr;
    finished(std::move(file));
}
