// The tag list's choices, the selected tags' match mode and exclusions, and the counts.
#include "lists/TagChoices.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Menu_Item.H>

#include <algorithm>
#include <functional>
#include <memory>

#include "lists/ActionMenu.h"
#include "lists/BrowserState.h"
#include "lists/LibraryLists.h"
#include "text/TextConversions.h"
#include "text/TextOrder.h"
#include "widgets/Dialogs.h"
#include "widgets/RememberedSettings.h"
#include "widgets/WidgetHandles.h"

namespace {

// Changes how tags are listed and how the selected tags narrow the file list, and remembers the
// match mode and the two toggles as settings. Exclusions and removals edit selectedTags and
// selectedTagsBrowser->excludedTags in place, then go through narrowFilesOrUndo, which shows the
// files again or puts both lists back. Functions here keep excludedTags a subset of selectedTags.
// The toggles write into the tag list's own choices and redraw only once a database is loaded. The
// menu's actions lead back into the same setters.
const char* const kBrowserSection = "Browser";
const char* const kMatchTagsKey = "matchTags";
const char* const kHideTagsKey = "hideTagsOnEveryFile";
const char* const kSortTagsKey = "sortTagsByName";

// Case does not matter, so "TRUE" counts as true. Any text other than the two words gives the
// fallback, so a mistyped setting acts like a missing one.
bool rememberedFlag(const char* key, bool fallback) {
    const std::string value =
        toLower(rememberedSetting(kBrowserSection, key, fallback ? "true" : "false"));
    if (value == "true") {
        return true;
    }
    if (value == "false") {
        return false;
    }
    return fallback;
}

template <typename List, typename Value>
bool contains(const List& list, const Value& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The state of the menu item a toggle's callback was called for.
bool toggledItemIsOn(Fl_Widget* widget, bool fallback) {
    // FLTK changes a toggle item's state before it calls the callback, so the value read here is
    // already the new one. A widget that is no menu, or a menu with nothing picked, gives the
    // fallback.
    const auto* menu = dynamic_cast<Fl_Menu_*>(widget);
    const Fl_Menu_Item* item = menu != nullptr ? menu->mvalue() : nullptr;
    return item != nullptr ? item->value() != 0 : fallback;
}

// The selection is changed only when the file list it leads to could be read.
void narrowFilesOrUndo(const std::vector<std::string>& selectedBefore,
                       const std::vector<std::string>& excludedBefore) {
    bool shown = true;
    // With no tag left there is nothing to narrow by, so all files are shown and this path never
    // undoes the change.
    if (selectedTags.empty()) {
        showAllFiles();
    } else {
        shown = showFilesForSelectedTags();
    }
    if (!shown) {
        selectedTags = selectedBefore;
        selectedTagsBrowser->excludedTags = excludedBefore;
    }
    // Runs after success and after an undo alike, so that "Selected Tags" matches the lists as
    // they ended up.
    refreshSelectedTags(fileBrowser != nullptr ? fileBrowser->window() : nullptr);
}

}  // namespace

TagListChoices rememberedTagChoices() {
    TagListChoices choices;
    choices.hideTagsOnEveryFile = rememberedFlag(kHideTagsKey, true);
    choices.sortTagsByName = rememberedFlag(kSortTagsKey, true);
    return choices;
}

void loadTagMatch() {
    const std::string match = toLower(rememberedSetting(kBrowserSection, kMatchTagsKey, "any"));
    // Any remembered text but "all" means Any. selectedTagsBrowser must exist before this is
    // called.
    selectedTagsBrowser->tagMatch = match == "all" ? TagMatch::All : TagMatch::Any;
}

void setTagMatch(TagMatch match) {
    const TagMatch before = selectedTagsBrowser->tagMatch;
    selectedTagsBrowser->tagMatch = match;
    rememberSetting(kBrowserSection, kMatchTagsKey, match == TagMatch::All ? "all" : "any");
    // With no selected tags the file list is not read and the new mode simply stays; otherwise a
    // failed read puts the former mode back.
    if (!selectedTags.empty() && !showFilesForSelectedTags()) {
        selectedTagsBrowser->tagMatch = before;
    }
    showCounts();
}

void setTagExcluded(const std::string& tag, bool excluded) {
    std::vector<std::string>& excludedTags = selectedTagsBrowser->excludedTags;
    // Nothing is done for a tag that is not selected, or for one already in the wanted state, so
    // excludedTags gets no duplicate and the files are not read needlessly.
    if (!contains(selectedTags, tag) || contains(excludedTags, tag) == excluded) {
        return;
    }
    // A real copy, since excludedTags is a reference to the list changed below.
    const std::vector<std::string> excludedBefore = excludedTags;
    if (excluded) {
        excludedTags.push_back(tag);
    } else {
        excludedTags.erase(std::remove(excludedTags.begin(), excludedTags.end(), tag),
                           excludedTags.end());
    }
    // The selection itself did not change, so the live list stands in for its former state;
    // restoring it is a self-assignment without effect.
    narrowFilesOrUndo(selectedTags, excludedBefore);
}

// `tag` must not refer to an element of either list, because std::remove shifts elements and could
// change it midway. The menu's action passes its own copy.
void removeSelectedTag(const std::string& tag) {
    const std::vector<std::string> selectedBefore = selectedTags;
    std::vector<std::string>& excludedTags = selectedTagsBrowser->excludedTags;
    const std::vector<std::string> excludedBefore = excludedTags;
    selectedTags.erase(std::remove(selectedTags.begin(), selectedTags.end(), tag),
                       selectedTags.end());
    // Dropped here too, or the tag would come back already excluded when it is selected again.
    excludedTags.erase(std::remove(excludedTags.begin(), excludedTags.end(), tag),
                       excludedTags.end());
    narrowFilesOrUndo(selectedBefore, excludedBefore);
}

void hideTagsOnEveryFileCallback(Fl_Widget* widget, void*) {
    bool& hideTagsOnEveryFile = tagListOf(tagBrowser.get())->choices.hideTagsOnEveryFile;
    // The fallback is the opposite of the present choice, so a call from something other than a
    // menu item still toggles.
    hideTagsOnEveryFile = toggledItemIsOn(widget, !hideTagsOnEveryFile);
    rememberSetting(kBrowserSection, kHideTagsKey, hideTagsOnEveryFile ? "true" : "false");
    // Before a database is loaded only the choice is stored, with no lists to show again.
    if (databaseLoaded) {
        filterTagList();
        showFileTags(fileBrowser->window());
    }
}

void sortTagsByNameCallback(Fl_Widget* widget, void*) {
    bool& sortTagsByName = tagListOf(tagBrowser.get())->choices.sortTagsByName;
    sortTagsByName = toggledItemIsOn(widget, !sortTagsByName);
    rememberSetting(kBrowserSection, kSortTagsKey, sortTagsByName ? "true" : "false");
    if (databaseLoaded) {
        filterTagList();
    }
}

void showSelectedTagsMenu(int line) {
    ActionMenu menu;
    const auto addAction = [&menu](const char* label, int flags, ActionMenu::Action action) {
        menu.add(label, std::move(action), flags);
    };

    const auto modeFlags = [](TagMatch match) {
        // The radio flag makes the two modes exclude each other in the menu; the value flag marks
        // the current one.
        return FL_MENU_RADIO | (selectedTagsBrowser->tagMatch == match ? FL_MENU_VALUE : 0);
    };
    // Lines count from 1: with three selected tags, 1 to 3 are tags, while 0 and 4 get the mode
    // items only.
    const bool onTag = line >= 1 && line <= static_cast<int>(selectedTags.size());
    addAction("Match Any", modeFlags(TagMatch::Any), [] { setTagMatch(TagMatch::Any); });
    // The divider is added only when tag items follow, so the menu does not end in a stray line.
    addAction("Match All", modeFlags(TagMatch::All) | (onTag ? FL_MENU_DIVIDER : 0),
              [] { setTagMatch(TagMatch::All); });
    if (onTag) {
        // The line's stored name, never its text.
        const std::string tag = selectedTags[static_cast<size_t>(line) - 1];
        const bool excluded = contains(selectedTagsBrowser->excludedTags, tag);
        // Both values are captured by copy, so the action asks for the opposite of the state the
        // menu displayed and does not depend on the lists staying unchanged.
        addAction("Exclude", FL_MENU_TOGGLE | (excluded ? FL_MENU_VALUE : 0),
                  [tag, excluded] { setTagExcluded(tag, !excluded); });
        addAction("Remove", 0, [tag] { removeSelectedTag(tag); });
    }
    menu.popup();
}
