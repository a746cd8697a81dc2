// The home of the browser's process-wide lists and flags.
#include "lists/BrowserState.h"

FileList allFiles;
FileList taggedFiles;
std::string databasePath;
std::vector<std::string> selectedTags;
std::vector<std::string> fileTags;
std::string databaseName;
std::vector<std::string> tagTargetPaths;
std::vector<int> selectedFileLines;

FileList* currentFiles = &allFiles;
bool databaseLoaded = false;
