// Files of the library not found on disk: their look in the file list, View / Show Missing
// Files, File / Remove Missing Files, and the file menu's Remove from Library.
#pragma once

#include <cstddef>
#include <string>

#include "database/FileEntry.h"

class Fl_Widget;

// Reads which files of the open library are marked missing, for the file list's lines; when
// that cannot be read, none is shown as missing.
void readMissingFiles();
// Whether `file` was marked missing when the list was last filled.
bool isMissingFile(const FileEntry& file);

// View / Show Missing Files: the file list shows the missing files alone, or again the files
// the filters let through.
void showMissingFilesCallback(Fl_Widget* widget, void* userData);
void toggleMissingFiles();

// File / Remove Missing Files: after a confirmation naming their count, takes the missing
// files' rows, links and facts out of the library.
void removeMissingFilesCallback(Fl_Widget* widget, void* userData);
void removeMissingFiles();

// Remove from Library: after a confirmation, takes `files` out of the library; nothing on disk
// is touched.
void removeFromLibrary(const FileList& files);

// The questions asked first, and what the status bar says after.
std::string removeFromLibraryQuestion(std::size_t files);
std::string removeMissingFilesQuestion(std::size_t files);
std::string removedFromLibraryText(std::size_t files);
extern const char* const kNoMissingFilesText;
