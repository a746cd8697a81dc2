// The home of the browser's process-wide lists, flags and widget handles.
#include "browser/BrowserState.h"

FileList allFiles;
// Holds the files of the selected tags or the result of the file filter, which lands here even
// with no tag selected.
FileList taggedFiles;
std::string databasePath;
std::vector<std::string> selectedTags;
std::vector<std::string> listedTags;
std::vector<std::string> fileTags;
std::unique_ptr<FLTKObjectViewer> objectViewer;
std::unique_ptr<Fl_Box> databaseNameBox;
std::unique_ptr<Fl_Multi_Browser> fileBrowser;
std::unique_ptr<Fl_Hold_Browser> tagBrowser;
std::unique_ptr<Fl_Input> fileFilterInput;
std::unique_ptr<Fl_Input> tagFilterInput;
std::unique_ptr<Fl_Hold_Browser> selectedTagsBrowser;
std::unique_ptr<Fl_Text_Display> fileTagsDisplay;
std::string databaseName;
std::vector<std::string> tagTargetPaths;
// Numbers count from 1 and mean lines of the list now shown, so each refill must clear them.
std::vector<int> selectedFileLines;

FileList* currentFiles = &allFiles;
bool databaseLoaded = false;

// Deleting a widget takes it out of its FLTK group, which would otherwise delete the child itself.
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
