// Remove Tags, the tag list's menu with Rename Tag, Delete Tag and Show Files, and Edit / Undo.
#include "lists/TagEditingWindows.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "database/DatabaseCalls.h"
#include "lists/ActionMenu.h"
#include "lists/BrowserState.h"
#include "lists/FileContextMenu.h"
#include "lists/LibraryFailures.h"
#include "lists/LibraryLists.h"
#include "lists/TagListContents.h"
#include "widgets/Dialogs.h"
#include "widgets/Look.h"
#include "widgets/WidgetHandles.h"
#include "widgets/WindowCallbacks.h"

// Carries out the changes to stored tags that start from a window, a menu or Undo. The usual path
// is to ask the user, call databaseCalls, check for a failure, then bring the selected tags and
// lists up to date through showListsAfterTagChange and report whether Undo is possible. Each
// dialog struct owns its window and holds what the callback needs, and a file-level pointer keeps
// it alive after the function that built it returns. Library failures are checked right after a
// read, before its result is believed. showFilesOfTag changes only the selection, not the library.
const char* const kRenameTagItem = "Rename Tag…";
const char* const kDeleteTagItem = "Delete Tag…";
const char* const kShowFilesItem = "Show Files";

namespace {

const char* const kRemovedText = "Tags removed successfully";
const char* const kNotRemovedText = "Failed to remove tags";

struct RemoveTagsDialog {
    std::unique_ptr<Fl_Window> window;
    // Owned by the window, which deletes its child widgets; this pointer is only for reading the
    // ticks.
    Fl_Check_Browser* tags = nullptr;
    std::vector<std::string> offered;
    // The files as they were when the window opened; selecting others meanwhile does not change
    // what "Remove" acts on.
    std::vector<std::string> locations;
};

struct RenameTagDialog {
    std::unique_ptr<Fl_Window> window;
    Fl_Input* name = nullptr;
    // The name before the change; the input field holds the new one.
    std::string tag;
};

// A hidden window is never reused; the next one replaces it.
std::unique_ptr<RemoveTagsDialog> removeTagsDialog;
std::unique_ptr<RenameTagDialog> renameTagDialog;
// Empty until setUndoAvailabilityShownBy is called, and showUndoAvailability does nothing while it
// is.
std::function<void(bool)> undoAvailabilityShown;

Fl_Window* mainWindow() {
    return fileBrowser != nullptr ? fileBrowser->window() : nullptr;
}

std::string quoted(const std::string& name) {
    return "\u201c" + name + "\u201d";
}

std::string filesText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

void replaceName(std::vector<std::string>& names, const std::string& from, const std::string& to) {
    // Looked up once before the loop, because the loop itself may write `to` into the list.
    const bool hadTo = std::find(names.begin(), names.end(), to) != names.end();
    for (auto name = names.begin(); name != names.end();) {
        if (*name != from) {
            ++name;
        } else if (hadTo) {
            // When both names are present the old one is dropped, so a merge leaves no duplicate:
            // {red, blue} with red renamed to blue becomes {blue}. Without blue, red is replaced
            // in its place. erase returns the next element, so the iterator is not advanced again.
            name = names.erase(name);
        } else {
            *name = to;
            ++name;
        }
    }
}

void keepStoredNames(std::vector<std::string>& names,
                     const std::unordered_set<std::string>& stored) {
    names.erase(
        std::remove_if(names.begin(), names.end(),
                       [&stored](const std::string& name) { return stored.count(name) == 0; }),
        names.end());
}

// After a change of tags: the selected tags follow a renamed tag and lose the ones gone, and
// every list shows the library as it is now.
void showListsAfterTagChange(const std::string& renamedFrom = std::string(),
                             const std::string& renamedTo = std::string()) {
    std::vector<std::string>& excluded = selectedTagsBrowser->excludedTags;
    // An empty old name means that no rename took place, as after a removal, a deletion or an
    // undo.
    if (!renamedFrom.empty()) {
        replaceName(selectedTags, renamedFrom, renamedTo);
        replaceName(excluded, renamedFrom, renamedTo);
    }
    const std::vector<std::string> names = databaseCalls->getTagNames();
    // The lists are pruned only by names that were really read; an empty result from a failed read
    // would otherwise clear the whole selection.
    if (databaseCalls->lastOutcome() == LibraryOutcome::Done) {
        const std::unordered_set<std::string> stored(names.begin(), names.end());
        keepStoredNames(selectedTags, stored);
        keepStoredNames(excluded, stored);
    }
    // Comes after the renaming and pruning, so that the lists are filled from a selection without
    // vanished tags.
    refillListsThroughFilters();
    refreshSelectedTags(mainWindow());
    showTagsAfterSave(mainWindow());
}

// A busy library comes first, then the one failure whose own words are worth showing, then the
// general sentence.
std::string removalFailureText() {
    if (databaseCalls->lastOutcome() == LibraryOutcome::Busy) {
        return kLibraryBusyText;
    }
    const std::string& failure = databaseCalls->lastFailure();
    if (failure.find("no longer in the library") != std::string::npos) {
        return "Tags not removed: " + failure + ".";
    }
    return kNotRemovedText;
}

void removeTagsCallback(Fl_Widget*, void* dialogData) {
    const RemoveTagsDialog& dialog = *static_cast<RemoveTagsDialog*>(dialogData);
    std::vector<std::string> chosen;
    for (int line = 1; line <= dialog.tags->nitems(); ++line) {
        if (dialog.tags->checked(line) != 0) {
            chosen.push_back(dialog.offered[static_cast<std::size_t>(line) - 1]);
        }
    }
    // With nothing ticked the window stays open and the library is not called.
    if (chosen.empty()) {
        return;
    }
    // Zero means success. On failure the window stays open with its ticks, so the user can try
    // again.
    const bool removed = databaseCalls->removeHandMadeTags(chosen, dialog.locations) == 0;
    if (removed) {
        // Hiding does not destroy the dialog: removeTagsDialog still owns it, so `dialog` stays
        // valid for the rest of the callback.
        dialog.window->hide();
        showListsAfterTagChange();
    }
    showUndoAvailability();
    const std::string text = removed ? kRemovedText : removalFailureText();
    showTagResult("Tag Remove Results", removed, text,
                  text == kRemovedText || text == kNotRemovedText);
}

void renameCallback(Fl_Widget*, void* dialogData) {
    RenameTagDialog& dialog = *static_cast<RenameTagDialog*>(dialogData);
    // A refused name, a cancelled merge or a failure returns false and keeps the window open with
    // the typed text.
    if (renameTagAsTyped(dialog.tag, dialog.name->value())) {
        dialog.window->hide();
    }
}

}  // namespace

std::string typedTagName(const std::string& typed, std::string& problem) {
    // Checked on the raw text, before enteredTagNames reads it, so that "red, blue" is refused and
    // not shortened to its first name.
    if (typed.find(',') != std::string::npos) {
        problem = "A tag name cannot hold a comma: Add Tags reads a comma as the end of a tag.";
        return std::string();
    }
    const std::vector<WideString> names = enteredTagNames(utf8ToWide(typed));
    if (names.empty()) {
        problem = "Type the tag's new name.";
        return std::string();
    }
    std::string name = wideToUtf8(names.front());
    // Measured in UTF-8 bytes after the conversion, not in characters: "é" counts as 2.
    if (name.size() > kLongestTagName) {
        problem = "A tag may be at most " + std::to_string(kLongestTagName) + " bytes long.";
        return std::string();
    }
    return name;
}

void showRemoveTagsDialog(std::vector<std::string> locations) {
    std::vector<std::string> offered = databaseCalls->handMadeTagsOf(locations);
    // Must precede the check for an empty list, or a failed read would be reported as files
    // without hand-made tags.
    if (alertLibraryFailure(kLibraryReadFailure)) {
        return;
    }
    if (offered.empty()) {
        dialogs().alert(
            std::string(locations.size() == 1 ? "This file carries" : "These files carry") +
            " no tags added by hand; the tags of its folders follow the folders.");
        return;
    }
    auto dialog = std::make_unique<RemoveTagsDialog>();
    dialog->offered = std::move(offered);
    dialog->locations = std::move(locations);
    dialog->window = std::make_unique<Fl_Window>(300, 260, "Remove Tags");
    Fl_Window* window = dialog->window.get();
    window->callback(hideWindowCallback, window);
    // Widgets created while the window is the current FLTK group become its children, which is why
    // plain new is enough here.
    Fl_Box* heading = new Fl_Box(10, 10, 280, 25);
    // copy_label keeps its own copy; the joined string is gone at the end of this statement.
    heading->copy_label(("Remove tags from " + filesText(dialog->locations.size())).c_str());
    heading->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    dialog->tags = new Fl_Check_Browser(10, 40, 280, 170);
    for (const std::string& tag : dialog->offered) {
        dialog->tags->add(tag.c_str());
    }
    Fl_Button* remove = new Fl_Button(50, 225, 100, 25, "Remove");
    // The raw pointer stays good after the move below, since moving a unique_ptr does not move the
    // object it owns.
    remove->callback(removeTagsCallback, dialog.get());
    showWithCloseButton(*window, 170, 225);
    // Replacing the pointer destroys the previous dialog together with its window, so at most one
    // such window exists.
    removeTagsDialog = std::move(dialog);
}

void showTagListMenu(int line) {
    const std::vector<std::string>& listed = tagListOf(tagBrowser.get())->listed;
    if (!databaseLoaded || line < 1 || line > static_cast<int>(listed.size())) {
        return;
    }
    // The line's stored name, never its text.
    const std::string tag = listed[static_cast<std::size_t>(line) - 1];
    ActionMenu menu;
    // Each action holds its own copy of the name, because `listed` may be refilled while a tag is
    // being changed.
    menu.add(kRenameTagItem, [tag] { showRenameTagDialog(tag); });
    menu.add(
        kDeleteTagItem, [tag] { askToDeleteTag(tag); }, FL_MENU_DIVIDER);
    menu.add(kShowFilesItem, [tag] { showFilesOfTag(tag); });
    menu.popup();
}

void showRenameTagDialog(const std::string& tag) {
    auto dialog = std::make_unique<RenameTagDialog>();
    dialog->tag = tag;
    dialog->window = std::make_unique<Fl_Window>(300, 120, "Rename Tag");
    Fl_Window* window = dialog->window.get();
    window->callback(hideWindowCallback, window);
    Fl_Box* heading = new Fl_Box(10, 10, 280, 25);
    heading->copy_label(("New name for " + quoted(tag) + ":").c_str());
    // Clipping keeps a long tag name from being drawn outside the heading's box.
    heading->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
    dialog->name = new Fl_Input(10, 40, 280, 25);
    dialog->name->value(tag.c_str());
    Fl_Return_Button* rename = new Fl_Return_Button(50, 85, 100, 25, "Rename");
    rename->callback(renameCallback, dialog.get());
    showWithCloseButton(*window, 170, 85);
    dialog->name->take_focus();
    renameTagDialog = std::move(dialog);
}

bool renameTagAsTyped(const std::string& tag, const std::string& typed) {
    std::string problem;
    const std::string name = typedTagName(typed, problem);
    if (name.empty()) {
        dialogs().alert(problem);
        return false;
    }
    // An unchanged name counts as success without a call to the library, so the window simply
    // closes.
    if (name == tag) {
        return true;
    }
    // Asked before renaming because giving a tag an existing name joins the two, which needs the
    // user's consent.
    const bool merging = databaseCalls->tagExists(name);
    if (alertLibraryFailure(kLibraryReadFailure)) {
        return false;
    }
    // The buttons count from 0, so only 1, "Merge", goes on. Without a merge the question is
    // skipped by the short circuit.
    if (merging && dialogs().choice(quoted(name) + " exists already. Merge " + quoted(tag) +
                                        " into it? Every file that carries " + quoted(tag) +
                                        " then carries " + quoted(name) + ".",
                                    "Cancel", "Merge", nullptr) != 1) {
        return false;
    }
    const bool renamed = databaseCalls->renameTag(tag, name) == 0;
    if (!alertLibraryFailure("The tag could not be renamed: ")) {
        // Both names are passed so that a selected or excluded tag stays so under its new name;
        // otherwise it would be pruned as no longer stored.
        showListsAfterTagChange(tag, name);
    }
    showUndoAvailability();
    return renamed;
}

void askToDeleteTag(const std::string& tag) {
    // Counted before the question because the number is part of its text; a failed count ends here
    // without asking.
    const std::size_t files = databaseCalls->filesCarryingTag(tag);
    if (alertLibraryFailure(kLibraryReadFailure)) {
        return;
    }
    if (dialogs().choice("Delete the tag " + quoted(tag) + "? " + filesText(files) +
                             (files == 1 ? " carries" : " carry") +
                             " it; the files stay in the library.",
                         "Cancel", "Delete", nullptr) != 1) {
        return;
    }
    databaseCalls->deleteTag(tag);
    if (!alertLibraryFailure("The tag could not be deleted: ")) {
        // No names are needed: the deleted tag is missing from the stored names and so drops out
        // of the selection.
        showListsAfterTagChange();
    }
    showUndoAvailability();
}

void showFilesOfTag(const std::string& tag) {
    const std::vector<std::string> selectedBefore = selectedTags;
    std::vector<std::string>& excluded = selectedTagsBrowser->excludedTags;
    const std::vector<std::string> excludedBefore = excluded;
    selectedTags = {tag};
    // Old exclusions go with the old selection, since an exclusion is meant only for a selected
    // tag. Both lists are restored if the files cannot be read.
    excluded.clear();
    if (!showFilesForSelectedTags()) {
        selectedTags = selectedBefore;
        excluded = excludedBefore;
    }
    refreshSelectedTags(mainWindow());
}

void undoTagChangeCallback(Fl_Widget*, void*) {
    undoLastTagChange();
}

void undoLastTagChange() {
    // Asked again at the moment of use, since the menu may show an older state; if there is
    // nothing to undo, the display is corrected.
    if (!databaseLoaded || !databaseCalls->canUndoTagChange()) {
        showUndoAvailability();
        return;
    }
    databaseCalls->undoTagChange();
    if (!alertLibraryFailure("The tag change could not be undone: ")) {
        showListsAfterTagChange();
    }
    showUndoAvailability();
}

void setUndoAvailabilityShownBy(std::function<void(bool canUndo)> show) {
    undoAvailabilityShown = std::move(show);
    // Told at once, so the menu item starts in the right state without waiting for the first
    // change.
    showUndoAvailability();
}

void showUndoAvailability() {
    if (undoAvailabilityShown) {
        // databaseLoaded is tested first, so databaseCalls is not used before a database is
        // loaded, and Undo then shows as unavailable.
        undoAvailabilityShown(databaseLoaded && databaseCalls->canUndoTagChange());
    }
}
