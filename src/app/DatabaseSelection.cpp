// File / Select Database: choosing, opening or creating a library, and showing it.
#include "app/DatabaseSelection.h"

#include <FL/Fl_Window.H>

#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/RecentLibraries.h"
#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/FileListCallbacks.h"
#include "lists/FileTagsView.h"
#include "lists/LibraryFailures.h"
#include "lists/LibraryLists.h"
#include "lists/ModelStatus.h"
#include "lists/TagListContents.h"
#include "platform/Platform.h"
#include "widgets/Dialogs.h"
#include "widgets/RememberedSettings.h"
#include "widgets/WidgetHandles.h"
#include "work/LibraryWork.h"

const char* const kNoLibraryName = "None";

namespace {

const char* const kDatabaseExtension = ".db";

bool endsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The last component of a path; empty when it ends in a separator.
std::string lastComponent(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// What the window showed of the library before belongs to that library only.
void forgetShownLibrary() {
    if (LibraryWork* work = libraryWorkOf(fileBrowser.get())) {
        work->stopPictures();
    }
    Fl_Window* window = fileBrowser->window();
    fileFilterInput->value("");
    tagFilterInput->value("");
    selectedTags.clear();
    selectedTagsBrowser->excludedTags.clear();
    refreshSelectedTags(window);
    taggedFiles.clear();
    fileTags.clear();
    fileTagsViewOf(fileTagsDisplay.get())->location.clear();
    tagListOf(tagBrowser.get())->onEveryFile.clear();
    showFileTags(window);
    clearShownModel();
    // What of the new library cannot be read shows as nothing, never as the old library's.
    setTagList({});
    setAllFiles({});
}

// The library whose file is gone is closed: nothing the window would read of it is there.
void closeShownLibrary() {
    forgetShownLibrary();
    databaseCalls->db.close();
    databaseLoaded = false;
    databasePath.clear();
    databaseName.clear();
    databaseNameBox->label(kNoLibraryName);
    showAllFiles();
}

void fillWindowFromLibrary() {
    forgetShownLibrary();
    databaseName = lastComponent(databasePath);
    databaseLoaded = true;
    databaseNameBox->label(databaseName.c_str());
    showLibraryCaption();
    refillListsThroughFilters();
    rememberOpenedLibrary(databasePath);
}

// The library open before stays open when this one cannot be.
bool opened(int result) {
    if (result == 0) {
        return true;
    }
    alertLibraryFailure("Could not open " + lastComponent(databasePath) + ": ");
    return false;
}

// Another program's database gains a library only when the user agrees.
bool addingLibraryIsDeclined() {
    const std::string question =
        lastComponent(databasePath) + " holds no Meshkeep library. Add one to it?";
    return dialogs().choice(question, "No", "Yes", nullptr) != 1;
}

// The pass of the library open now ends before the connection can change; whichever library is
// open when the guard goes is measured from where its last pass stopped.
class MeasuringAroundOpen {
public:
    MeasuringAroundOpen() : work_(libraryWorkOf(fileBrowser.get())) {
        if (work_) {
            work_->stopMeasuring();
        }
    }
    ~MeasuringAroundOpen() {
        if (work_) {
            work_->startMeasuring();
        }
    }
    MeasuringAroundOpen(const MeasuringAroundOpen&) = delete;
    MeasuringAroundOpen& operator=(const MeasuringAroundOpen&) = delete;

private:
    LibraryWork* work_;
};

}  // namespace

void selectDatabaseCallback(Fl_Widget*, void*) {
    const std::optional<std::string> chosen =
        dialogs().chooseSaveFile("Open or Create Database", "SQLite Database\t*.db");
    if (!chosen) {
        return;
    }
    const MeasuringAroundOpen measuring;
    databasePath = *chosen;
    std::error_code ignored;
    if (std::filesystem::exists(databasePath, ignored)) {
        openExistingLibrary(databasePath);
        return;
    }
    if (dialogs().choice("File does not exist. Create new database?", "Cancel", "Create",
                         nullptr) != 1) {
        return;
    }
    if (!endsWith(databasePath, kDatabaseExtension)) {
        databasePath += kDatabaseExtension;
    }
    if (!opened(databaseCalls->openDatabase(databasePath))) {
        return;
    }
    fillWindowFromLibrary();
}

bool openExistingLibrary(const std::string& path) {
    databasePath = path;
    std::cout << "Selected Database: " << databasePath << std::endl;
    const bool foreign = databaseCalls->holdsOnlyForeignTables(databasePath);
    // The look only notes a lock; whatever else is wrong with the file the open reports.
    if (alertLibraryFailure(std::string())) {
        return false;
    }
    if (foreign) {
        if (addingLibraryIsDeclined() || !opened(databaseCalls->openDatabase(databasePath))) {
            return false;
        }
    } else if (!opened(databaseCalls->openExistingDatabase(databasePath))) {
        return false;
    }
    fillWindowFromLibrary();
    return true;
}

std::string vanishedLibraryText(const std::string& path) {
    return path + " no longer exists; it was taken off File / Recent Databases.";
}

void openRecentLibrary(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        if (databaseLoaded &&
            platform::absolutePath(databasePath) == platform::absolutePath(path)) {
            const MeasuringAroundOpen measuring;
            closeShownLibrary();
        }
        forgetRecentLibrary(path);
        dialogs().alert(vanishedLibraryText(path));
        return;
    }
    const MeasuringAroundOpen measuring;
    openExistingLibrary(path);
}

void reopenLastLibrary() {
    if (toLower(rememberedSetting("Library", "reopenLast", "true")) == "false") {
        return;
    }
    const std::vector<std::string> libraries = recentLibraries();
    if (!libraries.empty()) {
        openRecentLibrary(libraries.front());
    }
}
