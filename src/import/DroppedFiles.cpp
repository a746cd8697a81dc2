// A drop on the main window: a folder to import or a model file to show.
#include "import/DroppedFiles.h"

#include <FL/Fl.H>

#include <filesystem>
#include <system_error>
#include <vector>

#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "lists/ModelStatus.h"
#include "text/DroppedText.h"
#include "text/ModelFormats.h"
#include "widgets/Dialogs.h"

// Turns the text of a drop into one action: an offer to import a folder, or the display of one
// model file. Drops are queued first and opened from a zero-delay timeout, in the order they came.
// A folder is recognised only as the first path; failing that, the first regular file with a model
// extension is shown and the paths after it are ignored.
const char* const kNoDroppedModelText =
    "Nothing dropped is a model file (.stl, .obj, .3mf or .ply) or a folder to import.";

namespace {

bool isModelFile(const std::string& path) {
    std::error_code error;
    return modelFormatOfExtension(std::filesystem::path(path).extension().string()) &&
           std::filesystem::is_regular_file(path, error);
}

void offerFolderImport(const std::string& folder) {
    if (!databaseLoaded) {
        dialogs().alert(kNoLibraryForImportText);
        return;
    }
    if (dialogs().choice(importDroppedFolderQuestion(folder), "Cancel", "Import", nullptr) == 1) {
        importFolder(folder);
    }
}

// Drops taken but not yet opened, oldest first.
std::vector<std::string>& pendingDrops() {
    static std::vector<std::string> drops;
    return drops;
}

void openPendingDrops(void*) {
    std::vector<std::string> drops;
    // The queue is emptied before anything is opened, because a dialog may run the event loop and
    // let another drop in. That drop then finds an empty queue and sets its own timeout, and the
    // list being walked stays unchanged.
    drops.swap(pendingDrops());
    for (const std::string& text : drops) {
        openDroppedText(text);
    }
}

}  // namespace

std::string importDroppedFolderQuestion(const std::string& folder) {
    return "Import the folder " + folder + " into the library?";
}

void openDroppedText(const std::string& text) {
    const std::vector<std::string> paths = droppedPaths(text);
    if (paths.empty()) {
        return;
    }
    std::error_code error;
    if (std::filesystem::is_directory(paths.front(), error)) {
        offerFolderImport(paths.front());
        return;
    }
    for (const std::string& path : paths) {
        if (isModelFile(path)) {
            showModelFile(std::filesystem::path(path).filename().string(), path);
            return;
        }
    }
    dialogs().alert(kNoDroppedModelText);
}

void takeDroppedText(const std::string& text) {
    // One timeout serves all the drops queued before it fires, so this test has to come before the
    // push.
    if (pendingDrops().empty()) {
        Fl::add_timeout(0.0, openPendingDrops);
    }
    pendingDrops().push_back(text);
}
