// The callbacks of the file list, the tag lists and the two filter inputs.
#include "lists/FileListCallbacks.h"

#include <FL/Fl.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <memory>

#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/FileContextMenu.h"
#include "lists/LibraryFailures.h"
#include "lists/LibraryLists.h"
#include "lists/ModelStatus.h"
#include "lists/TagChoices.h"
#include "text/TextConversions.h"
#include "widgets/WidgetHandles.h"

namespace {

// Lines of "Tags for File" are broken before a tag that would pass this many bytes.
constexpr size_t kTagLineLength = 25;

std::unique_ptr<Fl_Text_Buffer> fileTagsBuffer;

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

bool isDoubleClick() {
    return Fl::event_clicks() != 0;
}

template <typename List, typename Value>
bool contains(const List& list, const Value& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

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
    if (!contains(selectedTagsBrowser->excludedTags, tag)) {
        return textForDisplay(tag);
    }
    // "@." ends the list's formatting, so a name that starts with "@" is shown as it is.
    return "@C" + std::to_string(FL_RED) + "@.\xE2\x88\x92" + textForDisplay(tag);
}

void tagBrowserCallback(Fl_Widget* widget, void*) {
    const int line = tagBrowser->value();
    // The line's stored name, never its text: that may be shortened or stand for other bytes.
    if (line > 0 && line <= static_cast<int>(listedTags.size()) && isDoubleClick()) {
        const std::string tag = listedTags[static_cast<size_t>(line) - 1];
        const std::vector<std::string> before = selectedTags;
        if (!contains(selectedTags, tag)) {
            selectedTags.push_back(tag);
        }
        if (!showFilesForSelectedTags()) {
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
    removeSelectedTag(selectedTags[static_cast<size_t>(line) - 1]);
    redrawWindow(mainWindowOf(widget));
}

void fileFilterCallback(Fl_Widget*, void*) {
    if (FileList* files = buildFileList(queryOfInputs(true))) {
        showFileList(*files);
    }
}

void tagFilterCallback(Fl_Widget*, void*) {
    filterTagList();
}

void fileBrowserCallback(Fl_Widget* widget, void*) {
    const int line = fileBrowser->value();
    if (line < 1) {
        return;
    }
    const int button = Fl::event_key();
    selectFileLine(line, Fl::event_state(FL_CTRL) != 0, button);
    if (button == FL_Button + 1) {
        showFileOfLine(line, mainWindowOf(widget));
    }
    fileBrowser->redraw();
}

void selectFileLine(int line, bool controlHeld, int button) {
    if (controlHeld) {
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
}

void showFileOfLine(int line, Fl_Window* window) {
    const FileList& shown = *currentFiles;
    if (line < 1 || line > static_cast<int>(shown.size())) {
        return;
    }
    const std::string name = shown[static_cast<size_t>(line) - 1].first;
    const std::string location = shown[static_cast<size_t>(line) - 1].second;
    if (databaseLoaded) {
        fileTagsLocation = location;
        fileTags = databaseCalls->getTagsForFile(location);
        alertLibraryFailure(kLibraryReadFailure);
    } else {
        // Without a library the list holds the files given on the command line, which carry no
        // tags; the title names the one shown, as the file manager's window list shows it.
        fileTagsLocation.clear();
        fileTags.clear();
        if (window != nullptr) {
            window->copy_label(givenFileTitle(name).c_str());
        }
    }
    showFileTags(window);
    showModelFile(name, location);
}

void showTagsAfterSave(Fl_Window* window) {
    // A save may have put a tag on every file, or added tags the list does not hold yet.
    readTagsOnEveryFile();
    filterTagList();
    if (fileTagsLocation.empty()) {
        return;
    }
    fileTags = databaseCalls->getTagsForFile(fileTagsLocation);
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
    if (!fileTagsBuffer) {
        fileTagsBuffer = std::make_unique<Fl_Text_Buffer>(0, 1024);
    }
    fileTagsDisplay->box(FL_UP_FRAME);
    fileTagsDisplay->color(FL_GRAY);
    fileTagsDisplay->align(FL_ALIGN_BOTTOM);
    fileTagsDisplay->buffer(fileTagsBuffer.get());
    fileTagsBuffer->text(formatFileTags(fileTags).c_str());
    redrawWindow(window);
}
