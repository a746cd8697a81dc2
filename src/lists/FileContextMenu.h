// The file list's right-click menu and the tag dialog.
#pragma once

#include <string>
#include <vector>

class Fl_Widget;

// The pop-up menu of a right click on line `line` of the file list.
void showFileContextMenu(int line);

// The callback of the menu's items: runs the item's action.
void menuActionCallback(Fl_Widget* widget, void* action);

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
