// The file list's right-click menu and the tag dialog.
#pragma once

#include <string>
#include <vector>

class Fl_Widget;

// The file list's menu item that takes hand-made tags off files.
extern const char* const kRemoveTagsItem;

// The pop-up menu of a right click on line `line` of the file list.
void showFileContextMenu(int line);

// Shows the folder that holds a stored file location in the desktop's file manager, when it
// is an existing absolute folder.
void openContainingFolder(std::string location);

// Hands a stored file location to the slicer of [Tools] slicer= (a program, given the path as
// its one argument), or to xdg-open when none is set; the window says when it cannot start.
void openWithSlicer(const std::string& location);

// The "Add New Tag" dialog for the files at `locations`; every "Save" tags those files.
void showAddTagDialog(std::vector<std::string> locations);

// The dialog's "Save" button; `dialog` is the dialog it belongs to.
void saveTagsCallback(Fl_Widget* widget, void* dialog);

// The small modal window titled `title` that tells how a change of tags ended: `text` in green
// when it was made, in red when not; `plain` for a short text, else it is wrapped.
void showTagResult(const char* title, bool done, const std::string& text, bool plain);
