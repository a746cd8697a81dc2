// File / Select Database and the list functions that refill the main window after it.
#pragma once

#include <vector>

#include "browser/BrowserState.h"
#include "text/TextConversions.h"

class Fl_Widget;

// "File/Select Database": opens or creates a library and fills the lists from it.
void selectDatabaseCallback(Fl_Widget* widget, void* userData);

// Refills the tag list with the stored tag names, in order.
void setTagList(std::vector<std::string> names);

// Makes `files` the whole library's list and shows it; `currentFiles` is left to the caller.
void setAllFiles(FileList files);

// Shows every file of the library and makes `allFiles` the list shown.
void showAllFiles();
