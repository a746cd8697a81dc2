// File / Rescan Library: the library brought in line with the folders it was imported from.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "import/RunSTLGrab.h"

class Fl_Widget;

// What a rescan found.
struct RescanSummary {
    std::size_t addedFiles = 0;
    std::size_t movedFiles = 0;
    std::size_t missingFiles = 0;
    std::size_t unchangedFiles = 0;
    // Of the unchanged files, those that were missing before and are at their location again.
    std::size_t foundAgain = 0;
    // Files below a folder that could not be read, left as they were.
    std::size_t notLookedAt = 0;
    // The top folders walked, and those that could not be read.
    std::vector<std::string> roots;
    std::vector<std::string> unreadableRoots;
    // Entries the walk passed over, with their reasons.
    std::vector<SkippedPath> skipped;
};

enum class RescanOutcome { Finished, Cancelled, Failed };

// The mesh fingerprint of the model file at a path, as the library's facts hold it; empty when
// it cannot be measured.
using FingerprintReader = std::function<std::string(const std::string& path)>;

// Walks every top folder the library was imported from and, in one transaction, imports the new
// model files as an import does, gives a file found elsewhere with the same content (the same
// fingerprint where both are measured, else the same size and name) its new location, and marks
// the files found nowhere missing. Nothing below a folder that cannot be read is marked missing.
// A file below no recorded folder is looked for at its own location.
class LibraryRescan {
public:
    explicit LibraryRescan(FingerprintReader fingerprintOf = FingerprintReader());

    // Once `stopRequested` answers true the rescan ends there and nothing of it is kept.
    RescanOutcome run(const ImportProgress& progress = ImportProgress(),
                      const ImportStop& stopRequested = ImportStop());
    const RescanSummary& lastSummary() const { return summary_; }

private:
    FingerprintReader fingerprintOf_;
    RescanSummary summary_;
};

// The summary as the window tells it.
std::string rescanSummaryText(const RescanSummary& summary);

// "File/Rescan Library": rescans the open library with a progress window, then tells what it
// found.
void rescanLibraryCallback(Fl_Widget* widget, void* userData);
// The same once it is known that a library is open.
void rescanLibrary();

extern const char* const kNoLibraryForRescanText;
extern const char* const kRescanCancelledText;
extern const char* const kCloseDuringRescanQuestion;
extern const char* const kNoImportRootsText;
