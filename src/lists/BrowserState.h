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

// Which list the file list shows: allFiles or taggedFiles. Line n shows element n - 1.
extern FileList* currentFiles;
extern bool databaseLoaded;
