// The library browser's process-wide lists and flags, and the main window's widget handles.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Multi_Browser.H>
#include <FL/Fl_Text_Display.H>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/DatabaseCalls.h"
#include "viewer/FLTKObjectViewer.h"

// A file list entry: (file name, file location), both UTF-8.
using FileEntry = FileList::value_type;

// The library browser's process-wide state and the main window's widget handles.
// The start-up fills the handles once; they own their widgets.
extern FileList allFiles;
extern FileList taggedFiles;
extern std::string databasePath;
extern std::vector<std::string> selectedTags;
// The stored names the tag list's lines stand for: line n shows element n - 1.
extern std::vector<std::string> listedTags;
extern std::vector<std::string> fileTags;
extern std::unique_ptr<FLTKObjectViewer> objectViewer;
extern std::unique_ptr<Fl_Box> databaseNameBox;
extern std::unique_ptr<Fl_Multi_Browser> fileBrowser;
extern std::unique_ptr<Fl_Hold_Browser> tagBrowser;
extern std::unique_ptr<Fl_Input> fileFilterInput;
extern std::unique_ptr<Fl_Input> tagFilterInput;
extern std::unique_ptr<Fl_Hold_Browser> selectedTagsBrowser;
extern std::unique_ptr<Fl_Text_Display> fileTagsDisplay;
extern std::string databaseName;
extern std::vector<std::string> tagTargetPaths;
extern std::vector<int> selectedFileLines;

// Which list the file list shows: allFiles or taggedFiles.
extern FileList* currentFiles;
extern bool databaseLoaded;

// Destroys every widget the handles hold, the viewer last.
void releaseWidgetHandles();
