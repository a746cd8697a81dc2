// The filling of the main window's lists and "Tags for File", from lists and from the library.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lists/BrowserState.h"
#include "widgets/FileListBrowser.h"

class Fl_Window;

// The main window's title, and the file list's caption over a library's files and over the
// files given on the command line.
extern const char* const kWindowTitle;
extern const char* const kLibraryFilesCaption;
extern const char* const kGivenFilesCaption;

// What the empty file list says with no library open (and no files given on the command line),
// and in an open library that has no files.
extern const char* const kNoLibraryText;
extern const char* const kEmptyLibraryText;
// What the status bar says when a filter is typed into with no library open.
extern const char* const kOpenLibraryFirstText;

// Gives the file list the text it shows while it has no lines: what to do first.
void showEmptyListText();

// With no library open, says in the status bar that one must be opened first, and true; false,
// with nothing said, when a library is open. `givenFilesFiltered`: the filter narrows the files
// given on the command line, so it says nothing while there are any.
bool toldToOpenLibraryFirst(bool givenFilesFiltered);

// The file list's caption and the window's title for a library just opened.
void showLibraryCaption();

// The title while a file given on the command line is shown: "Meshkeep - <file name>".
std::string givenFileTitle(const std::string& fileName);

// The files the file list is to show: the whole library's files (as last read, or read again
// first), or those the selected tags let through (by the match mode, less the excluded tags'
// files); with a name filter, only the names holding it in any ASCII case. The "Fits in (mm):"
// sizes and the sort order then arrange them.
struct FileQuery {
    bool rereadLibrary = false;
    bool fromSelectedTags = false;
    // When set, even to an empty text, the files are put in a list of their own (`taggedFiles`).
    std::optional<std::string> lowerNameFilter;
};

// Whether the file name `name` holds the file filter's text `lowerFilter` (lower case) in any
// ASCII case.
bool nameHoldsFilter(const std::string& name, const std::string& lowerFilter);

// The query the file filter and the selected tags say. After a change of the filter's text
// (`filterTyped`) the files are a list of their own even for an empty text, and an empty text
// reads the library again first.
FileQuery queryOfInputs(bool filterTyped = false);

// Builds the file list `query` asks for into `allFiles` or `taggedFiles` and returns that list;
// an arranged list is in `taggedFiles`. When the library cannot be read, that is said and null
// is returned with both lists as they were; when only the facts to arrange by cannot be read,
// that is said and the files are left as they are.
FileList* buildFileList(const FileQuery& query);

// Shows `files` in the file list and makes it the list the lines stand for (`currentFiles`),
// with `headings` over their groups. The selection is forgotten: its line numbers meant other
// files. Leaves the duplicates view.
void showFileList(FileList& files, std::vector<ListHeading> headings = {});

// What the file list's Size and Triangles columns say of `file`: the library's facts as last
// read; nothing for a file not measured or with no library open.
MeasuredColumns measuredColumnsOf(const FileEntry& file);
MeasuredColumns measuredColumnsOf(const FileFacts& facts);

// After facts were written: when a file in view has none yet, the facts are read again and the
// list shows them.
void showWrittenFactsInList();

// Makes `files` the whole library's list and shows it. The Folder column shows a library's
// folders below the deepest folder of all its files, and the files given on the command line
// with their whole folders.
void setAllFiles(FileList files);

// Shows every file of the library, arranged, and makes that the list shown.
void showAllFiles();

// Fills the file list with the files the selected tags let through; when they cannot be read,
// says so and returns false with the list left as it was.
bool showFilesForSelectedTags();

// Shows the stored tag names `names`, in order, and makes them the names the lines stand for.
void setTagList(std::vector<std::string> names);

// Restyles and refills "Selected Tags", then redraws `window`.
void refreshSelectedTags(Fl_Window* window);

// The line "Selected Tags" shows for the selected tag `tag`: an excluded one in red after a "−".
std::string selectedTagLine(const std::string& tag);

// After a tag save: the tag list as the library now holds it, and in "Tags for File" the tags
// the file shown now carries.
void showTagsAfterSave(Fl_Window* window);

// Shows `fileTags` in "Tags for File", then redraws `window`.
void showFileTags(Fl_Window* window);

// The text "Tags for File" shows for `tags`: every tag followed by ", ", lines broken at about
// 25 bytes.
std::string formatFileTags(const std::vector<std::string>& tags);

// The counts of the lists and the match mode, in the status bar's right field; empty until a
// library is open.
void showCounts();

// Reads again which tags every file carries, for the tag list to hide; a failed read hides none.
void readTagsOnEveryFile();

// The work of the tag filter: the tag list as its text says. When the tags cannot be read, that
// is said and false returned with the list left as it was.
bool filterTagList();

// Reads the library again and refills both lists through the filter texts and the selected
// tags, so that what the inputs say and what the lists show agree; a list that cannot be read
// is left as it was, and one alert says why. For a library just opened and after an import.
void refillListsThroughFilters();
