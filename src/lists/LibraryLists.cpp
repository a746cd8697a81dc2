// The one fill of the file list and of the tag list, the filters, and the refill from the library.
#include "browser/LibraryLists.h"

#include <FL/Fl_Window.H>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "browser/FileArrangement.h"
#include "browser/FileListCallbacks.h"
#include "browser/LibraryFailures.h"
#include "browser/TagChoices.h"
#include "browser/WidgetHandles.h"
#include "database/DatabaseCalls.h"
#include "platform/Platform.h"
#include "text/StoredLocation.h"
#include "text/TextConversions.h"

const char* const kWindowTitle = "Meshkeep";
const char* const kLibraryFilesCaption = "Files";
const char* const kGivenFilesCaption = "Files given on the command line";

namespace {

bool matches(const std::string& name, const std::string& lowerFilter) {
    return toLower(name).find(lowerFilter) != std::string::npos;
}

FileList filesOfSelectedTags() {
    std::vector<std::string> included;
    for (const std::string& tag : selectedTags) {
        if (std::find(excludedTags.begin(), excludedTags.end(), tag) == excludedTags.end()) {
            included.push_back(tag);
        }
    }
    return databaseCalls->getFilesMatchingTags(std::move(included), tagMatch, excludedTags);
}

// Files are narrowed from the whole library, or from the files of the selected tags.
FileList candidateFiles() {
    if (selectedTags.empty()) {
        return allFiles;
    }
    return filesOfSelectedTags();
}

std::optional<BuildVolume> fitsInVolume() {
    if (!fitsInInput) {
        return std::nullopt;
    }
    const FitsInText text = parseFitsIn(fitsInInput->value());
    if (text.kind != FitsInText::Kind::Sizes) {
        return std::nullopt;
    }
    return text.volume;
}

// The measured facts of the library as it is now, read again only when it may have changed;
// null when they cannot be read, which is told.
const FactsByFileUID* currentFacts() {
    const std::optional<LibraryVersion> version = databaseCalls->libraryVersion();
    if (version && arrangingFacts.version == version) {
        return &arrangingFacts.facts;
    }
    FactsByFileUID facts = databaseCalls->getFileFacts();
    if (alertLibraryFailure(kLibraryReadFailure)) {
        arrangingFacts = {};
        return nullptr;
    }
    arrangingFacts.facts = std::move(facts);
    arrangingFacts.version = version;
    return &arrangingFacts.facts;
}

void leaveDuplicates() {
    if (showingDuplicates) {
        showingDuplicates = false;
        statusBar->setCountsText("");
    }
}

}  // namespace

void showGivenFiles(const std::vector<std::string>& paths) {
    FileList given;
    std::unordered_set<std::string> listed;
    for (const std::string& path : paths) {
        std::string location = platform::absolutePath(path);
        if (listed.insert(location).second) {
            std::string name = location::fileName(location);
            given.emplace_back(std::move(name), std::move(location));
        }
    }
    if (given.empty()) {
        return;
    }
    fileBrowser->label(kGivenFilesCaption);
    setAllFiles(std::move(given));
    selectFileLine(1, false, FL_Button + 1);
    showFileOfLine(1, fileBrowser->window());
}

void showLibraryCaption() {
    fileBrowser->label(kLibraryFilesCaption);
    // The title named the file given on the command line that was shown.
    if (Fl_Window* window = fileBrowser->window()) {
        window->label(kWindowTitle);
        window->redraw();
    }
}

std::string givenFileTitle(const std::string& fileName) {
    return std::string(kWindowTitle) + " - " + textForDisplay(fileName);
}

void showArrangedFiles(FileList& files) {
    leaveDuplicates();
    const std::optional<BuildVolume> volume = fitsInVolume();
    const bool arranged = volume.has_value() || fileOrder != FileOrder::Library;
    if (!arranged || files.empty() || !databaseLoaded) {
        showFileList(files);
        return;
    }
    const FactsByFileUID* facts = currentFacts();
    if (facts == nullptr) {
        showFileList(files);
        return;
    }
    const std::vector<std::size_t> positions = arrangedPositions(files, *facts, fileOrder, volume);
    FileList shown;
    shown.reserve(positions.size());
    // Only the files shown are copied; a list that is taggedFiles already gives them up.
    const bool ownList = &files == &taggedFiles;
    for (const std::size_t position : positions) {
        if (ownList) {
            shown.push_back(std::move(files[position]));
        } else {
            shown.push_back(files[position]);
        }
    }
    taggedFiles = std::move(shown);
    showFileList(taggedFiles);
}

void showFilesThroughFilters() {
    if (fileFilterInput->size() > 0) {
        filterFileList();
    } else if (!selectedTags.empty()) {
        showFilesForSelectedTags();
    } else {
        showAllFiles();
    }
}

std::string duplicatesText(std::size_t groups, std::size_t files) {
    if (groups == 0) {
        return "No duplicates found";
    }
    return std::to_string(groups) + (groups == 1 ? " group" : " groups") + " of duplicates, " +
           std::to_string(files) + " files";
}

bool showDuplicateFiles() {
    DuplicateFiles duplicates = databaseCalls->getDuplicateFiles();
    if (alertLibraryFailure(kLibraryReadFailure)) {
        return false;
    }
    taggedFiles = std::move(duplicates.files);
    showFileList(taggedFiles);
    showingDuplicates = true;
    statusBar->setCountsText(duplicatesText(duplicates.groups, taggedFiles.size()));
    return true;
}

void showFileList(FileList& files) {
    selectedFileLines.clear();
    fileBrowser->clear();
    for (const FileEntry& file : files) {
        // A whole library's names pass here: only those that need it are copied to be shown.
        if (showsAsStored(file.first)) {
            fileBrowser->add(file.first.c_str());
        } else {
            fileBrowser->add(textForDisplay(file.first).c_str());
        }
    }
    currentFiles = &files;
    fileBrowser->redraw();
    fileBrowser->callback(fileBrowserCallback);
    showCounts();
}

void setAllFiles(FileList files) {
    allFiles = std::move(files);
    showArrangedFiles(allFiles);
}

void showAllFiles() {
    showArrangedFiles(allFiles);
}

bool showFilesForSelectedTags() {
    FileList files = filesOfSelectedTags();
    if (alertLibraryFailure(kLibraryReadFailure)) {
        return false;
    }
    taggedFiles = std::move(files);
    showArrangedFiles(taggedFiles);
    return true;
}

void showTagList(std::vector<std::string> names) {
    listedTags = std::move(names);
    tagBrowser->clear();
    for (const std::string& name : listedTags) {
        tagBrowser->add(textForDisplay(name).c_str());
    }
    tagBrowser->redraw();
    tagBrowser->callback(tagBrowserCallback);
    showCounts();
}

void showCounts() {
    // The duplicates view says its own counts there until it is left.
    if (statusBar == nullptr || showingDuplicates) {
        return;
    }
    if (!databaseLoaded) {
        statusBar->setCountsText("");
        return;
    }
    statusBar->setCountsText(
        countsText(currentFiles->size(), allFiles.size(), listedTags.size(), tagMatch));
}

void readTagsOnEveryFile() {
    tagsOnEveryFile = databaseCalls->getTagNamesOnEveryFile();
    if (databaseCalls->lastOutcome() != LibraryOutcome::Done) {
        tagsOnEveryFile.clear();
    }
}

void filterFileList() {
    const std::string filter = toLower(fileFilterInput->value());
    // Without a library the files given on the command line are all there is to filter.
    if (filter.empty() && databaseLoaded) {
        FileList files = databaseCalls->getFiles();
        if (alertLibraryFailure(kLibraryReadFailure)) {
            return;
        }
        allFiles = std::move(files);
    }
    FileList candidates = candidateFiles();
    if (!selectedTags.empty() && alertLibraryFailure(kLibraryReadFailure)) {
        return;
    }
    taggedFiles.clear();
    for (FileEntry& candidate : candidates) {
        if (matches(candidate.first, filter)) {
            taggedFiles.push_back(std::move(candidate));
        }
    }
    showArrangedFiles(taggedFiles);
}

bool filterTagList() {
    // On the stored bytes: ASCII letters match in any case, and names that are no UTF-8 match
    // byte for byte.
    const std::string filter = toLower(tagFilterInput->value());
    if (!databaseLoaded) {
        showTagList({});
        return true;
    }
    std::vector<std::string> tags = databaseCalls->getTagNames();
    if (alertLibraryFailure(kLibraryReadFailure)) {
        return false;
    }
    // With tags selected the list still offers every matching tag by name.
    showTagList(tagsWorthShowing(std::move(tags), {hideTagsOnEveryFile, sortTagsByName},
                                 tagsOnEveryFile, filter));
    return true;
}

void refillListsThroughFilters() {
    readTagsOnEveryFile();
    const bool tagsRead = filterTagList();
    FileList files = databaseCalls->getFiles();
    // A library that cannot be read at all is told once, not once per list.
    const bool filesFailed = tagsRead ? alertLibraryFailure(kLibraryReadFailure)
                                      : databaseCalls->lastOutcome() != LibraryOutcome::Done;
    if (filesFailed) {
        return;
    }
    allFiles = std::move(files);
    showFilesThroughFilters();
}
