// The callbacks of the file list, the tag lists and the two filter inputs.
#include "lists/FileListCallbacks.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>

#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/FileContextMenu.h"
#include "lists/FileTagsView.h"
#include "lists/LibraryFailures.h"
#include "lists/LibraryLists.h"
#include "lists/ModelStatus.h"
#include "lists/TagChoices.h"
#include "lists/TagListContents.h"
#include "text/TextConversions.h"
#include "widgets/WidgetHandles.h"

namespace {

// Turns clicks and typing in the lists and filter inputs into changes of the shared selections and
// refills of the lists. The tag callbacks change selectedTags on a double click only; the filter
// callbacks rebuild a list from what the inputs hold. A click on a file goes through
// selectFileLine first and then, for the left button, through showFileOfLine, which fills the tags
// display before the model. The window helpers accept null, so a redraw is skipped when no window
// is found.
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
    // FLTK counts the clicks after the first, so a single click gives 0 and a double click 1.
    return Fl::event_clicks() != 0;
}

template <typename List, typename Value>
bool contains(const List& list, const Value& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

void tagBrowserCallback(Fl_Widget* widget, void*) {
    const int line = tagBrowser->value();
    const std::vector<std::string>& listedTags = tagListOf(tagBrowser.get())->listed;
    // The line's stored name, never its text: that may be shortened or stand for other bytes.
    if (line > 0 && line <= static_cast<int>(listedTags.size()) && isDoubleClick()) {
        const std::string tag = listedTags[static_cast<size_t>(line) - 1];
        // Kept so that the selection can be put back when the files cannot be read; otherwise the
        // selected tags would not match the file list still shown.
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
    toldToOpenLibraryFirst(true);
    // Null means that the library could not be read, which has already been told; the list then
    // stays as it was.
    if (FileList* files = buildFileList(queryOfInputs(true))) {
        showFileList(*files);
    }
}

void tagFilterCallback(Fl_Widget*, void*) {
    toldToOpenLibraryFirst(false);
    filterTagList();
}

void fileBrowserCallback(Fl_Widget* widget, void*) {
    const int line = fileBrowser->value();
    if (line < 1) {
        return;
    }
    // FLTK reports a mouse button as a key: FL_Button + 1 is the left one, FL_Button + 3 the
    // right.
    const int button = Fl::event_key();
    selectFileLine(line, Fl::event_state(FL_CTRL) != 0, button);
    if (button == FL_Button + 1) {
        showFileOfLine(line, mainWindowOf(widget));
    }
    fileBrowser->redraw();
}

void selectFileLine(int line, bool controlHeld, int button) {
    // Ctrl is tested before the button, so a right click with Ctrl toggles the line and opens no
    // menu.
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
        // The selection is left alone, since the menu works out from it which files it is for.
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
        // Kept so that showTagsAfterSave knows whose tags to reread; the location cleared below
        // makes it skip that.
        fileTagsViewOf(fileTagsDisplay.get())->location = location;
        fileTags = databaseCalls->getTagsForFile(location);
        alertLibraryFailure(kLibraryReadFailure);
    } else {
        // Without a library the list holds the files given on the command line, which carry no
        // tags; the title names the one shown, as the file manager's window list shows it.
        fileTagsViewOf(fileTagsDisplay.get())->location.clear();
        fileTags.clear();
        if (window != nullptr) {
            window->copy_label(givenFileTitle(name).c_str());
        }
    }
    showFileTags(window);
    showModelFile(name, location);
}
