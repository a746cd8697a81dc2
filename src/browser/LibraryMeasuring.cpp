// The background pass of measuring: which files, the loader runs, the batched writes.
#include "browser/LibraryMeasuring.h"

#include <FL/Fl.H>

#include "browser/BrowserState.h"
#include "browser/ModelStatus.h"
#include "browser/WidgetHandles.h"
#include "database/DatabaseCalls.h"
#include "loader/FactsReply.h"
#include "platform/Platform.h"
#include "viewer/LoaderRun.h"

// The pass for the open library, null when there is none. Resetting it ends the pass and writes
// the facts still held.
std::unique_ptr<LibraryMeasuring> libraryMeasuring;

namespace {

// Enough to keep the window quick between turns of the event loop.
constexpr std::size_t kFilesCheckedPerTurn = 2000;
// A pass ended by force loses at most this much of its work.
constexpr double kWriteInterval = 2.0;
// The measuring reply is a few lines; a loader writing more is refused.
constexpr std::size_t kFactsReplyLimit = std::size_t(64) << 10;

// Size and modification time together stand for the content; a change of either has the file
// measured again.
bool isCurrent(const FileFactsState& file) {
    std::int64_t size = 0;
    std::int64_t modified = 0;
    // A file that cannot be looked at now keeps the facts it has.
    if (!platform::fileSizeAndTime(file.location, size, modified)) {
        return true;
    }
    return size == file.measuredSize && modified == file.measuredTime;
}

}  // namespace

// Turns a loader run into a row to store. A run that failed, a damaged reply and a model the
// loader could not measure each give a row with `problem` set, and `measured` is set only at the
// end. The caller adds the file's uid, size and time.
ModelFactsRow factsRowOf(const platform::ChildOutcome& outcome) {
    ModelFactsRow row;
    // Checked before decoding, as a loader that was ended early may have written only part of its
    // reply.
    if (outcome.ending != platform::ChildEnding::Exited || outcome.exitCode != 0) {
        row.problem = loaderFailureText(outcome, kLoaderTimeLimit);
        return row;
    }
    const DecodedFacts decoded = decodeFactsReply(outcome.output);
    if (!decoded.valid) {
        row.problem = "the model loader's reply is damaged: " + decoded.problem;
        return row;
    }
    const MeasuredFacts& facts = decoded.facts;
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

// Keeps a reference to `pool` and hands it callbacks that hold `this`, so the pool must outlive
// this object.
LibraryMeasuring::LibraryMeasuring(std::string loaderProgram, BackgroundPool& pool)
    : loaderProgram_(std::move(loaderProgram)), pool_(pool) {
    pool_.whenIdle(BackgroundWork::Measuring, [this] { passEnded(); });
    // A pause belongs to the pass it was made in.
    pool_.resume(BackgroundWork::Measuring);
}

LibraryMeasuring::~LibraryMeasuring() {
    // Both timers carry a raw pointer to this object and would fire on a destroyed one.
    Fl::remove_timeout(checkSomeFiles, this);
    Fl::remove_timeout(writeTimeReached, this);
    pool_.whenIdle(BackgroundWork::Measuring, nullptr);
    pool_.stop(BackgroundWork::Measuring);
    // Comes last, after the jobs are stopped, so that it covers the rows of all loaders that
    // finished.
    writeMeasured();
}

void LibraryMeasuring::start() {
    files_ = databaseCalls->filesWithFactsState();
    checked_ = 0;
    checkFiles();
    Fl::add_timeout(kWriteInterval, writeTimeReached, this);
}

void LibraryMeasuring::checkSomeFiles(void* data) {
    static_cast<LibraryMeasuring*>(data)->checkFiles();
}

// Checks one slice of the files and asks for another turn while some remain: 5000 files take turns
// of 2000, 2000 and 1000, with the event loop running in between.
void LibraryMeasuring::checkFiles() {
    const std::size_t end = std::min(files_.size(), checked_ + kFilesCheckedPerTurn);
    for (; checked_ < end; ++checked_) {
        const FileFactsState& file = files_[checked_];
        if (!file.hasFacts || !isCurrent(file)) {
            queue(file);
        }
    }
    if (checked_ < files_.size()) {
        Fl::add_timeout(0.0, checkSomeFiles, this);
    } else {
        // The swap frees the memory, which clear() would keep. An empty `files_` also tells
        // finished(), passEnded() and statusText() that the checking is over.
        std::vector<FileFactsState>().swap(files_);
        checked_ = 0;
    }
    tell();
}

void LibraryMeasuring::queue(const FileFactsState& file) {
    // Grows while files are still being checked, so the total in the status text can rise during a
    // pass.
    ++total_;
    BackgroundJob job;
    job.work = BackgroundWork::Measuring;
    job.program = loaderProgram_;
    job.arguments = {"--facts", file.location};
    job.timeLimit = kLoaderTimeLimit;
    job.outputLimit = kFactsReplyLimit;
    job.addressSpaceLimit = kLoaderAddressSpaceLimit;
    // The callbacks need copies: `file` refers into `files_`, which is freed once the checking
    // ends, often before this job has run.
    const std::int64_t fileUid = file.fileUid;
    const std::string location = file.location;
    // Taken when the loader starts, so that a file changed while it is read is read again.
    auto size = std::make_shared<std::int64_t>(0);
    // Shared by the two callbacks below: `starting` fills the values in and `finished` stores them
    // with the facts.
    auto modified = std::make_shared<std::int64_t>(0);
    job.starting = [this, location, size, modified] {
        ++started_;
        platform::fileSizeAndTime(location, *size, *modified);
    };
    job.finished = [this, fileUid, size, modified](platform::ChildOutcome outcome) {
        ModelFactsRow row = factsRowOf(outcome);
        row.fileUid = fileUid;
        row.fileSize = *size;
        row.fileTime = *modified;
        took(std::move(row));
    };
    pool_.add(std::move(job));
}

void LibraryMeasuring::took(ModelFactsRow row) {
    ++measured_;
    // Rows with a problem are kept and written like the measured ones.
    unwritten_.push_back(std::move(row));
    // While paused, the last few loaders' facts are written as they come: a pause keeps all.
    if (unwritten_.size() >= kFactsPerBatch || paused()) {
        writeMeasured();
    }
    tell();
}

// Writes what has gathered and keeps what could not be written for the next call, which may come
// from the timer, a full batch, a pause, the end of the pass or the destructor.
void LibraryMeasuring::writeMeasured() {
    if (unwritten_.empty() || !databaseCalls->factsKept()) {
        return;
    }
    const std::size_t written = databaseCalls->writeModelFacts(unwritten_);
    // The count covers rows from the front: if 30 of 50 were written, the first 30 go and 20 wait.
    unwritten_.erase(unwritten_.begin(), unwritten_.begin() + static_cast<std::ptrdiff_t>(written));
    if (written > 0) {
        showShownModelFacts();
    }
    if (databaseCalls->lastFactsOutcome() == LibraryOutcome::Failed) {
        writeFailure_ = databaseCalls->lastFactsFailure();
    }
}

void LibraryMeasuring::writeTimeReached(void* data) {
    auto* measuring = static_cast<LibraryMeasuring*>(data);
    measuring->writeMeasured();
    // Timed from when this call was due, so the interval does not drift. It goes on until the
    // destructor removes it.
    Fl::repeat_timeout(kWriteInterval, writeTimeReached, data);
}

void LibraryMeasuring::passEnded() {
    // The pool can also fall idle between two turns of checking, when the jobs queued so far are
    // done but files remain. That is not the end of the pass.
    if (checked_ == 0 && files_.empty()) {
        writeMeasured();
    }
    tell();
}

// Rows still waiting to be written count as work left, so a failed write keeps the pass
// unfinished.
bool LibraryMeasuring::finished() const {
    return files_.empty() && pool_.queued(BackgroundWork::Measuring) == 0 &&
           pool_.running(BackgroundWork::Measuring) == 0 && unwritten_.empty();
}

void LibraryMeasuring::togglePause() {
    if (paused()) {
        pool_.resume(BackgroundWork::Measuring);
    } else {
        pool_.pause(BackgroundWork::Measuring);
        // Saves the facts gathered so far at once; loaders still running add theirs through
        // took().
        writeMeasured();
    }
    tell();
}

std::string LibraryMeasuring::statusText() const {
    // A failure to save goes ahead of any progress text.
    if (!writeFailure_.empty()) {
        return "Facts not saved: " + writeFailure_;
    }
    if (measured_ >= total_ && files_.empty()) {
        return std::string();
    }
    const std::string ofTotal = " of " + std::to_string(total_) + " models";
    if (paused()) {
        return "Paused at " + std::to_string(measured_) + ofTotal;
    }
    // Names the model being worked on: with 4 of 10 measured it says 5 of 10. The cap matters when
    // all queued jobs are done but files are still being checked, where it stays at 10 of 10.
    return "Measuring " + std::to_string(std::min(measured_ + 1, total_)) + ofTotal;
}

void LibraryMeasuring::tell() const {
    if (statusBar) {
        statusBar->setWorkText(statusText());
    }
}

void stopMeasuringLibrary() {
    if (!libraryMeasuring) {
        return;
    }
    // The destructor writes the last rows through `databaseCalls`, so this must happen while that
    // still serves the library they were measured for.
    libraryMeasuring.reset();
    if (statusBar) {
        statusBar->setWorkText(std::string());
    }
}

void startMeasuringLibrary() {
    // Comes before the checks, so an earlier pass ends even when no new one can start.
    stopMeasuringLibrary();
    if (!databaseLoaded || !databaseCalls->factsKept()) {
        return;
    }
    libraryMeasuring =
        std::make_unique<LibraryMeasuring>(loaderProgramPath(), sharedBackgroundPool());
    libraryMeasuring->start();
}

void measuringFieldCallback(Fl_Widget*, void*) {
    if (libraryMeasuring) {
        libraryMeasuring->togglePause();
    }
}
