// The background pass of measuring: which files, the loader runs, the batched writes.
#include "work/LibraryMeasuring.h"

#include <FL/Fl.H>

#include <algorithm>
#include <limits>

#include "database/DatabaseCalls.h"
#include "lists/LibraryLists.h"
#include "lists/ModelStatus.h"
#include "loader/FactsReply.h"
#include "loader/LoaderLimits.h"
#include "platform/Platform.h"

namespace {

// Enough to keep the window quick between turns of the event loop.
constexpr std::size_t kFilesCheckedPerTurn = 2000;
// A pass ended by force loses at most this much of its work.
constexpr double kWriteInterval = 2.0;
// The measuring reply is a few lines; a loader writing more is refused.
constexpr std::size_t kFactsReplyLimit = std::size_t(64) << 10;
// A loader's start costs more than measuring a small part: small files share one, up to these
// bounds; a file past the byte bound goes alone.
constexpr std::size_t kMostFilesPerLoader = 32;
constexpr std::int64_t kMostBytesPerLoader = std::int64_t(8) << 20;

bool isCurrent(const FileFactsState& file) {
    std::int64_t size = 0;
    std::int64_t modified = 0;
    // A file that cannot be looked at now keeps the facts it has.
    if (!platform::fileSizeAndTime(file.location, size, modified)) {
        return true;
    }
    return size == file.measuredSize && modified == file.measuredTime;
}

ModelFactsRow rowOfFacts(const MeasuredFacts& facts) {
    ModelFactsRow row;
    if (!facts.measured) {
        row.problem = facts.problem;
        return row;
    }
    row.measured = true;
    row.sizeX = facts.size.x;
    row.sizeY = facts.size.y;
    row.sizeZ = facts.size.z;
    row.triangles = static_cast<std::int64_t>(facts.triangles);
    row.volume = facts.volume;
    row.closed = facts.closed;
    row.fingerprint = facts.fingerprint;
    return row;
}

const char* const kDamagedReply = "the model loader's reply is damaged: ";

// A crash or a failing exit, which the want of memory may cause; not a time limit, nor a
// reply that is no reply.
bool endedInFailure(const platform::ChildOutcome& outcome) {
    return outcome.ending == platform::ChildEnding::Signalled ||
           (outcome.ending == platform::ChildEnding::Exited && outcome.exitCode != 0);
}

}  // namespace

ModelFactsRow factsRowOf(const platform::ChildOutcome& outcome,
                         std::chrono::milliseconds timeLimit) {
    if (outcome.ending != platform::ChildEnding::Exited || outcome.exitCode != 0) {
        ModelFactsRow row;
        row.problem = loaderFailureText(outcome, timeLimit);
        return row;
    }
    const DecodedFacts decoded = decodeFactsReply(outcome.output);
    if (!decoded.valid) {
        ModelFactsRow row;
        row.problem = kDamagedReply + decoded.problem;
        return row;
    }
    return rowOfFacts(decoded.facts);
}

ModelFactsRow measureFileNow(const std::string& loaderProgram, const std::string& path) {
    const platform::ChildOutcome outcome =
        platform::runChildProcess(loaderProgram, {"--facts", path}, kLoaderTimeLimit,
                                  kFactsReplyLimit, kLoaderAddressSpaceLimit);
    return factsRowOf(outcome);
}

std::string fingerprintMeasuredNow(const std::string& path) {
    return measureFileNow(loaderProgramPath(), path).fingerprint;
}

// The files of one loader run, with the size and time each had when the loader started.
struct LibraryMeasuring::Batch {
    Batch(std::vector<FileFactsState> batchFiles, std::size_t loaderAddressSpace)
        : files(std::move(batchFiles)),
          addressSpaceLimit(loaderAddressSpace),
          sizes(files.size()),
          times(files.size()),
          replies(files.size()) {}

    ModelFactsRow rowOf(std::size_t index, ModelFactsRow row) const {
        row.fileUid = files[index].fileUid;
        row.fileSize = sizes[index];
        row.fileTime = times[index];
        return row;
    }

    std::vector<FileFactsState> files;
    std::size_t addressSpaceLimit;
    std::vector<std::int64_t> sizes;
    std::vector<std::int64_t> times;
    FactsStreamReader replies;
};

LibraryMeasuring::LibraryMeasuring(std::string loaderProgram, BackgroundPool& pool,
                                   std::chrono::milliseconds timeLimitPerFile,
                                   std::size_t smallAddressSpace)
    : loaderProgram_(std::move(loaderProgram)),
      pool_(pool),
      timeLimit_(timeLimitPerFile),
      smallAddressSpace_(smallAddressSpace) {
    pool_.whenIdle(BackgroundWork::Measuring, [this] { passEnded(); });
    // A pause belongs to the pass it was made in.
    pool_.resume(BackgroundWork::Measuring);
}

LibraryMeasuring::~LibraryMeasuring() {
    Fl::remove_timeout(checkSomeFiles, this);
    Fl::remove_timeout(writeTimeReached, this);
    pool_.whenIdle(BackgroundWork::Measuring, nullptr);
    pool_.stop(BackgroundWork::Measuring);
    writeMeasured();
}

void LibraryMeasuring::start() {
    begun_ = true;
    // The library is read a page a turn of the event loop, so that neither an open nor a large
    // library holds the window for longer than one page takes.
    reading_ = true;
    lastCheckedFileUid_ = std::numeric_limits<std::int64_t>::min();
    checkFiles();
    runWriteTimer();
}

void LibraryMeasuring::runWriteTimer() {
    if (!writeTimerRunning_) {
        writeTimerRunning_ = true;
        Fl::add_timeout(kWriteInterval, writeTimeReached, this);
    }
}

void LibraryMeasuring::checkSomeFiles(void* data) {
    static_cast<LibraryMeasuring*>(data)->checkFiles();
}

void LibraryMeasuring::checkFiles() {
    const std::vector<FileFactsState> files =
        databaseCalls->filesWithFactsState(lastCheckedFileUid_, kFilesCheckedPerTurn);
    for (const FileFactsState& file : files) {
        if (!file.hasFacts || !isCurrent(file)) {
            ++total_;
            waiting_.push_back(file);
        }
    }
    if (files.size() == kFilesCheckedPerTurn) {
        lastCheckedFileUid_ = files.back().fileUid;
        Fl::add_timeout(0.0, checkSomeFiles, this);
    } else {
        reading_ = false;
    }
    feed();
    tell();
}

void LibraryMeasuring::feed() {
    while (!retrying_.empty() && batchesOut_ < pool_.size()) {
        std::vector<FileFactsState> alone{std::move(retrying_.front())};
        retrying_.pop_front();
        queue(std::make_shared<Batch>(std::move(alone), kLoaderAddressSpaceLimit));
    }
    while (!waiting_.empty() && batchesOut_ < pool_.size()) {
        queue(nextBatch());
    }
}

std::shared_ptr<LibraryMeasuring::Batch> LibraryMeasuring::nextBatch() {
    // About two batches for each worker of what waits, so that the last ones end together.
    const std::size_t share = (waiting_.size() + 2 * pool_.size() - 1) / (2 * pool_.size());
    const std::size_t most = std::clamp<std::size_t>(share, 1, kMostFilesPerLoader);
    std::vector<FileFactsState> files;
    std::vector<ModelFileSize> sizes;
    std::int64_t bytes = 0;
    while (!waiting_.empty() && files.size() < most) {
        std::int64_t size = -1;
        std::int64_t modified = 0;
        if (!platform::fileSizeAndTime(waiting_.front().location, size, modified)) {
            size = -1;
        }
        if (!files.empty() && bytes + std::max<std::int64_t>(size, 0) > kMostBytesPerLoader) {
            break;
        }
        bytes += std::max<std::int64_t>(size, 0);
        sizes.push_back({waiting_.front().location, size});
        files.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
    }
    return std::make_shared<Batch>(std::move(files),
                                   addressSpaceLimitFor(sizes, smallAddressSpace_));
}

bool LibraryMeasuring::retriedWithFullLimit(const Batch& batch, std::size_t index) {
    if (batch.addressSpaceLimit >= kLoaderAddressSpaceLimit) {
        return false;
    }
    retrying_.push_back(batch.files[index]);
    return true;
}

void LibraryMeasuring::queue(std::shared_ptr<Batch> batch) {
    BackgroundJob job;
    job.work = BackgroundWork::Measuring;
    job.program = loaderProgram_;
    job.arguments = {"--facts"};
    for (const FileFactsState& file : batch->files) {
        job.arguments.push_back(file.location);
    }
    job.timeLimit = timeLimit_;
    job.outputLimit = kFactsReplyLimit * batch->files.size();
    job.addressSpaceLimit = batch->addressSpaceLimit;
    // Taken when the loader starts, so that a file changed while it is read is read again.
    job.starting = [this, batch] {
        ++loadersStarted_;
        started_ += batch->files.size();
        for (std::size_t i = 0; i < batch->files.size(); ++i) {
            platform::fileSizeAndTime(batch->files[i].location, batch->sizes[i], batch->times[i]);
        }
    };
    // One file alone is the loader's plain form; several come framed, each as it is done.
    if (batch->files.size() > 1) {
        job.progress = [this, batch](const std::string& output) {
            return takeReplies(*batch, output);
        };
    }
    job.finished = [this, batch](platform::ChildOutcome outcome) { batchEnded(*batch, outcome); };
    ++batchesOut_;
    pool_.add(std::move(job));
}

OutputProgress LibraryMeasuring::takeReplies(Batch& batch, const std::string& output) {
    std::size_t index = batch.replies.filesRead();
    const std::vector<MeasuredFacts> done = batch.replies.readNew(output);
    for (const MeasuredFacts& facts : done) {
        // A failure under the small address space may be only the want of memory.
        if (facts.measured || !retriedWithFullLimit(batch, index)) {
            took(batch.rowOf(index, rowOfFacts(facts)));
        }
        ++index;
    }
    if (batch.replies.damaged()) {
        return OutputProgress::Refused;
    }
    return done.empty() ? OutputProgress::Unchanged : OutputProgress::Advanced;
}

void LibraryMeasuring::batchEnded(Batch& batch, const platform::ChildOutcome& outcome) {
    --batchesOut_;
    if (batch.files.size() == 1) {
        ModelFactsRow row = factsRowOf(outcome, timeLimit_);
        const bool answered =
            outcome.ending == platform::ChildEnding::Exited && outcome.exitCode == 0;
        const bool mayWantMemory =
            endedInFailure(outcome) || (answered && decodeFactsReply(outcome.output).valid);
        if (row.measured || !mayWantMemory || !retriedWithFullLimit(batch, 0)) {
            took(batch.rowOf(0, std::move(row)));
        }
    } else {
        takeReplies(batch, outcome.output);
        const std::size_t culprit = batch.replies.filesRead();
        if (culprit < batch.files.size()) {
            ModelFactsRow failed;
            if (batch.replies.damaged()) {
                failed.problem = kDamagedReply + batch.replies.problem();
            } else if (outcome.ending == platform::ChildEnding::Exited && outcome.exitCode == 0) {
                failed.problem = std::string(kDamagedReply) + "the reply is cut short";
            } else {
                failed.problem = loaderFailureText(outcome, timeLimit_);
            }
            if (batch.replies.damaged() || !endedInFailure(outcome) ||
                !retriedWithFullLimit(batch, culprit)) {
                took(batch.rowOf(culprit, std::move(failed)));
            }
            // The files the loader never reached go first to the next loaders.
            for (std::size_t i = batch.files.size(); i > culprit + 1; --i) {
                waiting_.push_front(batch.files[i - 1]);
            }
        }
    }
    feed();
}

void LibraryMeasuring::took(ModelFactsRow row) {
    ++measured_;
    unwritten_.push_back(std::move(row));
    runWriteTimer();
    // While paused, the last few loaders' facts are written as they come: a pause keeps all.
    if (unwritten_.size() >= kFactsPerBatch || paused()) {
        writeMeasured();
    }
    tell();
}

void LibraryMeasuring::writeMeasured() {
    if (unwritten_.empty() || !databaseCalls->factsKept()) {
        return;
    }
    const std::size_t written = databaseCalls->writeModelFacts(unwritten_);
    unwritten_.erase(unwritten_.begin(), unwritten_.begin() + static_cast<std::ptrdiff_t>(written));
    if (written > 0) {
        showShownModelFacts();
        showWrittenFactsInList();
    }
    if (databaseCalls->lastFactsOutcome() == LibraryOutcome::Failed) {
        writeFailure_ = databaseCalls->lastFactsFailure();
    }
}

void LibraryMeasuring::writeTimeReached(void* data) {
    auto* measuring = static_cast<LibraryMeasuring*>(data);
    measuring->writeMeasured();
    // With nothing left to measure or to write, the window sleeps until new facts come.
    if (measuring->finished()) {
        measuring->writeTimerRunning_ = false;
        return;
    }
    Fl::repeat_timeout(kWriteInterval, writeTimeReached, data);
}

void LibraryMeasuring::passEnded() {
    if (!reading_) {
        writeMeasured();
    }
    tell();
}

bool LibraryMeasuring::finished() const {
    return begun_ && !reading_ && waiting_.empty() && retrying_.empty() &&
           pool_.queued(BackgroundWork::Measuring) == 0 &&
           pool_.running(BackgroundWork::Measuring) == 0 && unwritten_.empty();
}

void LibraryMeasuring::togglePause() {
    if (paused()) {
        pool_.resume(BackgroundWork::Measuring);
    } else {
        pool_.pause(BackgroundWork::Measuring);
        writeMeasured();
    }
    tell();
}

std::string LibraryMeasuring::statusText() const {
    if (!writeFailure_.empty()) {
        return "Facts not saved: " + writeFailure_;
    }
    if (measured_ >= total_ && (!reading_ || total_ == 0)) {
        return std::string();
    }
    const std::string ofTotal = " of " + std::to_string(total_) + " models";
    if (paused()) {
        return "Paused at " + std::to_string(measured_) + ofTotal;
    }
    return "Measuring " + std::to_string(std::min(measured_ + 1, total_)) + ofTotal;
}

void LibraryMeasuring::tell() const {
    if (changed) {
        changed();
    }
}
