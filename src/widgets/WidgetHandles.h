// The handles of the main window's widgets that the browser fills and reads.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Text_Display.H>

#include <memory>

#include "widgets/FileListBrowser.h"
#include "widgets/SelectedTagsList.h"

// Declared only: what shows or loads a model includes viewer/FLTKObjectViewer.h itself.
class FLTKObjectViewer;

// The start-up fills the handles once; they own their widgets.
extern std::unique_ptr<FLTKObjectViewer> objectViewer;
extern std::unique_ptr<Fl_Box> databaseNameBox;
extern std::unique_ptr<FileListBrowser> fileBrowser;
extern std::unique_ptr<Fl_Hold_Browser> tagBrowser;
extern std::unique_ptr<Fl_Input> fileFilterInput;
extern std::unique_ptr<Fl_Input> tagFilterInput;
extern std::unique_ptr<SelectedTagsList> selectedTagsBrowser;
extern std::unique_ptr<Fl_Text_Display> fileTagsDisplay;

// Destroys every widget the handles hold, the viewer last.
void releaseWidgetHandles();
