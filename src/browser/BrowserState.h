// The library browser's process-wide lists and flags.
#pragma once

#include <string>
#include <vector>

#include "browser/FileArrangement.h"
#include "database/DatabaseCalls.h"

// A file list entry: (file name, file location), both UTF-8.
using FileEntry = FileList::value_type;

// The library browser's process-wide state; the widgets it is shown in are in WidgetHandles.h.
extern FileList allFiles;
extern FileList taggedFiles;
extern std::string databasePath;
extern std::vector<std::string> selectedTags;
// The stored names the tag list's lines stand for: line n shows element n - 1.
extern std::vector<std::string> listedTags;
extern std::vector<std::string> fileTags;
extern std::string databaseName;
extern std::vector<std::string> tagTargetPaths;
extern std::vector<int> selectedFileLines;

// Which list the file list shows: allFiles or taggedFiles. Line n shows element n - 1.
extern FileList* currentFiles;
extern bool databaseLoaded;
// The order of View / "Sort Files By"; and whether the file list shows the duplicates instead.
extern FileOrder fileOrder;
extern bool showingDuplicates;
