// File / Run File Loader: the walk, the writes and the progress window of an import.
#include "import/RunSTLGrab.h"

#include <FL/Fl_Window.H>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "database/DatabaseCalls.h"
#include "import/FileIterator.h"
#include "lists/BrowserState.h"
#include "lists/LibraryFailures.h"
#include "lists/LibraryLists.h"
#include "platform/LogFiles.h"
#include "widgets/Dialogs.h"
#include "widgets/ProgressWindow.h"
#include "widgets/WidgetHandles.h"
#include "work/LibraryWork.h"

// Brings a folder tree into the open library and shows how it went. runFileLoaderCallback picks
// the folder, importFolder has runLibraryCommand put up the progress window, and inside it
// RunSTLGrab::run walks the tree and hands the paths to writeImportOf, which stages and writes
// them through databaseCalls. Progress and the wish to stop travel down that chain as two
// callbacks. Results come back through shared state instead: filesProcessed,
// databaseCalls->lastImportCounts and the summary kept in stlFileGrab, so one import must end
// before the next begins.
RunSTLGrab stlFileGrab;

const char* const kImportCancelledText = "Import cancelled: nothing was added.";
const char* const kNoLibraryForImportText =
    "Please select or create a database before choosing a directory.";
const char* const kCloseDuringImportQuestion =
    "An import is running. Cancel it and close Meshkeep?";

namespace {

// The default ImportProgress is an empty std::function, and calling one throws
// std::bad_function_call, so stages are reported through here.
void report(const ImportProgress& progress, ImportStage stage, std::size_t done,
            std::size_t total) {
    if (progress) {
        progress(stage, done, total);
    }
}

std::string describeProgress(ImportStage stage, std::size_t done, std::size_t total) {
    switch (stage) {
        case ImportStage::Walking:
            return "Looking for files: " + std::to_string(done) + " found";
        case ImportStage::Staging:
            return "Checking " + std::to_string(done) + " files against the library";
        // Integer division rounds down: 2 steps of 3 show as 66%. A total of 0 shows as 100% and
        // is never divided by.
        case ImportStage::Writing:
            return "Writing to the library: " +
                   std::to_string(total == 0 ? 100 : done * 100 / total) + "%";
    }
    return std::string();
}

std::string skippedPathsTitle(const ImportSummary& summary) {
    return "Skipped while importing " + textForDisplay(summary.folder);
}

// Where the log is, in full: a bare name means the working directory, which the user may not
// know.
std::string skippedPathsLogPath() {
    // The error_code overload returns an empty path on failure where the other would throw; the
    // name as logFilePath gives it is then shown instead.
    std::error_code ignored;
    const std::filesystem::path path =
        std::filesystem::absolute(platform::logFilePath(kSkippedPathsLog), ignored);
    return path.empty() ? platform::logFilePath(kSkippedPathsLog) : path.string();
}

// Each import replaces the log of the one before, so an import that skipped nothing still leaves
// its title line with a count of 0.
void writeSkippedPathsLog(const ImportSummary& summary) {
    platform::LogFile log(kSkippedPathsLog, platform::LogStart::Emptied);
    log << skippedPathsTitle(summary) << ": " << summary.skipped.size() << "\n";
    for (const std::string& line : skippedPathLines(summary)) {
        log << line << "\n";
    }
}

}  // namespace

std::string importSummaryText(const ImportSummary& summary) {
    return "Imported " + textForDisplay(summary.folder) + "\nAdded " +
           std::to_string(summary.addedFiles) + " files and " + std::to_string(summary.newTags) +
           " new tags. " + std::to_string(summary.knownFiles) +
           " files were in the library already; " + std::to_string(summary.skippedEntries) +
           " were skipped.";
}

const char* const kSkippedPathsLog = "skipped.txt";

std::vector<std::string> skippedPathLines(const ImportSummary& summary) {
    return skippedPathLines(summary.skipped);
}

std::vector<std::string> skippedPathLines(const std::vector<SkippedPath>& skippedPaths) {
    std::vector<std::string> lines;
    lines.reserve(skippedPaths.size());
    for (const SkippedPath& skipped : skippedPaths) {
        // The whole path, though each of its bytes may become a three-byte U+FFFD.
        lines.push_back(textForDisplay(skipped.path, skipped.path.size() * 3 + 1) + " \u2014 " +
                        skipped.reason);
    }
    return lines;
}

void writeImportOf(PackedPaths paths, const ImportProgress& progress, const ImportStop& stopNow,
                   const std::function<bool()>& alsoWrite) {
    // The size is read before the next line moves `paths` away.
    report(progress, ImportStage::Staging, paths.size(), paths.size());
    databaseCalls->stageFiles(std::move(paths));
    // 0 of 1 shows as 0%; 0 of 0 would show as 100% before anything was written.
    report(progress, ImportStage::Writing, 0, 1);
    // The lambda refers to the caller's `progress`, which need not outlive this call. That is why
    // both hooks are set just before importStagedFiles and cleared right after it.
    databaseCalls->writeProgress = [&progress](std::size_t done, std::size_t total) {
        report(progress, ImportStage::Writing, done, total);
    };
    databaseCalls->stopRequested = stopNow;
    databaseCalls->importStagedFiles(alsoWrite);
    databaseCalls->writeProgress = nullptr;
    databaseCalls->stopRequested = nullptr;
}

ImportOutcome RunSTLGrab::run(WideString directory, const ImportProgress& progress,
                              const ImportStop& stopRequested) {
    // The count and the summary start afresh, so a run cancelled during the walk reports zeros and
    // not the numbers of the import before it.
    filesProcessed = 0;
    lastSummary_ = ImportSummary();
    lastSummary_.folder = wideToUtf8(directory);
    PackedPaths foundFiles;
    platform::LogFile output("output.txt", platform::LogStart::Emptied);

    // Stays true once asked: the writes roll back on the first true answer.
    bool stopped = false;
    const auto stopNow = [&stopped, &stopRequested]() {
        // Once `stopped` is true the caller's function is not asked again. An empty
        // `stopRequested` counts as no.
        stopped = stopped || (stopRequested && stopRequested());
        return stopped;
    };

    FileIterator iterator;
    // The walk fills `foundFiles` and counts in filesProcessed. Its total is unknown until it
    // ends, so progress is reported with a total of 0.
    iterator.iterateDirectory(
        directory, filesProcessed, foundFiles,
        [&progress](int filesSoFar) {
            report(progress, ImportStage::Walking, static_cast<std::size_t>(filesSoFar), 0);
        },
        stopNow);
    // Taken over before the question whether to stop, so a cancelled import still keeps and logs
    // the entries it passed over.
    lastSummary_.skippedEntries = iterator.skippedEntries();
    lastSummary_.skipped = iterator.skippedPaths();
    writeSkippedPathsLog(lastSummary_);

    // Asked once more after the walk, so that a Cancel pressed near its end still keeps the writes
    // from starting.
    if (!stopNow()) {
        // The lambda below holds this string by reference; it lives until writeImportOf has
        // returned. The folder is recorded in the same transaction as its files, so neither is
        // kept without the other.
        const std::string folder = lastSummary_.folder;
        // Handed over, not copied: at a million files the list is hundreds of megabytes.
        writeImportOf(std::move(foundFiles), progress, stopNow,
                      [&folder]() { return databaseCalls->recordImportRoot(folder); });
        lastSummary_.addedFiles = databaseCalls->lastImportCounts.addedFiles;
        lastSummary_.newTags = databaseCalls->lastImportCounts.newTags;
        lastSummary_.knownFiles = databaseCalls->lastImportCounts.knownFiles;
    }
    // Reads the flag and does not ask again: a Cancel that comes after the writes were committed
    // must not report that nothing was added.
    if (stopped) {
        std::cout << kImportCancelledText << std::endl;
    } else {
        report(progress, ImportStage::Writing, 1, 1);
    }

    if (output.isOpen()) {
        output.close();
    } else {
        std::cerr << "Unable to open file" << std::endl;
    }
    std::cout << "At end of STL File Grab" << std::endl;
    // Finished only means not cancelled. A failure of the library is not seen here;
    // runLibraryCommand picks it up through libraryFailureText.
    return stopped ? ImportOutcome::Cancelled : ImportOutcome::Finished;
}

void runFileLoaderCallback(Fl_Widget*, void*) {
    if (!databaseLoaded) {
        dialogs().alert(kNoLibraryForImportText);
        return;
    }
    const std::optional<std::string> chosen =
        dialogs().chooseDirectory("Select Top Level Directory");
    if (!chosen) {
        std::cout << "Directory selection cancelled." << std::endl;
        return;
    }
    importFolder(*chosen);
}

std::string folderNotUtf8Text(const std::string& folder) {
    return "Nothing was imported: the name of the folder " + textForDisplay(folder) +
           " is not valid UTF-8.";
}

LibraryCommandEnd runLibraryCommand(const char* title, const char* failurePrefix,
                                    const char* closeQuestion, const LibraryCommand& command) {
    // The command's writes hold the library for themselves; measuring goes on after them.
    LibraryWork* work = libraryWorkOf(fileBrowser.get());
    if (work) {
        work->stopMeasuring();
    }
    LibraryCommandEnd end;
    end.mainWindow = fileBrowser != nullptr ? fileBrowser->top_window() : nullptr;
    {
        ProgressWindow progressWindow(title, end.mainWindow, closeQuestion);
        progressWindow.update("Looking for files", -1.0);
        // Both lambdas refer to progressWindow, so the command must be done with them when it
        // returns.
        command(
            [&progressWindow](ImportStage stage, std::size_t done, std::size_t total) {
                // A total of 0 gives -1.0, the same value the window starts with while the length
                // is unknown; 1 of 4 gives 0.25.
                const double fraction =
                    total == 0 ? -1.0 : static_cast<double>(done) / static_cast<double>(total);
                progressWindow.update(describeProgress(stage, done, total), fraction);
            },
            [&progressWindow]() { return progressWindow.cancelRequested(); });
        // A command that failed changed nothing: the lists are still right, and a busy library
        // would only leave them empty.
        end.failure = libraryFailureText(failurePrefix);
        if (end.failure.empty()) {
            progressWindow.update("Refreshing the lists", 1.0);
            refillListsThroughFilters();
        }
        // Read after the lists are refilled, so that a request to close made during the refill
        // counts too, and before the progress window goes out of scope.
        end.closeMainWindow = progressWindow.ownerCloseRequested();
    }
    // Measuring is not started again for a window that is about to close.
    if (!end.closeMainWindow && work) {
        work->startMeasuring();
    }
    return end;
}

void importFolder(const std::string& folder) {
    // Checked before the conversion to a wide string and before any progress window is opened.
    if (!isValidUtf8(folder)) {
        std::cerr << "Skipping a path that is not valid UTF-8: " << folder << std::endl;
        dialogs().alert(folderNotUtf8Text(folder));
        return;
    }
    filesProcessed = 0;
    const auto start = std::chrono::steady_clock::now();
    ImportOutcome outcome = ImportOutcome::Finished;
    const LibraryCommandEnd end = runLibraryCommand(
        "Importing", "Import failed, nothing was added: ", kCloseDuringImportQuestion,
        [&outcome, &folder](const ImportProgress& progress, const ImportStop& stopRequested) {
            // Writing to `outcome` by reference works because runLibraryCommand calls the command
            // before it returns.
            outcome = stlFileGrab.run(utf8ToWide(folder), progress, stopRequested);
        });
    const auto finish = std::chrono::steady_clock::now();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(finish - start).count();
    // The time includes refilling the lists. Whole milliseconds only: 2500000 ns prints 2.
    std::cout << "It took this long to run the full file grab and display (in milliseconds): "
              << elapsed / 1000000 << std::endl;
    std::cout << "Files processed: " << filesProcessed << std::endl;
    // The order matters: a requested close comes first and shows no result, then cancellation,
    // then failure. The summary is shown only when none of these apply, since an outcome of
    // Finished alone does not prove success.
    if (end.closeMainWindow && end.mainWindow != nullptr) {
        end.mainWindow->do_callback();
    } else if (outcome == ImportOutcome::Cancelled) {
        dialogs().alert(kImportCancelledText);
    } else if (!end.failure.empty()) {
        dialogs().alert(end.failure);
    } else {
        const ImportSummary& summary = stlFileGrab.lastSummary();
        ResultDetails details;
        details.title = skippedPathsTitle(summary);
        details.lines = skippedPathLines(summary);
        details.savedIn = skippedPathsLogPath();
        dialogs().detailedResult("Import Results", importSummaryText(summary), details);
    }
}
