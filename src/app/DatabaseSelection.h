// File / Select Database.
#pragma once

class Fl_Widget;

#include <string>

// What the window names as the library open while none is.
extern const char* const kNoLibraryName;

// "File/Select Database": opens or creates a library and fills the lists from it.
void selectDatabaseCallback(Fl_Widget* widget, void* userData);

// Opens an existing database file as one chosen by hand: a lock or damage is told in the
// window, another program's database gains a library only when the user agrees. True when the
// window shows it.
bool openExistingLibrary(const std::string& path);

// File / Recent Databases: opens a remembered library; one that no longer exists is taken off
// the list and the window says so, and is closed when it was the library open.
void openRecentLibrary(const std::string& path);

// At start: opens the library opened last, unless [Library] reopenLast=false.
void reopenLastLibrary();

// What the window says of a remembered library that no longer exists.
std::string vanishedLibraryText(const std::string& path);
