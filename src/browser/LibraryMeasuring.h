// Measuring the open library's models in the background, and the status bar's account of it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "browser/BackgroundPool.h"
#include "database/ModelFacts.h"

class Fl_Widget;

// The facts of one file from the loader's measuring run, or why there are none.
ModelFactsRow factsRowOf(const platform::ChildOutcome& outcome);

// One pass over the library open now: every file without facts, or whose size or time differs
// from its facts', is measured by a loader process of the pool (its measuring work, beside
// whatever else the pool does), and the facts are written in
// batches of at most kFactsPerBatch rows (and every few seconds), so that a pass ended midway
// keeps all it wrote and the next goes on from there.
class LibraryMeasuring {
public:
    LibraryMeasuring(std::string loaderProgram, BackgroundPool& pool);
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

    // Of this pass: the files found to measure, those measured so far, the loaders started.
    std::size_t total() const { return total_; }
    std::size_t measured() const { return measured_; }
    std::size_t started() const { return started_; }

    // "Measuring N of M models", "Paused at N of M models", or empty when there is nothing to do.
    std::string statusText() const;

    // Writes what is measured; what cannot be written now stays for the next try.
    void writeMeasured();

private:
    static void checkSomeFiles(void* data);
    static void writeTimeReached(void* data);
    void checkFiles();
    void queue(const FileFactsState& file);
    void took(ModelFactsRow row);
    void passEnded();
    void tell() const;

    std::string loaderProgram_;
    BackgroundPool& pool_;
    std::vector<FileFactsState> files_;
    std::size_t checked_ = 0;
    std::vector<ModelFactsRow> unwritten_;
    std::size_t total_ = 0;
    std::size_t measured_ = 0;
    std::size_t started_ = 0;
    std::string writeFailure_;
};

// The measuring of the open library, from start-up to exit; empty when none runs.
extern std::unique_ptr<LibraryMeasuring> libraryMeasuring;

// Ends the pass of the library measured before, then starts one for the library open now
// when it is loaded and keeps facts.
void startMeasuringLibrary();
// Ends the pass, writing what it measured; the status bar's centre field empties.
void stopMeasuringLibrary();

// A click on the status bar's centre field pauses the measuring or lets it go on.
void measuringFieldCallback(Fl_Widget*, void*);
