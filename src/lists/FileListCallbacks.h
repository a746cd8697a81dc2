// The callbacks of the lists and filters of the main window, and the work they hand on to.
#pragma once

class Fl_Widget;
class Fl_Window;

// A double click on a tag adds it to the selected tags and narrows the file list.
void tagBrowserCallback(Fl_Widget* widget, void* userData);

// A double click on a selected tag removes it from the selection.
void selectedTagsCallback(Fl_Widget* widget, void* userData);

// Typing in the filter inputs narrows the file list or the tag list.
void fileFilterCallback(Fl_Widget* widget, void* userData);
void tagFilterCallback(Fl_Widget* widget, void* userData);

// Clicks in the file list: the click's change of the selection, then a left click shows the file.
void fileBrowserCallback(Fl_Widget* widget, void* userData);

// A click on line `line` of the file list: with Ctrl it toggles the line in the selection, a
// right click offers the file's menu, any other click makes the line the selection.
void selectFileLine(int line, bool controlHeld, int button);

// Shows the file of line `line` of the file list: its tags in "Tags for File", then its model.
void showFileOfLine(int line, Fl_Window* window);
