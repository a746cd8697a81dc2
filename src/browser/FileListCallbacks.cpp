// The callbacks of the file list, the tag lists and the two filter inputs.
#include "browser/FileListCallbacks.h"

#include <FL/Fl.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <memory>

#include "browser/BrowserState.h"
#include "browser/DatabaseSelection.h"
#include "browser/FileContextMenu.h"
#include "browser/LibraryFailures.h"
#include "text/TextConversions.h"
#include "viewer/Model.h"

namespace {

// Lines of "Tags for File" are broken before a tag that would pass this many bytes.
constexpr size_t kTagLineLength = 25;

// Made by the first showFileTags. The display only points to it and does not own it, so the buffer
// has to outlive the display.
std::unique_ptr<Fl_Text_Buffer> fileTagsBuffer;

// May return null when neither the widget nor the file list has a window; redrawWindow accepts
// that.
Fl_Window* mainWindowOf(Fl_Widget* widget) {
    if (widget != nullptr && widget->window() != nullptr) {
        return widget->window();
    }
    return fileBrowser != nullptr ? fileBrowser->window() : nullptr;
}

void redrawWindow(Fl_Window* window) {
    if (window != nullptr) {
        window->redraw();
    }
}

// FLTK counts the clicks after the first: 0 is a single click, 1 a double click.
bool isDoubleClick() {
    return Fl::event_clicks() != 0;
}

template <typename List, typename Value>
bool contains(const List& list, const Value& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Files are narrowed from the whole library, or from the files of the selected tags.
FileList candidateFiles() {
    if (selectedTags.empty()) {
        return allFiles;
    }
    // This reads the library and may fail, so the caller has to ask alertLibraryFailure before it
    // uses the list.
    return databaseCalls->getFilesByTags(selectedTags);
}

}  // namespace

// Reads before it changes anything, which is what lets a failure leave the old list standing. It
// does not set `currentFiles`; the callers point that at taggedFiles.
bool showFilesForSelectedTags() {
    FileList files = databaseCalls->getFilesByTags(selectedTags);
    if (alertLibraryFailure(kLibraryReadFailure)) {
        return false;
    }
    // The remembered lines belong to the list about to be cleared and would mean other files in
    // the new one.
    selectedFileLines.clear();
    fileBrowser->clear();
    taggedFiles = std::move(files);
    for (const FileEntry& file : taggedFiles) {
        fileBrowser->add(textForDisplay(file.first).c_str());
    }
    fileBrowser->redraw();
    fileBrowser->callback(fileBrowserCallback);
    return true;
}

void refreshSelectedTags(Fl_Window* window) {
    selectedTagsBrowser->box(FL_UP_BOX);
    selectedTagsBrowser->color(FL_WHITE);
    selectedTagsBrowser->selection_color(FL_RED);
    selectedTagsBrowser->clear();
    // Line n must show element n - 1 of `selectedTags`, because selectedTagsCallback finds the tag
    // by its line number.
    for (const std::string& tag : selectedTags) {
        selectedTagsBrowser->add(textForDisplay(tag).c_str());
    }
    selectedTagsBrowser->callback(selectedTagsCallback);
    redrawWindow(window);
}

void tagBrowserCallback(Fl_Widget* widget, void*) {
    const int line = tagBrowser->value();
    // The line's stored name, never its text: that may be shortened or stand for other bytes.
    if (line > 0 && line <= static_cast<int>(listedTags.size()) && isDoubleClick()) {
        const std::string tag = listedTags[static_cast<size_t>(line) - 1];
        // Kept to restore the selection if the files cannot be read, so that the selected tags
        // still match the list shown.
        const std::vector<std::string> before = selectedTags;
        // A tag already selected is not added twice, but the file list is still read again.
        if (!contains(selectedTags, tag)) {
            selectedTags.push_back(tag);
        }
        if (showFilesForSelectedTags()) {
            currentFiles = &taggedFiles;
        } else {
            selectedTags = before;
        }
        refreshSelectedTags(mainWindowOf(widget));
    }
    tagBrowser->redraw();
}

void selectedTagsCallback(Fl_Widget* widget, void*) {
    const int line = selectedTagsBrowser->value();
    if (line <= 0 || line > static_cast<int>(selectedTags.size()) || !isDoubleClick()) {
        return;
    }
    const std::string tag = selectedTags[static_cast<size_t>(line) - 1];
    const std::vector<std::string> before = selectedTags;
    selectedTags.erase(std::remove(selectedTags.begin(), selectedTags.end(), tag),
                       selectedTags.end());
    // Without a tag left there is nothing to query by, so the whole library is shown.
    if (selectedTags.empty()) {
        showAllFiles();
    } else if (showFilesForSelectedTags()) {
        currentFiles = &taggedFiles;
    } else {
        selectedTags = before;
    }
    refreshSelectedTags(mainWindowOf(widget));
}

void fileFilterCallback(Fl_Widget*, void*) {
    filterFileList();
}

void tagFilterCallback(Fl_Widget*, void*) {
    filterTagList();
}

void filterFileList() {
    const std::string filter = toLower(fileFilterInput->value());
    // An empty filter is the occasion to read the library again; with text typed, the files in
    // memory are narrowed without that read.
    if (filter.empty()) {
        FileList files = databaseCalls->getFiles();
        if (alertLibraryFailure(kLibraryReadFailure)) {
            return;
        }
        allFiles = std::move(files);
    }
    FileList candidates = candidateFiles();
    // Without selected tags the candidates are a copy of `allFiles`, so there was no read here
    // whose failure could be told.
    if (!selectedTags.empty() && alertLibraryFailure(kLibraryReadFailure)) {
        return;
    }
    selectedFileLines.clear();
    fileBrowser->clear();
    taggedFiles.clear();
    for (FileEntry& candidate : candidates) {
        // An empty filter is found at position 0 of any name, so every candidate passes.
        if (toLower(candidate.first).find(filter) != std::string::npos) {
            fileBrowser->add(textForDisplay(candidate.first).c_str());
            // Moved only after its name was added to the list, since the move empties the
            // candidate.
            taggedFiles.push_back(std::move(candidate));
        }
    }
    // The lines now stand for taggedFiles, even when neither a filter nor a tag narrowed them.
    currentFiles = &taggedFiles;
    fileBrowser->redraw();
}

void filterTagList() {
    // On the stored bytes: ASCII letters match in any case, and names that are no UTF-8 match
    // byte for byte.
    const std::string filter = toLower(tagFilterInput->value());
    // Read before the list is cleared, so a failure leaves the old tags in place.
    std::vector<std::string> tags = databaseCalls->getTagNames();
    if (alertLibraryFailure(kLibraryReadFailure)) {
        return;
    }
    tagBrowser->clear();
    listedTags.clear();
    // With tags selected the list still offers every matching tag by name.
    for (std::string& tag : tags) {
        if (filter.empty() || toLower(tag).find(filter) != std::string::npos) {
            tagBrowser->add(textForDisplay(tag).c_str());
            // Added in step with the browser's lines; tagBrowserCallback looks the stored name up
            // by line number.
            listedTags.push_back(std::move(tag));
        }
    }
    tagBrowser->redraw();
}

void refillListsThroughFilters() {
    FileList files = databaseCalls->getFiles();
    if (alertLibraryFailure(kLibraryReadFailure)) {
        return;
    }
    // Replaced here because filterFileList reads the whole library only when its filter is empty.
    allFiles = std::move(files);
    // The filter goes first since filterFileList takes the selected tags into account as well; the
    // tags alone matter only when the input is empty.
    if (fileFilterInput->size() > 0) {
        filterFileList();
    } else if (!selectedTags.empty()) {
        currentFiles = &taggedFiles;
        showFilesForSelectedTags();
    } else {
        showAllFiles();
    }
    filterTagList();
}

void fileBrowserCallback(Fl_Widget* widget, void*) {
    const int line = fileBrowser->value();
    if (line < 1) {
        return;
    }
    // For a mouse event FLTK gives FL_Button plus the button's number as the key: 1 is left, 3 is
    // right.
    const int button = Fl::event_key();
    // Tested before the right button, so a right click with Ctrl toggles the line and opens no
    // menu.
    if (Fl::event_state(FL_CTRL) != 0) {
        const auto found = std::find(selectedFileLines.begin(), selectedFileLines.end(), line);
        if (found == selectedFileLines.end()) {
            selectedFileLines.push_back(line);
            fileBrowser->select(line, 1);
        } else {
            selectedFileLines.erase(found);
            fileBrowser->select(line, 0);
        }
    } else if (button == FL_Button + 3) {
        showFileContextMenu(line);
    } else {
        selectedFileLines = {line};
        fileBrowser->select(line, 1);
    }
    const FileList& shown = *currentFiles;
    // Checked against the list behind the lines, since a line past its end has no file. A
    // Ctrl+click with the left button comes here too and shows the file.
    if (line <= static_cast<int>(shown.size()) && button == FL_Button + 1) {
        const std::string location = shown[static_cast<size_t>(line) - 1].second;
        fileTags = databaseCalls->getTagsForFile(location);
        // A failure to read the tags is told but does not keep the model from loading.
        alertLibraryFailure(kLibraryReadFailure);
        showFileTags(mainWindowOf(widget));
        objectViewer->model->load(location);
        objectViewer->redraw();
    }
    fileBrowser->redraw();
}

std::string formatFileTags() {
    std::string text;
    size_t lineLength = 0;
    for (const std::string& stored : fileTags) {
        const std::string tag = textForDisplay(stored);
        // With 25 bytes a line, tags of 12 and 9 bytes share one: the count goes to 13, 13 + 9 =
        // 22 still fits, and it becomes 23. A third of 6 bytes would make 29 and starts a new
        // line.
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
    if (!fileTagsBuffer) {
        fileTagsBuffer = std::make_unique<Fl_Text_Buffer>(0, 1024);
    }
    fileTagsDisplay->box(FL_UP_FRAME);
    fileTagsDisplay->color(FL_GRAY);
    fileTagsDisplay->align(FL_ALIGN_BOTTOM);
    fileTagsDisplay->buffer(fileTagsBuffer.get());
    fileTagsBuffer->text(formatFileTags().c_str());
    redrawWindow(window);
}
