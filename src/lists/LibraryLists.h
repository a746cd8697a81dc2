// The filling of the main window's file and tag lists, from lists and from the library.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "browser/BrowserState.h"

// The main window's title, and the file list's caption over a library's files and over the
// files given on the command line.
extern const char* const kWindowTitle;
extern const char* const kLibraryFilesCaption;
extern const char* const kGivenFilesCaption;

// Lists the files given on the command line under kGivenFilesCaption, each once by its
// absolute path, with no library open, and shows the first; nothing for no files.
void showGivenFiles(const std::vector<std::string>& paths);

// The file list's caption and the window's title for a library just opened.
void showLibraryCaption();

// The title while a file given on the command line is shown: "Meshkeep - <file name>".
std::string givenFileTitle(const std::string& fileName);

// Shows `files` in the file list and makes it the list the lines stand for (`currentFiles`).
// The selection is forgotten: its line numbers meant other files.
void showFileList(FileList& files);

// Shows `files` as the "Fits in (mm):" sizes and the sort order say: as they are when neither
// is in use, else arranged in `taggedFiles`, which is then the list shown. When the facts cannot
// be read, that is said and the files are shown as they are. Leaves the duplicates view.
void showArrangedFiles(FileList& files);

// Shows the files as the filter texts, the selected tags, the fits-in sizes and the sort order
// say, from the files last read.
void showFilesThroughFilters();

// Fills the file list with the groups of files that share a fingerprint and says in the status
// bar how many; when they cannot be read, says so and returns false with the list as it was.
bool showDuplicateFiles();

// The status bar's words for the duplicates shown.
std::string duplicatesText(std::size_t groups, std::size_t files);

// Makes `files` the whole library's list and shows it.
void setAllFiles(FileList files);

// Shows every file of the library and makes `allFiles` the list shown.
void showAllFiles();

// Fills the file list with the files the selected tags let through (by the match mode, less the
// excluded tags' files); when they cannot be read, says
// so and returns false with the list left as it was.
bool showFilesForSelectedTags();

// Shows the stored tag names `names`, in order, and makes them the names the lines stand for.
void showTagList(std::vector<std::string> names);

// The counts of the lists and the match mode, in the status bar's right field; empty until a
// library is open.
void showCounts();

// Reads again which tags every file carries, for the tag list to hide; a failed read hides none.
void readTagsOnEveryFile();

// The work of the two filters: the lists as the current filter texts (and selected tags) say.
// When the library cannot be read, that is said and the list is left as it was.
void filterFileList();
// False when the tags could not be read.
bool filterTagList();

// Reads the library again and refills both lists through the filter texts and the selected
// tags, so that what the inputs say and what the lists show agree; a list that cannot be read
// is left as it was, and one alert says why. For a library just opened and after an import.
void refillListsThroughFilters();
