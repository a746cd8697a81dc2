// RunSTLGrab and the File / Run File Loader command.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "import/FileIterator.h"
#include "text/TextConversions.h"

class Fl_Widget;
class Fl_Window;

// What an import is doing, for a progress display.
enum class ImportStage { Walking, Staging, Writing };

// Called as an import goes on: files walked so far (total 0 while unknown), files staged, or
// the steps of the writes done out of their total.
using ImportProgress = std::function<void(ImportStage stage, std::size_t done, std::size_t total)>;
// Asked between the steps of an import whether the user wants it stopped.
using ImportStop = std::function<bool()>;

enum class ImportOutcome { Finished, Cancelled };

// What an import did: files and tags new to the library, model files it held already, and the
// entries the walk passed over.
struct ImportSummary {
    // The folder imported, as given.
    std::string folder;
    std::size_t addedFiles = 0;
    std::size_t newTags = 0;
    std::size_t knownFiles = 0;
    std::size_t skippedEntries = 0;
    // Each entry skipped, with its reason.
    std::vector<SkippedPath> skipped;
};

// The summary as the window tells it, the folder named first.
std::string importSummaryText(const ImportSummary& summary);

// The entries skipped, one line each ("<path> — <reason>"), as the Details of the summary and
// its log list them.
std::vector<std::string> skippedPathLines(const ImportSummary& summary);
std::vector<std::string> skippedPathLines(const std::vector<SkippedPath>& skippedPaths);

// The log that keeps the last import's skipped entries, beside the import's other logs.
extern const char* const kSkippedPathsLog;

// Stages the walk's `paths` and writes the model files new to the library with their folder
// tags, reporting the writes' progress, in one transaction with `alsoWrite` (see
// importStagedFiles); once `stopNow` answers true nothing is kept. The outcome is the library's
// (lastOutcome, lastImportCounts).
void writeImportOf(PackedPaths paths, const ImportProgress& progress, const ImportStop& stopNow,
                   const std::function<bool()>& alsoWrite);

// Imports a directory tree into the open library.
class RunSTLGrab {
public:
    virtual ~RunSTLGrab() = default;

    // Walks `directory`, stages the new model files and writes them with their folder tags, and
    // remembers `directory` as a top folder of the library.
    // Once `stopRequested` answers true the import ends there and nothing of it is kept.
    ImportOutcome run(WideString directory, const ImportProgress& progress = ImportProgress(),
                      const ImportStop& stopRequested = ImportStop());

    // What the last run did; all zero but the skipped entries when it stored nothing.
    const ImportSummary& lastSummary() const { return lastSummary_; }

private:
    ImportSummary lastSummary_;
};

extern RunSTLGrab stlFileGrab;

// "File/Run File Loader": asks for a directory and imports it into the open library. The main
// window takes no other command until the import has ended or been cancelled.
void runFileLoaderCallback(Fl_Widget* widget, void* userData);

// The import of Run File Loader once its folder is known: with a progress window, then the
// summary of what it did (or why it did nothing) in the window. A folder whose name is not valid
// UTF-8 is not imported: its files could not be stored as the paths they have.
void importFolder(const std::string& folder);

// A command on the library that walks folders and writes (an import, a rescan), told how to
// report its progress and asked whether to stop.
using LibraryCommand =
    std::function<void(const ImportProgress& progress, const ImportStop& stopRequested)>;
// How a library command ended in the window: its failure in words (empty for none), and
// whether the main window was closed meanwhile and is to be closed now.
struct LibraryCommandEnd {
    std::string failure;
    bool closeMainWindow = false;
    Fl_Window* mainWindow = nullptr;
};
// Runs `command` with the progress window and its Cancel, the library's measuring held back
// meanwhile; the lists are refilled after it unless it failed (`failurePrefix` then begins its
// failure). Closing the main window meanwhile asks `closeQuestion`.
LibraryCommandEnd runLibraryCommand(const char* title, const char* failurePrefix,
                                    const char* closeQuestion, const LibraryCommand& command);

// What the window says when a folder to import has a name that is not valid UTF-8.
std::string folderNotUtf8Text(const std::string& folder);

extern const char* const kNoLibraryForImportText;

extern const char* const kImportCancelledText;
extern const char* const kCloseDuringImportQuestion;
