// The windows and menus that change tags beyond Add Tags: Remove Tags, the tag list's menu
// (Rename Tag, Delete Tag, Show Files) and Edit / Undo.
#pragma once

#include <functional>
#include <string>
#include <vector>

class Fl_Widget;

// The tag list's menu items.
extern const char* const kRenameTagItem;
extern const char* const kDeleteTagItem;
extern const char* const kShowFilesItem;

// The "Remove Tags" window for the files at `locations`: a checklist of their hand-made tags,
// whose "Remove" takes the ticked ones off them and tells how that ended.
void showRemoveTagsDialog(std::vector<std::string> locations);

// The menu of a right click on line `line` of the tag list (0: on no tag, and then none).
void showTagListMenu(int line);

// The name a typed text gives a tag, as Add Tags reads it; empty with `problem` set when it
// gives none or several.
std::string typedTagName(const std::string& typed, std::string& problem);

// The "Rename Tag" window for the tag `tag`, its new name to type.
void showRenameTagDialog(const std::string& tag);
// What the window's "Rename" does with the typed name: refuses a name that is no tag name,
// asks before merging into a tag that exists, renames, and shows the lists as they are then.
// True when the tag was renamed (or the name was its own).
bool renameTagAsTyped(const std::string& tag, const std::string& typed);

// Asks whether to delete the tag `tag`, naming how many files carry it; then deletes it.
void askToDeleteTag(const std::string& tag);

// The file list shows the files that carry `tag`, as selecting it alone does.
void showFilesOfTag(const std::string& tag);

// Edit / Undo: writes back the last tag change and shows the lists as they are then.
void undoTagChangeCallback(Fl_Widget* widget, void* userData);
void undoLastTagChange();

// Who shows whether there is a tag change to undo (the Edit menu's Undo, greyed when not).
void setUndoAvailabilityShownBy(std::function<void(bool canUndo)> show);
// Tells it now.
void showUndoAvailability();
