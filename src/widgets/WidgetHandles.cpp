// The home of the main window's widget handles.
#include "widgets/WidgetHandles.h"

#include "viewer/FLTKObjectViewer.h"

// Holds the global handles, empty until filled, and destroys their widgets in the reverse of the
// order declared here.
std::unique_ptr<FLTKObjectViewer> objectViewer;
std::unique_ptr<Fl_Box> databaseNameBox;
std::unique_ptr<FileListBrowser> fileBrowser;
std::unique_ptr<Fl_Hold_Browser> tagBrowser;
std::unique_ptr<Fl_Input> fileFilterInput;
std::unique_ptr<Fl_Input> tagFilterInput;
std::unique_ptr<SelectedTagsList> selectedTagsBrowser;
std::unique_ptr<Fl_Text_Display> fileTagsDisplay;

// Call this while the groups holding the widgets still exist: an FLTK group deletes its children,
// and the handles would delete them again.
void releaseWidgetHandles() {
    fileTagsDisplay.reset();
    selectedTagsBrowser.reset();
    tagFilterInput.reset();
    fileFilterInput.reset();
    tagBrowser.reset();
    fileBrowser.reset();
    databaseNameBox.reset();
    objectViewer.reset();
}
