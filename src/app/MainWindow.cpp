// The main window's widgets and menu, the About dialog and the start-up sequence.
#include "app/MainWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <filesystem>
#include <iostream>

#include "app/ConfigFiles.h"
#include "app/SettingsWriter.h"
#include "browser/CheckedLibrariesFile.h"
#include "browser/DatabaseSelection.h"
#include "browser/FileListBrowser.h"
#include "browser/FileListCallbacks.h"
#include "browser/ModelStatus.h"
#include "browser/WidgetHandles.h"
#include "browser/WindowCallbacks.h"
#include "import/RunSTLGrab.h"
#include "platform/Platform.h"
#include "viewer/FLTKObjectViewer.h"

const char* const kAboutText =
    "This is a 3D file organizer and viewer.\n"
    "\n"
    "Written and maintained by the Meshkeep developers.\n"
    "Thanks to:\n"
    "- FLTK (https://www.fltk.org)\n"
    "- SQLite\n"
    "- Assimp (STL, OBJ, PLY), lib3mf and libzip (3MF)\n"
    "  (See licenses.txt)\n"
    "\n"
    "Version " MESHKEEP_VERSION;

namespace {

const char* const kViewerHelp =
    "Use WASDQE keys when the render window has focus to rotate the 3dObject.\n"
    "Hold the left mouse button down and move it to 'Look' around.\n"
    "Turn the mouse wheel to zoom in and out.\n"
    "Press Home or R to bring back the start view.";
const char* const kDatabaseHelp = "This shows the current database you're working out of";
const char* const kFileListHelp =
    "This is a list of all files loaded into selected database. Left click on one to display "
    "the 3d object in the render window.\n"
    "Right click on a file to get options to add tags and open the directory location of the "
    "file.";
const char* const kFileFilterHelp =
    "This will filter the file list displayed based on if any kind of match can be found for "
    "the given input";
const char* const kTagListHelp =
    "This shows a list of tags loaded into the selected database. Double click on a tag to add "
    "it to a filter list.\n"
    "The filter list will filter the files in the file list window to only display files with "
    "the selected tags";

// A "?" marker that only shows its tooltip; the window owns it.
void addHelpMarker(int x, int y, const char* tooltip) {
    Fl_Box* marker = new Fl_Box(x, y, 10, 10, "?");
    marker->box(FL_NO_BOX);
    marker->labelfont(FL_HELVETICA_BOLD);
    marker->labelsize(9);
    marker->labelcolor(FL_BLUE);
    marker->align(FL_ALIGN_CENTER);
    marker->tooltip(tooltip);
}

template <typename Browser>
void styleListBrowser(Browser& browser) {
    browser.box(FL_UP_BOX);
    browser.color(FL_WHITE);
    browser.selection_color(FL_BLUE);
}

}  // namespace

void applyToolkitSettings() {
    Fl::option(Fl::OPTION_SHOW_TOOLTIPS, true);
    Fl_Tooltip::delay(0.1f);
    Fl_Tooltip::color(FL_YELLOW);
    Fl_Tooltip::textcolor(FL_RED);
    // Questions and alerts carry the program's name in their title bar.
    fl_message_title_default("Meshkeep");
    // The desktop entry's StartupWMClass: the desktop matches the windows to the menu entry.
    Fl_Window::default_xclass(kWindowClass);
}

void setProgramIcon(Fl_Window& window) {
    const std::string iconFile = platform::programFilePath(
        "io.github.meshkeep.Meshkeep.png",
        "../share/icons/hicolor/64x64/apps/io.github.meshkeep.Meshkeep.png");
    Fl_PNG_Image icon(iconFile.c_str());
    if (icon.fail() == 0) {
        window.icon(&icon);
    }
}

MainWindow::MainWindow(const WindowSettings& settings) {
    mainWindow = std::make_unique<Fl_Double_Window>(settings.width, settings.height, "Meshkeep");
    mainWindow->resizable(mainWindow.get());
    mainWindow->xclass(kWindowClass);
    setProgramIcon(*mainWindow);

    menuBar = std::make_unique<Fl_Menu_Bar>(0, 0, settings.width, 25);
    menuBar->add("File/Run File Loader", 0, runFileLoaderCallback, nullptr, 0);
    menuBar->add("File/Select Database", 0, selectDatabaseCallback, nullptr, 0);
    menuBar->add("About/About", 0, aboutCallback, nullptr, 0);

    objectViewer = std::make_unique<FLTKObjectViewer>(500, 30, 500, 580);
    const WidgetPlace bar =
        statusBarPlace({objectViewer->x(), objectViewer->y(), objectViewer->w(), objectViewer->h()},
                       settings.width, settings.height);
    statusBar = std::make_unique<StatusBar>(bar.x, bar.y, bar.w, bar.h);

    addHelpMarker(485, 30, kViewerHelp);
    addHelpMarker(10, 30, kDatabaseHelp);

    databaseCaptionBox = std::make_unique<Fl_Box>(20, 30, 160, 30, "Database Currently Loaded: ");
    databaseCaptionBox->box(FL_NO_BOX);
    databaseCaptionBox->labelsize(12);
    databaseCaptionBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

    databaseNameBox = std::make_unique<Fl_Box>(180, 30, 100, 30, "None");
    databaseNameBox->box(FL_UP_BOX);
    databaseNameBox->labelsize(12);
    databaseNameBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

    addHelpMarker(260, 70, kFileListHelp);

    fileBrowser = std::make_unique<FileListBrowser>(270, 70, 200, 500, "Files");
    styleListBrowser(*fileBrowser);
    fileBrowser->callback(fileBrowserCallback);

    addHelpMarker(10, 500, kFileFilterHelp);

    fileFilterInput = std::make_unique<Fl_Input>(20, 500, 200, 20, "File Filter:");
    fileFilterInput->align(FL_ALIGN_TOP);
    fileFilterInput->when(FL_WHEN_CHANGED);
    fileFilterInput->callback(fileFilterCallback);

    addHelpMarker(10, 70, kTagListHelp);

    tagBrowser = std::make_unique<Fl_Hold_Browser>(20, 70, 200, 200, "Tags");
    styleListBrowser(*tagBrowser);

    tagFilterInput = std::make_unique<Fl_Input>(20, 450, 200, 20, "Tag Filter:");
    tagFilterInput->align(FL_ALIGN_TOP);
    tagFilterInput->when(FL_WHEN_CHANGED);
    tagFilterInput->callback(tagFilterCallback);

    selectedTagsBrowser = std::make_unique<Fl_Hold_Browser>(20, 300, 200, 100, "Selected Tags");

    fileTagsDisplay = std::make_unique<Fl_Text_Display>(270, 600, 200, 100, "Tags for File");

    mainWindow->end();
    if (settings.fullscreen) {
        mainWindow->fullscreen();
    }
}

MainWindow::~MainWindow() {
    // The handles delete their widgets first, so the window never deletes them a second time.
    databaseCaptionBox.reset();
    menuBar.reset();
    releaseWidgetHandles();
    mainWindow.reset();
}

void MainWindow::show() {
    mainWindow->show();
}

void aboutCallback(Fl_Widget*, void*) {
    // A closed dialog is only hidden; the next one replaces it, so at most one is kept.
    static std::unique_ptr<Fl_Window> aboutDialog;
    aboutDialog = std::make_unique<Fl_Window>(400, 200, "About");
    Fl_Window* dialog = aboutDialog.get();
    Fl_Box* text = new Fl_Box(10, 10, 380, 180, kAboutText);
    text->box(FL_NO_BOX);
    text->labelsize(14);
    text->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    Fl_Button* close = new Fl_Button(150, 160, 100, 30, "Close");
    close->callback(hideWindowCallback, dialog);
    dialog->end();
    dialog->set_modal();
    dialog->show();
}

void MainWindow::showModelFile(const std::string& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    const std::string location = error ? file : absolute.string();
    const std::string fileName = std::filesystem::path(location).filename().string();
    // Opened from the file manager, the title names the file too, as the window list shows it.
    mainWindow->copy_label(("Meshkeep - " + fileName).c_str());
    ::showModelFile(fileName, location);
}

SettingsStore userSettingsStore(IniReader& config) {
    SettingsStore store;
    store.read = [&config](const std::string& section, const std::string& key,
                           const std::string& fallback) {
        return config.getValue(section, key, fallback);
    };
    // A saved choice is read back as saved for the rest of the run, even where the working
    // folder's config.ini gives that key a value of its own.
    store.save = [&config](const std::string& section, const std::string& key,
                           const std::string& value) {
        if (!saveUserSetting(section, key, value)) {
            return false;
        }
        config.sections[section][key] = value;
        return true;
    };
    return store;
}

int runMeshkeep(const std::vector<std::string>& modelFiles) {
    applyToolkitSettings();
    IniReader config;
    if (!loadStartupConfiguration(standardConfigPlaces(), config)) {
        return 1;
    }
    installSettingsStore(userSettingsStore(config));
    CheckedLibrariesFile checkedLibraries(CheckedLibrariesFile::userFile());
    databaseCalls->checkedLibraries = &checkedLibraries;
    const WindowSettings settings = fitToScreen(readWindowSettings(config), Fl::w(), Fl::h());
    MainWindow window(settings);
    window.show();
    if (!modelFiles.empty()) {
        window.showModelFile(modelFiles.front());
    }
    const int result = Fl::run();
    databaseCalls->checkedLibraries = nullptr;
    return result;
}
