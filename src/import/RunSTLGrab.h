// RunSTLGrab and the File / Run File Loader command.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "import/FileIterator.h"
#include "text/TextConversions.h"

class Fl_Widget;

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

// The log that keeps the last import's skipped entries, beside the import's other logs.
extern const char* const kSkippedPathsLog;

// Imports a directory tree into the open library.
class RunSTLGrab {
public:
    virtual ~RunSTLGrab() = default;

    // Walks `directory`, stages the new model files and writes them with their folder tags.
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

// What the window says when a folder to import has a name that is not valid UTF-8.
std::string folderNotUtf8Text(const std::string& folder);

extern const char* const kNoLibraryForImportText;

extern const char* const kImportCancelledText;
extern const char* const kCloseDuringImportQuestion;
