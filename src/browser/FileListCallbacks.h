// The callbacks of the lists and filters of the main window, and the work they hand on to.
#pragma once

#include <string>

class Fl_Widget;
class Fl_Window;

// A double click on a tag adds it to the selected tags and narrows the file list.
void tagBrowserCallback(Fl_Widget* widget, void* userData);

// A double click on a selected tag removes it from the selection.
void selectedTagsCallback(Fl_Widget* widget, void* userData);

// Typing in the filter inputs narrows the file list or the tag list.
void fileFilterCallback(Fl_Widget* widget, void* userData);
void tagFilterCallback(Fl_Widget* widget, void* userData);

// The work of the two filters: the lists as the current filter texts (and selected tags) say.
void filterFileList();
void filterTagList();

// Reads the library again and refills both lists through the filter texts and the selected
// tags, so that what the inputs say and what the lists show agree.
void refillListsThroughFilters();

// Clicks in the file list: a left click shows the file and its tags, Ctrl+click toggles a
// line of the selection, a right click offers the file's menu.
void fileBrowserCallback(Fl_Widget* widget, void* userData);

// Fills the file list with the files that carry a selected tag; when they cannot be read, says
// so and returns false with the list left as it was.
bool showFilesForSelectedTags();

// Restyles and refills "Selected Tags", then redraws `window`.
void refreshSelectedTags(Fl_Window* window);

// Shows `fileTags` in "Tags for File", then redraws `window`.
void showFileTags(Fl_Window* window);

// The text "Tags for File" shows: every tag followed by ", ", lines broken at about 25 bytes.
std::string formatFileTags();
