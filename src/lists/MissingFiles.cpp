// The missing files' look, their list, and the removals from the library.
#include "lists/MissingFiles.h"

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/LibraryFailures.h"
#include "lists/LibraryLists.h"
#include "widgets/Dialogs.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"

// Keeps a set of FileUIDs that the file list can ask about entry by entry, and runs the missing
// files' view and both removals beside it. The set changes only in readMissingFiles, while the
// view and File / Remove Missing Files ask the database afresh. Both removals end in
// removeAfterAsking, which asks, removes and then refills the lists.
const char* const kNoMissingFilesText = "No file of the library is marked missing.";

namespace {

// The FileUIDs marked missing when the file list was last filled.
std::unordered_set<std::int64_t> missingFileUids;

std::string filesCount(std::size_t files) {
    return std::to_string(files) + (files == 1 ? " file" : " files");
}

// Removes `files` after `question` is answered Remove; the lists are filled again after.
void removeAfterAsking(const FileList& files, const std::string& question) {
    // 1 stands for "Remove"; with every other answer the library stays as it is.
    if (dialogs().choice(question, "Cancel", "Remove", nullptr) != 1) {
        return;
    }
    // Once the FileUIDs are copied out, `files` is not read again, so the refill may change the
    // list it came from.
    std::vector<std::int64_t> fileUids;
    for (const FileEntry& file : files) {
        fileUids.push_back(file.fileUid);
    }
    const std::optional<std::size_t> removed = databaseCalls->removeFilesFromLibrary(fileUids);
    if (!removed) {
        alertLibraryFailure("Nothing was removed from the library: ");
        return;
    }
    refillListsThroughFilters();
    // Written after the refill, so that counts put in the same field meanwhile do not replace it.
    // The number is what the database returned, not the size of `files`.
    if (StatusBar* statusBar = statusBarOf(fileBrowser.get())) {
        statusBar->setCountsText(removedFromLibraryText(*removed));
    }
}

}  // namespace

void readMissingFiles() {
    // Emptied before the check, so FileUIDs of one library are not matched against the files of
    // the next.
    missingFileUids.clear();
    if (!databaseLoaded) {
        return;
    }
    for (const std::int64_t fileUid : databaseCalls->getMissingFileUids()) {
        missingFileUids.insert(fileUid);
    }
}

bool isMissingFile(const FileEntry& file) {
    return missingFileUids.count(file.fileUid) != 0;
}

std::string removeFromLibraryQuestion(std::size_t files) {
    return "Remove " + filesCount(files) +
           " from the library? Their tags and facts go with them; the files on disk are not "
           "touched.";
}

std::string removeMissingFilesQuestion(std::size_t files) {
    return "Remove the " + filesCount(files) +
           " marked missing from the library? Their tags and facts go with them.";
}

std::string removedFromLibraryText(std::size_t files) {
    return "Removed " + filesCount(files) + " from the library";
}

void showMissingFilesCallback(Fl_Widget*, void*) {
    toggleMissingFiles();
}

void toggleMissingFiles() {
    if (!databaseLoaded) {
        dialogs().alert("Please select or create a database before looking for missing files.");
        return;
    }
    // The second use goes back by way of the filters; no earlier list is remembered.
    if (fileBrowser->showsMissingFiles) {
        refillListsThroughFilters();
        return;
    }
    // Read into a local first, so a failed read leaves `taggedFiles` and the lines as they were.
    FileList missing = databaseCalls->getMissingFiles();
    if (alertLibraryFailure(kLibraryReadFailure)) {
        return;
    }
    taggedFiles = std::move(missing);
    // The list shown is held by reference, so it has to be `taggedFiles` and not the local.
    showFileList(taggedFiles);
    fileBrowser->showsMissingFiles = true;
    if (StatusBar* statusBar = statusBarOf(fileBrowser.get())) {
        statusBar->setCountsText(taggedFiles.empty() ? std::string(kNoMissingFilesText)
                                                     : filesCount(taggedFiles.size()) + " missing");
    }
}

void removeMissingFilesCallback(Fl_Widget*, void*) {
    removeMissingFiles();
}

void removeMissingFiles() {
    if (!databaseLoaded) {
        dialogs().alert("Please select or create a database before removing missing files.");
        return;
    }
    // The count in the question and the files removed come from this one read.
    const FileList missing = databaseCalls->getMissingFiles();
    if (alertLibraryFailure(kLibraryReadFailure)) {
        return;
    }
    if (missing.empty()) {
        dialogs().alert(kNoMissingFilesText);
        return;
    }
    removeAfterAsking(missing, removeMissingFilesQuestion(missing.size()));
}

void removeFromLibrary(const FileList& files) {
    if (!databaseLoaded || files.empty()) {
        return;
    }
    removeAfterAsking(files, removeFromLibraryQuestion(files.size()));
}
