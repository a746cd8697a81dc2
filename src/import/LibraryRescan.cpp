// File / Rescan Library: the walk of the recorded top folders, the files matched, moved, marked
// missing and imported, and the window's progress and summary.
#include "import/LibraryRescan.h"

#include <FL/Fl_Window.H>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "database/DatabaseCalls.h"
#include "import/FileIterator.h"
#include "lists/BrowserState.h"
#include "lists/LibraryFailures.h"
#include "lists/LibraryLists.h"
#include "platform/Platform.h"
#include "text/ModelFormats.h"
#include "text/StoredLocation.h"
#include "widgets/Dialogs.h"
#include "widgets/ProgressWindow.h"
#include "widgets/WidgetHandles.h"
#include "work/LibraryMeasuring.h"
#include "work/LibraryWork.h"

// Brings the library's record of its files into step with the disk. The run method reads the
// recorded roots and files, walks the roots, and sorts each stored file into present, gone or not
// looked at. Gone files are then paired with newly appeared ones as moves, and what is left over
// becomes missing marks and new files. The changes are only gathered in memory until the one
// writeImportOf call near the end. The counts collect in summary_, which rescanLibrary turns into
// the results text once runLibraryCommand has returned.
const char* const kNoLibraryForRescanText = "Please select or create a database before rescanning.";
const char* const kRescanCancelledText = "Rescan cancelled: the library was left as it was.";
const char* const kCloseDuringRescanQuestion = "A rescan is running. Cancel it and close Meshkeep?";
const char* const kNoImportRootsText =
    "This library remembers no imported folder yet: run File Loader on your model folder once, "
    "and Rescan Library follows it from then on. Files were looked for at their own locations.";

namespace {

bool isSeparator(char character) {
    return character == '/' || character == '\\';
}

// Whether `location` is `folder` itself or lies below it.
bool liesBelow(std::string_view location, std::string_view folder) {
    // An empty folder would be a prefix of every location, so it is made to match none.
    if (folder.empty() || location.compare(0, folder.size(), folder) != 0) {
        return false;
    }
    // The shared prefix must end at a separator: "/models/a.stl" lies below "/models", but
    // "/models2/a.stl" does not. A folder that ends in a separator itself, such as "/", needs no
    // such test. Comparing the sizes first keeps the index within the location.
    return location.size() == folder.size() || isSeparator(folder.back()) ||
           isSeparator(location[folder.size()]);
}

bool liesBelowAny(std::string_view location, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        if (liesBelow(location, folder)) {
            return true;
        }
    }
    return false;
}

// A model file the walk found that the library does not hold at its location.
struct AppearedFile {
    std::string location;
    std::int64_t size = -1;
    // Set once a gone file claims this one, so that it is the target of one move and is not
    // imported as a new file as well.
    bool taken = false;
    // Unset until a comparison needs it, then kept, so several gone files of the same size cost
    // one measurement.
    std::optional<std::string> fingerprint;
};

// Gives each gone file the appeared file with the same content, if any: first the same name and
// size (no fingerprint of a file not yet in the library is known), then, for a file renamed, the
// same size and the fingerprint measured now.
std::vector<FileMove> matchMoves(const std::vector<StoredFile>& gone,
                                 std::vector<AppearedFile>& appeared,
                                 const FingerprintReader& fingerprintOf,
                                 std::vector<bool>& matched) {
    std::vector<FileMove> moves;
    // Runs parallel to `gone` and is sized before any return, because the caller reads an element
    // for each gone file.
    matched.assign(gone.size(), false);
    // The keys are views into the locations held by `appeared`, so that vector must not grow, nor
    // its locations change, while the map is in use.
    std::map<std::pair<std::string_view, std::int64_t>, std::vector<std::size_t>> byNameAndSize;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> bySize;
    for (std::size_t i = 0; i < appeared.size(); ++i) {
        byNameAndSize[{location::fileNameView(appeared[i].location), appeared[i].size}].push_back(
            i);
        bySize[appeared[i].size].push_back(i);
    }
    const auto take = [&](std::size_t goneIndex, std::size_t appearedIndex) {
        appeared[appearedIndex].taken = true;
        matched[goneIndex] = true;
        moves.push_back(
            {gone[goneIndex].fileUid, gone[goneIndex].location, appeared[appearedIndex].location});
    };
    for (std::size_t i = 0; i < gone.size(); ++i) {
        // Without a measured size neither round can match the file, and it ends up marked missing.
        if (!gone[i].measuredSize) {
            continue;
        }
        const auto found =
            byNameAndSize.find({location::fileNameView(gone[i].location), *gone[i].measuredSize});
        if (found == byNameAndSize.end()) {
            continue;
        }
        // Candidates stand in the order the walk found them. If two gone files and two appeared
        // ones are all called "part.stl" with 900 bytes, the first gone file takes the first
        // candidate, and the second passes over it and takes the other.
        for (const std::size_t candidate : found->second) {
            if (!appeared[candidate].taken) {
                take(i, candidate);
                break;
            }
        }
    }
    if (!fingerprintOf) {
        return moves;
    }
    // Copies of one content are told apart by their place: a file renamed in its folder first.
    for (const bool sameFolderOnly : {true, false}) {
        // All gone files go through the same-folder round before any is matched elsewhere. Say
        // /a/x.stl and /b/y.stl had the same content and are gone, while /b/z.stl and /c/w.stl
        // appeared with it. The first round gives z to y, and the second gives w to x; a single
        // round would have let x take z.
        for (std::size_t i = 0; i < gone.size(); ++i) {
            // A file with no stored fingerprint is left out, so two empty values can never pass
            // for the same content.
            if (matched[i] || !gone[i].measuredSize || gone[i].fingerprint.empty()) {
                continue;
            }
            const auto found = bySize.find(*gone[i].measuredSize);
            if (found == bySize.end()) {
                continue;
            }
            for (const std::size_t candidate : found->second) {
                AppearedFile& file = appeared[candidate];
                if (file.taken || (sameFolderOnly && location::folderView(file.location) !=
                                                         location::folderView(gone[i].location))) {
                    continue;
                }
                if (!file.fingerprint) {
                    file.fingerprint = fingerprintOf(file.location);
                }
                if (*file.fingerprint == gone[i].fingerprint) {
                    take(i, candidate);
                    break;
                }
            }
        }
    }
    return moves;
}

}  // namespace

LibraryRescan::LibraryRescan(FingerprintReader fingerprintOf)
    : fingerprintOf_(std::move(fingerprintOf)) {}

RescanOutcome LibraryRescan::run(const ImportProgress& progress, const ImportStop& stopRequested) {
    summary_ = RescanSummary();
    bool stopped = false;
    // The first true is remembered. The walk and the import write share this function, so
    // `stopped` also tells, after the write, whether a cancel came during it.
    const auto stopNow = [&stopped, &stopRequested]() {
        stopped = stopped || (stopRequested && stopRequested());
        return stopped;
    };
    summary_.roots = databaseCalls->getImportRoots();
    // An empty list is a valid answer for a library without roots, so only the outcome tells it
    // from a failed read.
    if (databaseCalls->lastOutcome() != LibraryOutcome::Done) {
        return RescanOutcome::Failed;
    }
    const std::vector<StoredFile> stored = databaseCalls->getStoredFiles();
    if (databaseCalls->lastOutcome() != LibraryOutcome::Done) {
        return RescanOutcome::Failed;
    }

    // Reset once, ahead of all the walks, so the progress count runs on from root to root.
    filesProcessed = 0;
    PackedPaths found;
    std::vector<std::string> walkedRoots;
    // Folders whose files were not seen: the roots that could not be read, and the folders
    // below them that the walk passed over.
    std::vector<std::string> notSeen;
    for (const std::string& root : summary_.roots) {
        // The files of a root below a walked one are in `found` already. If the inner root comes
        // first its files are found twice, and onDisk keeps a single entry for each.
        if (liesBelowAny(root, walkedRoots)) {
            continue;
        }
        if (!platform::isReadableFolder(root)) {
            std::cerr << "Rescan could not read the folder: " << root << std::endl;
            summary_.unreadableRoots.push_back(root);
            notSeen.push_back(root);
            continue;
        }
        walkedRoots.push_back(root);
        FileIterator iterator;
        iterator.iterateDirectory(
            utf8ToWide(root), filesProcessed, found,
            [&progress](int filesSoFar) {
                if (progress) {
                    progress(ImportStage::Walking, static_cast<std::size_t>(filesSoFar), 0);
                }
            },
            stopNow);
        for (const SkippedPath& skipped : iterator.skippedPaths()) {
            summary_.skipped.push_back(skipped);
            // A skipped path may be a single file rather than a folder. liesBelow accepts the path
            // itself too, so the record of that file is also left as it was.
            notSeen.push_back(skipped.path);
        }
        // A stopped walk leaves `found` incomplete; going on would take the files it had not
        // reached for gone.
        if (stopNow()) {
            return RescanOutcome::Cancelled;
        }
    }

    // The model files found, each with whether the library holds its location (or it was
    // taken already as a file new to it).
    std::unordered_map<std::string_view, bool> onDisk;
    // The keys view the text inside `found`, so nothing may be added to that list from here on.
    onDisk.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (isModelPath(found[i])) {
            onDisk.emplace(found[i], false);
        }
    }
    RescanChanges changes;
    std::vector<StoredFile> gone;
    for (const StoredFile& file : stored) {
        const auto foundHere = onDisk.find(file.location);
        bool present = foundHere != onDisk.end();
        if (present) {
            foundHere->second = true;
        }
        // This comes before any verdict of gone: a file below a folder that was not read may well
        // still be there, so it is counted and left alone.
        if (!present && liesBelowAny(file.location, notSeen)) {
            ++summary_.notLookedAt;
            continue;
        }
        // Outside the walked roots the walk proves nothing, so the file's own path is asked. Below
        // a walked root, not having been found is enough.
        if (!present && !liesBelowAny(file.location, walkedRoots)) {
            present = !platform::isAbsentPath(file.location);
        }
        if (present) {
            ++summary_.unchangedFiles;
            // A file marked missing earlier that is present now counts both as unchanged and as
            // found again.
            if (file.missing) {
                changes.foundAgain.push_back(file.fileUid);
            }
        } else {
            // Files already marked missing are included, so one that turns up elsewhere in a later
            // rescan can still be matched as a move.
            gone.push_back(file);
        }
    }
    summary_.foundAgain = changes.foundAgain.size();

    std::vector<AppearedFile> appeared;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const auto foundHere = onDisk.find(found[i]);
        // The flag is true for locations the library holds. Setting it below also keeps a path
        // found through two roots from appearing twice.
        if (foundHere == onDisk.end() || foundHere->second) {
            continue;
        }
        foundHere->second = true;
        AppearedFile file;
        file.location = std::string(found[i]);
        std::int64_t modified = 0;
        if (!platform::fileSizeAndTime(file.location, file.size, modified)) {
            // A size of -1 cannot equal the real size of a gone file, so this file is imported as
            // new rather than taken for a moved one.
            file.size = -1;
        }
        appeared.push_back(std::move(file));
    }
    std::vector<bool> matched;
    // Asked for the gone files only, as matchMoves is the one step here that uses a measured size
    // and fingerprint.
    if (!databaseCalls->readMeasuredContent(gone)) {
        return RescanOutcome::Failed;
    }
    if (!gone.empty()) {
        changes.moves = matchMoves(gone, appeared, fingerprintOf_, matched);
    }
    for (std::size_t i = 0; i < gone.size(); ++i) {
        if (!matched[i]) {
            changes.nowMissing.push_back(gone[i].fileUid);
        }
    }
    // Matching does not ask about a stop, so a cancel made while fingerprints were being measured
    // takes effect here, before the write begins.
    if (stopNow()) {
        return RescanOutcome::Cancelled;
    }

    PackedPaths newFiles;
    for (const AppearedFile& file : appeared) {
        if (!file.taken) {
            newFiles.push_back(file.location);
        }
    }
    summary_.movedFiles = changes.moves.size();
    summary_.missingFiles = changes.nowMissing.size();
    // nowMissing also lists files marked in earlier rescans. With no moves it holds all the gone
    // files, so equal counts mean no new marks: 3 gone and 3 already marked writes nothing, while
    // 3 gone and 2 marked goes on.
    const std::size_t alreadyMissing = static_cast<std::size_t>(std::count_if(
        gone.begin(), gone.end(), [](const StoredFile& file) { return file.missing; }));
    // A library that is as the disk is is not written to at all.
    if (newFiles.empty() && changes.moves.empty() && changes.foundAgain.empty() &&
        changes.nowMissing.size() == alreadyMissing) {
        return RescanOutcome::Finished;
    }
    // Turns true only when writeRescanChanges succeeds, so a write that fails in the callback, or
    // never reaches it, is told as failed below.
    bool written = false;
    writeImportOf(std::move(newFiles), progress, stopNow, [&changes, &walkedRoots, &written]() {
        for (const std::string& root : walkedRoots) {
            if (!databaseCalls->recordImportRoot(root)) {
                return false;
            }
        }
        written = databaseCalls->writeRescanChanges(changes);
        return written;
    });
    // Tested before the failure check, because a cancelled write can leave `written` false as well
    // and would then be reported as a failure.
    if (stopped) {
        return RescanOutcome::Cancelled;
    }
    if (!written || databaseCalls->lastOutcome() != LibraryOutcome::Done) {
        return RescanOutcome::Failed;
    }
    summary_.addedFiles = databaseCalls->lastImportCounts.addedFiles;
    return RescanOutcome::Finished;
}

std::string rescanSummaryText(const RescanSummary& summary) {
    std::string text = "Rescanned " + std::to_string(summary.roots.size()) +
                       (summary.roots.size() == 1 ? " folder" : " folders") + "\nAdded " +
                       std::to_string(summary.addedFiles) + " files, " +
                       std::to_string(summary.movedFiles) + " moved or renamed, " +
                       std::to_string(summary.missingFiles) + " marked missing, " +
                       std::to_string(summary.unchangedFiles) + " unchanged.";
    if (summary.foundAgain > 0) {
        text += " " + std::to_string(summary.foundAgain) +
                (summary.foundAgain == 1 ? " missing file was found again."
                                         : " missing files were found again.");
    }
    if (summary.notLookedAt > 0) {
        text += " " + std::to_string(summary.notLookedAt) +
                (summary.notLookedAt == 1 ? " file" : " files") +
                " below folders that could not be read " +
                (summary.notLookedAt == 1 ? "was left as it was." : "were left as they were.");
    }
    for (const std::string& root : summary.unreadableRoots) {
        text += "\nCould not read " + textForDisplay(root) + ": its files were left as they were.";
    }
    if (summary.roots.empty()) {
        text += std::string("\n") + kNoImportRootsText;
    }
    return text;
}

void rescanLibraryCallback(Fl_Widget*, void*) {
    if (!databaseLoaded) {
        dialogs().alert(kNoLibraryForRescanText);
        return;
    }
    rescanLibrary();
}

// Does not check that a library is open; the menu callback does that, and any other caller has to
// do the same.
void rescanLibrary() {
    LibraryRescan rescan(fingerprintMeasuredNow);
    // Keeps this value if the run throws, so the failure text must be tested below before the
    // outcome is taken as success.
    RescanOutcome outcome = RescanOutcome::Finished;
    const LibraryCommandEnd end = runLibraryCommand(
        "Rescanning", "Rescan failed, the library was left as it was: ", kCloseDuringRescanQuestion,
        [&outcome, &rescan](const ImportProgress& progress, const ImportStop& stopRequested) {
            outcome = rescan.run(progress, stopRequested);
        });
    // Closing comes first and shows no dialog, as the window is about to go. A cancel comes next,
    // ahead of any failure text, so the person who cancelled is not shown an error.
    if (end.closeMainWindow && end.mainWindow != nullptr) {
        end.mainWindow->do_callback();
    } else if (outcome == RescanOutcome::Cancelled) {
        dialogs().alert(kRescanCancelledText);
    } else if (!end.failure.empty()) {
        dialogs().alert(end.failure);
    } else if (outcome == RescanOutcome::Failed) {
        dialogs().alert("Rescan failed, the library was left as it was.");
    } else {
        const RescanSummary& summary = rescan.lastSummary();
        std::cout << rescanSummaryText(summary) << std::endl;
        ResultDetails details;
        details.title = "Skipped while rescanning";
        details.lines = skippedPathLines(summary.skipped);
        dialogs().detailedResult("Rescan Results", rescanSummaryText(summary), details);
    }
}
