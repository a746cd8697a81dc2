// Measuring the open library's models in the background.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "background/BackgroundPool.h"
#include "database/ModelFacts.h"
#include "loader/LoaderLimits.h"

// The facts of one file from the loader's measuring run, or why there are none; `timeLimit` is
// the run's, for the words of a loader stopped at it.
ModelFactsRow factsRowOf(const platform::ChildOutcome& outcome,
                         std::chrono::milliseconds timeLimit = kLoaderTimeLimit);

// Measures the one file at `path` with `loaderProgram` now and waits for its facts, as the
// measuring of the library would find them; a row with `problem` set when it could not.
ModelFactsRow measureFileNow(const std::string& loaderProgram, const std::string& path);
// The mesh fingerprint of the file at `path`, measured now by the program's own loader; empty
// when it cannot be measured.
std::string fingerprintMeasuredNow(const std::string& path);

// One pass over the library open now: every file without facts, or whose size or time differs
// from its facts', is measured by a loader process of the pool (its measuring work, beside
// whatever else the pool does), small files several to a loader, and the facts are written in
// batches of at most kFactsPerBatch rows (and every few seconds), so that a pass ended midway
// keeps all it wrote and the next goes on from there. Each file has the loader's time limit; a
// loader of small files only has the small address space (addressSpaceLimitFor), and a file
// that fails there is measured again alone under the full one before its failure is kept.
class LibraryMeasuring {
public:
    LibraryMeasuring(std::string loaderProgram, BackgroundPool& pool,
                     std::chrono::milliseconds timeLimitPerFile = kLoaderTimeLimit,
                     std::size_t smallAddressSpace = kSmallModelAddressSpaceLimit);
    // Writes what was measured and not yet written.
    ~LibraryMeasuring();
    LibraryMeasuring(const LibraryMeasuring&) = delete;
    LibraryMeasuring& operator=(const LibraryMeasuring&) = delete;

    // Reads the library's files and starts measuring those without current facts.
    void start();
    void togglePause();
    bool paused() const { return pool_.paused(BackgroundWork::Measuring); }
    // Every file checked and measured, and every fact written.
    bool finished() const;
    // start() was called.
    bool begun() const { return begun_; }

    // Of this pass: the files found to measure, those measured so far, the files given to
    // loaders that started (a file its loader never reached counts again when given to the
    // next), and the loader processes started.
    std::size_t total() const { return total_; }
    std::size_t measured() const { return measured_; }
    std::size_t started() const { return started_; }
    std::size_t loadersStarted() const { return loadersStarted_; }

    // "Measuring N of M models", "Paused at N of M models", or empty when there is nothing to do.
    std::string statusText() const;

    // Writes what is measured; what cannot be written now stays for the next try.
    void writeMeasured();
    // The timer that writes what was measured every few seconds runs only while there is work:
    // an idle window is never woken by it.
    bool writeTimerRunning() const { return writeTimerRunning_; }

    // Told when the status text may have changed.
    std::function<void()> changed;

private:
    struct Batch;
    static void checkSomeFiles(void* data);
    static void writeTimeReached(void* data);
    void checkFiles();
    // Gives the waiting files to loaders, a batch for each worker of the pool at most.
    void feed();
    std::shared_ptr<Batch> nextBatch();
    void queue(std::shared_ptr<Batch> batch);
    // A file whose measuring failed (a crash, a failing exit, a reason) under the small
    // address space is measured once more alone under the full one; false when its failure
    // stands.
    bool retriedWithFullLimit(const Batch& batch, std::size_t index);
    OutputProgress takeReplies(Batch& batch, const std::string& output);
    void batchEnded(Batch& batch, const platform::ChildOutcome& outcome);
    void took(ModelFactsRow row);
    void runWriteTimer();
    void passEnded();
    void tell() const;

    std::string loaderProgram_;
    BackgroundPool& pool_;
    std::chrono::milliseconds timeLimit_;
    std::size_t smallAddressSpace_;
    // start() was called: until then the pass is not finished.
    bool begun_ = false;
    bool writeTimerRunning_ = false;
    // Pages of the library are still being read and checked, from after this FileUID on.
    bool reading_ = false;
    std::int64_t lastCheckedFileUid_ = 0;
    // Files found to measure and not yet in a batch, in the library's order.
    std::deque<FileFactsState> waiting_;
    // Files to measure again, each alone under the loader's full address space.
    std::deque<FileFactsState> retrying_;
    std::size_t batchesOut_ = 0;
    std::vector<ModelFactsRow> unwritten_;
    std::size_t total_ = 0;
    std::size_t measured_ = 0;
    std::size_t started_ = 0;
    std::size_t loadersStarted_ = 0;
    std::string writeFailure_;
};
