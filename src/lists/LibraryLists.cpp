// The fills of the file list, the tag lists and "Tags for File", and the refill from the library.
#include "lists/LibraryLists.h"

#include <FL/Fl_Window.H>

#include <algorithm>
#include <optional>
#include <utility>

#include "database/DatabaseCalls.h"
#include "lists/FileArrangement.h"
#include "lists/FileListCallbacks.h"
#include "lists/FileTagsView.h"
#include "lists/LibraryFailures.h"
#include "lists/MissingFiles.h"
#include "lists/ModelStatus.h"
#include "lists/TagEditingWindows.h"
#include "lists/TagListContents.h"
#include "text/TextConversions.h"
#include "text/TextOrder.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"

const char* const kWindowTitle = "Meshkeep";
const char* const kLibraryFilesCaption = "Files";
const char* const kGivenFilesCaption = "Files given on the command line";
const char* const kNoLibraryText =
    "No library open. File \xE2\x96\xB8 Select Database (Ctrl+O) opens or creates one; "
    "File \xE2\x96\xB8 Run File Loader (Ctrl+I) then imports a folder of models.";
const char* const kEmptyLibraryText =
    "This library has no files yet. File \xE2\x96\xB8 Run File Loader (Ctrl+I) imports a folder "
    "of models.";
const char* const kOpenLibraryFirstText = "Open a library first";

bool nameHoldsFilter(const std::string& name, const std::string& lowerFilter) {
    return toLower(name).find(lowerFilter) != std::string::npos;
}

namespace {

FileList filesOfSelectedTags() {
    const std::vector<std::string>& excludedTags = selectedTagsBrowser->excludedTags;
    std::vector<std::string> included;
    for (const std::string& tag : selectedTags) {
        if (std::find(excludedTags.begin(), excludedTags.end(), tag) == excludedTags.end()) {
            included.push_back(tag);
        }
    }
    return databaseCalls->getFilesMatchingTags(std::move(included), selectedTagsBrowser->tagMatch,
                                               excludedTags);
}

std::optional<BuildVolume> fitsInVolume() {
    const Fl_Input* fitsInInput = fileBrowser ? fileBrowser->fitsInInput : nullptr;
    if (!fitsInInput) {
        return std::nullopt;
    }
    const FitsInText text = parseFitsIn(fitsInInput->value());
    if (text.kind != FitsInText::Kind::Sizes) {
        return std::nullopt;
    }
    return text.volume;
}

// The measured facts of the library as it is now; null when they cannot be read, which is told.
const FactsByFileUID* currentFacts() {
    const FactsByFileUID* facts = databaseCalls->currentFileFacts();
    if (facts == nullptr) {
        alertLibraryFailure(kLibraryReadFailure);
    }
    return facts;
}

// `files` as the "Fits in (mm):" sizes and the sort order say: `files` itself when neither is in
// use or the facts cannot be read (which is told), else the arrangement, in `taggedFiles`.
FileList* arranged(FileList& files) {
    const std::optional<BuildVolume> volume = fitsInVolume();
    const bool arranging = volume.has_value() || fileBrowser->sorting.order != FileOrder::Library;
    if (!arranging || files.empty() || !databaseLoaded) {
        return &files;
    }
    const FactsByFileUID* facts = currentFacts();
    if (facts == nullptr) {
        return &files;
    }
    const std::vector<std::size_t> positions =
        arrangedPositions(files, *facts, fileBrowser->sorting, volume);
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
    return &taggedFiles;
}

void leaveDuplicates() {
    if (fileBrowser->showsDuplicates) {
        fileBrowser->showsDuplicates = false;
        statusBarOf(fileBrowser.get())->setCountsText("");
    }
}

// Makes `files` the whole library's list; its folders are shown below their common one, found
// once here rather than for every line drawn.
void takeAllFiles(FileList files) {
    allFiles = std::move(files);
    fileBrowser->showFoldersBelow(databaseLoaded ? std::optional(deepestCommonFolder(allFiles))
                                                 : std::nullopt);
}

void redrawWindow(Fl_Window* window) {
    if (window != nullptr) {
        window->redraw();
    }
}

// Lines of "Tags for File" are broken before a tag that would pass this many bytes.
constexpr size_t kTagLineLength = 25;

}  // namespace

void showEmptyListText() {
    // A filter that lets no file of a library through is no empty library.
    if (!allFiles.empty()) {
        fileBrowser->setEmptyText(std::string());
    } else {
        fileBrowser->setEmptyText(databaseLoaded ? kEmptyLibraryText : kNoLibraryText);
    }
}

bool toldToOpenLibraryFirst(bool givenFilesFiltered) {
    if (databaseLoaded || (givenFilesFiltered && !allFiles.empty())) {
        return false;
    }
    if (StatusBar* statusBar = statusBarOf(fileBrowser.get())) {
        statusBar->setWorkText(kOpenLibraryFirstText);
    }
    return true;
}

void showLibraryCaption() {
    fileBrowser->label(kLibraryFilesCaption);
    // What the status bar said about opening a library is done with.
    if (StatusBar* statusBar = statusBarOf(fileBrowser.get())) {
        statusBar->setWorkText(std::string());
    }
    // The title named the file given on the command line that was shown.
    if (Fl_Window* window = fileBrowser->window()) {
        window->label(kWindowTitle);
        window->redraw();
    }
}

std::string givenFileTitle(const std::string& fileName) {
    return std::string(kWindowTitle) + " - " + textForDisplay(fileName);
}

FileQuery queryOfInputs(bool filterTyped) {
    FileQuery query;
    query.fromSelectedTags = !selectedTags.empty();
    const std::string filter = toLower(fileFilterInput->value());
    if (filterTyped || !filter.empty()) {
        query.lowerNameFilter = filter;
    }
    // Without a library the files given on the command line are all there is to filter.
    query.rereadLibrary = filterTyped && filter.empty() && databaseLoaded;
    return query;
}

FileList* buildFileList(const FileQuery& query) {
    if (query.rereadLibrary) {
        FileList files = databaseCalls->getFiles();
        if (alertLibraryFailure(kLibraryReadFailure)) {
            return nullptr;
        }
        takeAllFiles(std::move(files));
    }
    FileList* built = &allFiles;
    if (query.fromSelectedTags) {
        FileList files = filesOfSelectedTags();
        if (alertLibraryFailure(kLibraryReadFailure)) {
            return nullptr;
        }
        taggedFiles = std::move(files);
        built = &taggedFiles;
    }
    if (query.lowerNameFilter) {
        FileList named;
        for (FileEntry& file : *built) {
            if (nameHoldsFilter(file.first, *query.lowerNameFilter)) {
                named.push_back(built == &taggedFiles ? std::move(file) : file);
            }
        }
        taggedFiles = std::move(named);
        built = &taggedFiles;
    }
    return arranged(*built);
}

void showFileList(FileList& files, std::vector<ListHeading> headings) {
    leaveDuplicates();
    fileBrowser->showsMissingFiles = false;
    readMissingFiles();
    selectedFileLines.clear();
    // The Size and Triangles columns show the facts as they are now.
    if (databaseLoaded) {
        databaseCalls->currentFileFacts();
    }
    fileBrowser->showFiles(files, std::move(headings));
    currentFiles = &files;
    fileBrowser->redraw();
    fileBrowser->callback(fileBrowserCallback);
    showEmptyListText();
    showCounts();
}

void setAllFiles(FileList files) {
    takeAllFiles(std::move(files));
    showAllFiles();
}

MeasuredColumns measuredColumnsOf(const FileEntry& file) {
    const FileFacts* facts =
        databaseLoaded ? databaseCalls->lastFileFacts().find(file.fileUid) : nullptr;
    return facts != nullptr ? measuredColumnsOf(*facts) : MeasuredColumns();
}

MeasuredColumns measuredColumnsOf(const FileFacts& facts) {
    MeasuredColumns columns;
    columns.size = formatListBoxSize(facts.sizeX, facts.sizeY, facts.sizeZ);
    if (facts.triangles) {
        columns.triangles = withThousandsSeparators(
            static_cast<std::size_t>(std::max<std::int64_t>(*facts.triangles, 0)));
    }
    return columns;
}

void showWrittenFactsInList() {
    if (!databaseLoaded || fileBrowser == nullptr || currentFiles == nullptr ||
        fileBrowser->size() == 0 || !fileBrowser->visible_r()) {
        return;
    }
    const FactsByFileUID& facts = databaseCalls->lastFileFacts();
    const int bottom = fileBrowser->y() + fileBrowser->h();
    for (int line = fileBrowser->topline();
         line <= fileBrowser->size() && fileBrowser->lineTop(line) < bottom; ++line) {
        const FileEntry& file = (*currentFiles)[static_cast<std::size_t>(line) - 1];
        if (facts.find(file.fileUid) == nullptr) {
            databaseCalls->currentFileFacts();
            fileBrowser->redraw();
            return;
        }
    }
}

void showAllFiles() {
    showFileList(*buildFileList(FileQuery()));
}

bool showFilesForSelectedTags() {
    FileQuery query;
    query.fromSelectedTags = true;
    FileList* files = buildFileList(query);
    if (files == nullptr) {
        return false;
    }
    showFileList(*files);
    return true;
}

void setTagList(std::vector<std::string> names) {
    TagList& tagList = *tagListOf(tagBrowser.get());
    tagList.listed = std::move(names);
    tagBrowser->clear();
    for (const std::string& name : tagList.listed) {
        tagBrowser->add(textForDisplay(name).c_str());
    }
    tagBrowser->redraw();
    tagBrowser->callback(tagBrowserCallback);
    showCounts();
}

void showCounts() {
    // The duplicates view says its own counts there until it is left.
    StatusBar* statusBar = statusBarOf(fileBrowser.get());
    if (statusBar == nullptr || fileBrowser->showsDuplicates) {
        return;
    }
    if (!databaseLoaded) {
        statusBar->setCountsText("");
        return;
    }
    statusBar->setCountsText(countsText(currentFiles->size(), allFiles.size(),
                                        tagListOf(tagBrowser.get())->listed.size(),
                                        selectedTagsBrowser->tagMatch));
}

void readTagsOnEveryFile() {
    std::vector<std::string>& onEveryFile = tagListOf(tagBrowser.get())->onEveryFile;
    onEveryFile = databaseCalls->getTagNamesOnEveryFile();
    if (databaseCalls->lastOutcome() != LibraryOutcome::Done) {
        onEveryFile.clear();
    }
}

bool filterTagList() {
    // On the stored bytes: ASCII letters match in any case, and names that are no UTF-8 match
    // byte for byte.
    const std::string filter = toLower(tagFilterInput->value());
    if (!databaseLoaded) {
        setTagList({});
        return true;
    }
    std::vector<std::string> tags = databaseCalls->getTagNames();
    if (alertLibraryFailure(kLibraryReadFailure)) {
        return false;
    }
    // With tags selected the list still offers every matching tag by name.
    const TagList& tagList = *tagListOf(tagBrowser.get());
    setTagList(tagsWorthShowing(std::move(tags), tagList.choices, tagList.onEveryFile, filter));
    return true;
}

void refillListsThroughFilters() {
    // A library just opened or imported into has no tag change to undo.
    showUndoAvailability();
    readTagsOnEveryFile();
    const bool tagsRead = filterTagList();
    FileList files = databaseCalls->getFiles();
    // A library that cannot be read at all is told once, not once per list.
    const bool filesFailed = tagsRead ? alertLibraryFailure(kLibraryReadFailure)
                                      : databaseCalls->lastOutcome() != LibraryOutcome::Done;
    if (filesFailed) {
        return;
    }
    takeAllFiles(std::move(files));
    if (FileList* shown = buildFileList(queryOfInputs())) {
        showFileList(*shown);
    }
}

void refreshSelectedTags(Fl_Window* window) {
    selectedTagsBrowser->box(FL_UP_BOX);
    selectedTagsBrowser->color(FL_WHITE);
    selectedTagsBrowser->selection_color(FL_RED);
    selectedTagsBrowser->clear();
    for (const std::string& tag : selectedTags) {
        selectedTagsBrowser->add(selectedTagLine(tag).c_str());
    }
    selectedTagsBrowser->callback(selectedTagsCallback);
    redrawWindow(window);
}

std::string selectedTagLine(const std::string& tag) {
    const std::vector<std::string>& excludedTags = selectedTagsBrowser->excludedTags;
    if (std::find(excludedTags.begin(), excludedTags.end(), tag) == excludedTags.end()) {
        return textForDisplay(tag);
    }
    // "@." ends the list's formatting, so a name that starts with "@" is shown as it is.
    return "@C" + std::to_string(FL_RED) + "@.\xE2\x88\x92" + textForDisplay(tag);
}

void showTagsAfterSave(Fl_Window* window) {
    // A save may have put a tag on every file, or added tags the list does not hold yet.
    readTagsOnEveryFile();
    filterTagList();
    const std::string& location = fileTagsViewOf(fileTagsDisplay.get())->location;
    if (location.empty()) {
        return;
    }
    fileTags = databaseCalls->getTagsForFile(location);
    alertLibraryFailure(kLibraryReadFailure);
    showFileTags(window);
}

std::string formatFileTags(const std::vector<std::string>& tags) {
    std::string text;
    size_t lineLength = 0;
    for (const std::string& stored : tags) {
        const std::string tag = textForDisplay(stored);
        if (lineLength + tag.size() > kTagLineLength) {
            text += "\n";
            lineLength = 0;
        }
        text += tag + ", ";
        lineLength += tag.size() + 1;
    }
    return text;
}

void showFileTags(Fl_Window* window) {
    // The tags every file carries tell nothing of this file when the tag list hides them.
    const TagList& tagList = *tagListOf(tagBrowser.get());
    std::vector<std::string> shown;
    for (const std::string& tag : fileTags) {
        if (!tagList.choices.hideTagsOnEveryFile ||
            std::find(tagList.onEveryFile.begin(), tagList.onEveryFile.end(), tag) ==
                tagList.onEveryFile.end()) {
            shown.push_back(tag);
        }
    }
    fileTagsViewOf(fileTagsDisplay.get())->show(formatFileTags(shown));
    redrawWindow(window);
}
