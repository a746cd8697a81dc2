// The file list's right-click menu, Open, the Add New Tag dialog and its result window.
#include "lists/FileContextMenu.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "database/DatabaseCalls.h"
#include "lists/ActionMenu.h"
#include "lists/BrowserState.h"
#include "lists/FileProperties.h"
#include "lists/LibraryFailures.h"
#include "lists/LibraryLists.h"
#include "lists/MissingFiles.h"
#include "lists/TagEditingWindows.h"
#include "platform/Platform.h"
#include "text/StoredLocation.h"
#include "widgets/CompletingInput.h"
#include "widgets/Dialogs.h"
#include "widgets/Look.h"
#include "widgets/RememberedSettings.h"
#include "widgets/WidgetHandles.h"
#include "widgets/WindowCallbacks.h"

// Builds the menu of a right-clicked file line and carries out its choices, such as opening the
// file's folder or adding tags. Line numbers become stored locations through currentFiles and
// selectedFileLines, which the lists share. showAddTagDialog takes the locations into a dialog;
// its Save button or Enter runs saveTagsCallback, which writes to the library, refreshes the tag
// views and ends in showTagResult. The dialog and the result window are held in globals so that
// they outlive the functions that open them.
const char* const kRemoveTagsItem = "Remove Tags…";

namespace {

const char* const kSavedText = "Tags saved successfully";
const char* const kFailedText = "Failed to save tags";
// The limit comes from the same constant that holdsTooLongTag checks against, so the text and the
// check cannot drift apart.
const std::string kTagTooLongText =
    "Nothing saved: a tag may be at most " + std::to_string(kLongestTagName) + " bytes long.";

struct AddTagDialog {
    std::unique_ptr<Fl_Window> window;
    // Owned by the window as its child widget, so it is valid only as long as the window is.
    CompletingInput* input = nullptr;
    // Fixed when the dialog opens: a later change of the selection does not change which files
    // Save tags.
    std::vector<std::string> locations;
};

// A hidden dialog is never reused; the next one replaces it.
std::unique_ptr<AddTagDialog> addTagDialog;
std::unique_ptr<Fl_Window> saveResultWindow;

std::string locationOfLine(int line) {
    return (*currentFiles)[static_cast<size_t>(line) - 1].second;
}

bool lineIsShown(int line) {
    return line >= 1 && line <= static_cast<int>(currentFiles->size());
}

std::vector<std::string> locationsOfSelectedLines() {
    std::vector<std::string> locations;
    for (const int line : selectedFileLines) {
        if (lineIsShown(line)) {
            locations.push_back(locationOfLine(line));
        }
    }
    return locations;
}

// The files a menu item of line `line` is for: the selection when it holds the line (or there
// is more than one), else the line's file alone.
FileList filesOfMenu(int line) {
    const bool selectionHoldsLine = std::find(selectedFileLines.begin(), selectedFileLines.end(),
                                              line) != selectedFileLines.end();
    FileList files;
    if (selectedFileLines.size() > 1 || selectionHoldsLine) {
        for (const int selected : selectedFileLines) {
            if (lineIsShown(selected)) {
                files.push_back((*currentFiles)[static_cast<size_t>(selected) - 1]);
            }
        }
    } else if (lineIsShown(line)) {
        files.push_back((*currentFiles)[static_cast<size_t>(line) - 1]);
    }
    return files;
}

// What a save that did not happen says, as it happened.
std::string failedSaveText(std::size_t fileCount) {
    const std::size_t missing = databaseCalls->missingFilesOfLastSave;
    // No file was missing, so the library itself failed: the busy text is passed on, and any other
    // reason becomes kFailedText.
    if (missing == 0) {
        const std::string failure = libraryFailureText(std::string());
        return failure == kLibraryBusyText ? failure : kFailedText;
    }
    if (fileCount == 1) {
        return "Tags not saved: the file is no longer in the library.";
    }
    // With 1 of 5 files missing this says "1 of the 5 files is", with 2 missing "2 of the 5 files
    // are".
    return "Tags not saved: " + std::to_string(missing) + " of the " + std::to_string(fileCount) +
           " files " + (missing == 1 ? "is" : "are") + " no longer in the library.";
}

void showSaveResult(bool saved, const std::string& text) {
    showTagResult("Tag Save Results", saved, text, text == kSavedText || text == kFailedText);
}

std::string addTagsHeading(std::size_t fileCount) {
    return "Add tags to " + std::to_string(fileCount) + (fileCount == 1 ? " file" : " files");
}

// Measures each name on its own, in UTF-8 bytes and not characters: a name of ten letters "é"
// counts as 20.
bool holdsTooLongTag(const std::string& text) {
    const std::vector<WideString> names = enteredTagNames(utf8ToWide(text));
    return std::any_of(names.begin(), names.end(), [](const WideString& name) {
        return wideToUtf8(name).size() > kLongestTagName;
    });
}

}  // namespace

void showTagResult(const char* title, bool done, const std::string& text, bool plain) {
    // Destroys the previous result window with its widgets. What is created from here to end()
    // becomes a child of the new one.
    saveResultWindow = std::make_unique<Fl_Window>(300, 100, title);
    // The longer reasons are wrapped over the window's width.
    Fl_Box* message = plain ? new Fl_Box(50, 40, 200, 25) : new Fl_Box(10, 10, 280, 55);
    message->copy_label(text.c_str());
    if (!plain) {
        message->align(FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    }
    message->labelcolor(done ? FL_GREEN : FL_RED);
    Fl_Button* ok = new Fl_Button(100, 70, 100, 25, "OK");
    ok->callback(hideWindowCallback, saveResultWindow.get());
    saveResultWindow->end();
    saveResultWindow->set_modal();
    showCentred(*saveResultWindow);
}

void showFileContextMenu(int line) {
    // Tags live in a library: without one (files given on the command line) they are greyed.
    const int libraryOnly = databaseLoaded ? 0 : FL_MENU_INACTIVE;
    ActionMenu menu;
    if (selectedFileLines.size() > 1) {
        // The selection is read when the item is chosen, not when the menu is built.
        menu.add(
            "Add Tags", [] { showAddTagDialog(locationsOfSelectedLines()); }, libraryOnly);
        menu.add(
            kRemoveTagsItem, [] { showRemoveTagsDialog(locationsOfSelectedLines()); }, libraryOnly);
    } else if (lineIsShown(line)) {
        const std::string location = locationOfLine(line);
        // The right-clicked file unless the selection already holds it.
        const bool selectionHoldsLine =
            std::find(selectedFileLines.begin(), selectedFileLines.end(), line) !=
            selectedFileLines.end();
        // At most one line is selected in this branch, so both ways give the clicked file as long
        // as the selection stays the same until the item is chosen.
        const auto targets = [location, selectionHoldsLine] {
            return selectionHoldsLine ? locationsOfSelectedLines()
                                      : std::vector<std::string>{location};
        };
        menu.add("Open", [location] { openContainingFolder(location); });
        menu.add("Open With Slicer", [location] { openWithSlicer(location); });
        menu.add(
            "Add Tags", [targets] { showAddTagDialog(targets()); }, libraryOnly);
        menu.add(
            kRemoveTagsItem, [targets] { showRemoveTagsDialog(targets()); }, libraryOnly);
        menu.add("Properties", [location] { showFileProperties(location); });
    } else {
        // A click outside the listed files, with at most one line selected, gets no menu.
        return;
    }
    menu.add(
        "Remove from Library", [line] { removeFromLibrary(filesOfMenu(line)); }, libraryOnly);
    menu.popup();
}

void openContainingFolder(std::string location) {
    const std::string folder = location::folderOf(location);
    // A stored location is data: only an existing absolute folder reaches the file manager.
    if (folder.empty() || !std::filesystem::path(folder).is_absolute()) {
        dialogs().alert("This file's location names no folder that can be opened.");
        return;
    }
    std::error_code error;
    // The error_code form returns false instead of throwing when the folder cannot be examined, so
    // that case gets this alert too.
    if (!std::filesystem::is_directory(folder, error)) {
        dialogs().alert("The folder of this file does not exist: " + folder);
        return;
    }
    if (!platform::openFolderInFileManager(folder)) {
        dialogs().alert("No file manager could be started to open " + folder +
                        " (xdg-open was not found).");
    }
}

void openWithSlicer(const std::string& location) {
    std::error_code error;
    // The absolute path is tested first, so a relative location is not looked up against the
    // current directory.
    if (!std::filesystem::path(location).is_absolute() ||
        !std::filesystem::is_regular_file(location, error)) {
        dialogs().alert("This file no longer exists: " + location);
        return;
    }
    const std::string slicer = rememberedSetting("Tools", "slicer", "");
    const std::string program = slicer.empty() ? "xdg-open" : slicer;
    std::string problem;
    if (!platform::startDetachedProgram(program, {location}, problem)) {
        dialogs().alert((slicer.empty() ? "xdg-open could not be started to open "
                                        : "The slicer " + slicer + " could not be started for ") +
                        location + ": " + problem);
    }
}

void showAddTagDialog(std::vector<std::string> locations) {
    // Built in a local pointer and moved to addTagDialog last. The move leaves the object where it
    // is, so the raw pointers given to the callbacks stay valid.
    auto dialog = std::make_unique<AddTagDialog>();
    dialog->locations = std::move(locations);
    dialog->window = std::make_unique<Fl_Window>(300, 205, "Add New Tag");
    Fl_Window* window = dialog->window.get();
    window->size_range(300, 205, 300, 205);
    window->callback(hideWindowCallback, window);
    Fl_Box* heading = new Fl_Box(10, 10, 280, 25);
    heading->copy_label(addTagsHeading(dialog->locations.size()).c_str());
    heading->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    // The offered names have a place of their own between the input and the buttons, so that
    // the list never lies over a button.
    Fl_Hold_Browser* offer = new Fl_Hold_Browser(50, 70, 230, 90);
    dialog->input = new CompletingInput(50, 45, 230, 25, "Tag:", *offer);
    dialog->input->align(FL_ALIGN_LEFT);
    if (databaseLoaded) {
        dialog->input->setKnownNames(databaseCalls->getTagNames());
    }
    Fl_Button* save = new Fl_Button(50, 170, 100, 25, "Save");
    save->callback(saveTagsCallback, dialog.get());
    // Enter runs the button's own callback, so both ways of saving take the same path.
    dialog->input->setEnterAction([save] { save->do_callback(); });
    showWithCloseButton(*window, 170, 170);
    dialog->input->take_focus();
    // The previous dialog, if there is one, is destroyed here together with its widgets.
    addTagDialog = std::move(dialog);
}

// Checks the lengths, saves, refreshes the views and then reports. An empty input skips the
// library and is reported with kFailedText. Without a save the dialog stays open with its text, so
// Save can be pressed again.
void saveTagsCallback(Fl_Widget*, void* dialogData) {
    const AddTagDialog& dialog = *static_cast<AddTagDialog*>(dialogData);
    const std::string text = dialog.input->value();
    if (holdsTooLongTag(text)) {
        showSaveResult(false, kTagTooLongText);
        return;
    }
    // This shared list is filled for one save and emptied at the end; the dialog keeps its own
    // locations for another try.
    tagTargetPaths = dialog.locations;
    bool saved = false;
    std::string result = kFailedText;
    if (!text.empty()) {
        saved = databaseCalls->saveFileTagsOfLocations(utf8ToWide(text), tagTargetPaths) == 0;
        // The reason is worked out right after the save, because it is read from that save's
        // missing count and outcome, which later library calls may replace.
        result = saved ? kSavedText : failedSaveText(tagTargetPaths.size());
    }
    if (saved) {
        // What was typed is saved: only the result is left to read.
        dialog.window->hide();
        showTagsAfterSave(fileBrowser != nullptr ? fileBrowser->window() : nullptr);
    }
    showUndoAvailability();
    showSaveResult(saved, result);
    tagTargetPaths.clear();
}
