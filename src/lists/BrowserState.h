// The library browser's process-wide lists and flags.
#pragma once

#include <string>
#include <vector>

#include "database/DatabaseCalls.h"

// The library browser's process-wide state; the widgets it is shown in are in WidgetHandles.h.
extern FileList allFiles;
extern FileList taggedFiles;
extern std::string databasePath;
extern std::vector<std::string> selectedTags;
extern std::vector<std::string> fileTags;
extern std::string databaseName;
extern std::vector<std::string> tagTargetPaths;
extern std::vector<int> selectedFileLines;
// The location of the file whose tags "Tags for File" shows; empty when it shows none.
extern std::string fileTagsLocation;

// Which list the file list shows: allFiles or taggedFiles. Line n shows element n - 1.
extern FileList* currentFiles;
extern bool databaseLoaded;
