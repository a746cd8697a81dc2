// The main window's widgets and menu, the About dialog and the start-up sequence.
#include "app/MainWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <iostream>
#include <unordered_set>
#include <utility>

#include "app/CheckedLibrariesFile.h"
#include "app/ConfigFiles.h"
#include "app/DatabaseSelection.h"
#include "app/RecentLibraries.h"
#include "app/SettingsWriter.h"
#include "import/DroppedFiles.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "lists/FileListCallbacks.h"
#include "lists/FileTagsView.h"
#include "lists/LibraryLists.h"
#include "lists/ModelStatus.h"
#include "lists/TagChoices.h"
#include "lists/TagListContents.h"
#include "lists/ViewChoices.h"
#include "lists/ViewerChoices.h"
#include "platform/Platform.h"
#include "text/StoredLocation.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/FileListBrowser.h"
#include "widgets/FilterInput.h"
#include "widgets/HelpWindow.h"
#include "widgets/SelectedTagsList.h"
#include "widgets/WidgetHandles.h"
#include "widgets/WindowCallbacks.h"
#include "work/LibraryWork.h"
#include "work/ListThumbnails.h"

const char* const kRecentDatabasesMenu = "&File/Recent Databases";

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
    "Drag with the left mouse button to orbit around the model.\n"
    "Drag with the right or middle button, or Shift and the left one, to pan.\n"
    "Turn the mouse wheel to zoom in and out.\n"
    "Use WASDQE keys when the render window has focus to rotate the 3dObject.\n"
    "Press 1 to 7 to look from the front, back, left, right, top, bottom or the start view\n"
    "(also View / Look From); View / Up Axis stands models up by Z or by Y.\n"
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
const char* const kFitsInHelp =
    "Shows only the files that fit in a build volume, in millimetres, turned any way: "
    "200\u00d7200\u00d7180, 200 x 200 x 180, 200,200,180, or one number for a cube. Files not "
    "measured yet stay in the list, after the others.";
const char* const kTagListHelp =
    "This shows a list of tags loaded into the selected database. Double click on a tag to add "
    "it to a filter list.\n"
    "The filter list will filter the files in the file list window to only display files with "
    "the selected tags";

struct HelpTopic {
    const char* title;
    const char* text;
};

// What the "?" markers tell, gathered by the Help window in this order.
const HelpTopic kHelpTopics[] = {
    {"Database Currently Loaded", kDatabaseHelp},
    {"Tags", kTagListHelp},
    {"File Filter", kFileFilterHelp},
    {"Fits in (mm)", kFitsInHelp},
    {"Files", kFileListHelp},
    {"Render window", kViewerHelp},
};

const char* const kKeysHelp =
    "Ctrl+O  File / Select Database\n"
    "Ctrl+I  File / Run File Loader\n"
    "Ctrl+Q  File / Quit\n"
    "Ctrl+F  type in the file filter\n"
    "Escape  clear the filter being typed in\n"
    "F1      this help";

// The main window: drops from a file manager, and the keys that are no menu item's.
class MainFrame : public Fl_Double_Window {
public:
    MainFrame(int w, int h, const char* label) : Fl_Double_Window(w, h, label) {}

    int handle(int event) override {
        switch (event) {
            case FL_SHORTCUT:
                if (Fl::event_key() == 'f' && (Fl::event_state() & FL_CTRL) != 0 &&
                    fileFilterInput != nullptr) {
                    fileFilterInput->take_focus();
                    fileFilterInput->position(fileFilterInput->size(), 0);
                    return 1;
                }
                break;
            case FL_DND_ENTER:
            case FL_DND_DRAG:
                // A drop over an input puts its text there; anywhere else (the render window
                // included) the main window takes it, and so receives the dropped text.
                if (Fl_Double_Window::handle(event) == 0) {
                    Fl::belowmouse(this);
                }
                return 1;
            case FL_DND_RELEASE:
            case FL_DND_LEAVE:
                Fl_Double_Window::handle(event);
                return 1;
            case FL_PASTE:
                if (Fl::event_text() != nullptr && Fl::event_length() > 0) {
                    takeDroppedText(std::string(Fl::event_text(), Fl::event_length()));
                }
                return 1;
            default:
                break;
        }
        return Fl_Double_Window::handle(event);
    }
};

// Escape no longer closes the main window (filters take it); the window manager's close does.
void mainWindowCallback(Fl_Widget* widget, void*) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
        return;
    }
    static_cast<Fl_Window*>(widget)->hide();
}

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

// The View menu's sort orders, in the order the menu offers them.
struct SortItem {
    const char* path;
    FileOrder order;
};
const SortItem kSortItems[] = {
    {"&View/Sort Files By/Library Order", FileOrder::Library},
    {"&View/Sort Files By/Name", FileOrder::Name},
    {"&View/Sort Files By/Size", FileOrder::Size},
    {"&View/Sort Files By/Triangles", FileOrder::Triangles},
    {"&View/Sort Files By/Volume", FileOrder::Volume},
};

void addViewMenu(Fl_Menu_Bar& menuBar) {
    const FileOrder remembered =
        fileOrderFromSetting(rememberedSetting("Browser", "sortFiles", "library"));
    for (const SortItem& item : kSortItems) {
        const int chosen = item.order == remembered ? FL_MENU_VALUE : 0;
        menuBar.add(item.path, 0, sortFilesCallback, orderData(item.order), FL_MENU_RADIO | chosen);
    }
    menuBar.add("&View/Show Duplicates", 0, showDuplicatesCallback, nullptr, FL_MENU_DIVIDER);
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

WidgetPlace fitsInPlace(int windowHeight) {
    const WidgetPlace belowFileFilter{20, 545, 200, 20};
    if (belowFileFilter.y + belowFileFilter.h <= windowHeight) {
        return belowFileFilter;
    }
    // Beside the database's name, the one free strip of the top rows wide enough for it.
    return {290, 44, 195, 20};
}

MainWindow::MainWindow(const WindowSettings& settings) {
    libraryWork = std::make_unique<LibraryWork>();
    mainWindow = std::make_unique<MainFrame>(settings.width, settings.height, kWindowTitle);
    mainWindow->resizable(mainWindow.get());
    mainWindow->callback(mainWindowCallback, libraryWork.get());
    mainWindow->xclass(kWindowClass);
    setProgramIcon(*mainWindow);

    menuBar = std::make_unique<Fl_Menu_Bar>(0, 0, settings.width, 25);
    menuBar->add("&File/Run File Loader", FL_CTRL + 'i', runFileLoaderCallback, nullptr, 0);
    menuBar->add("&File/Select Database", FL_CTRL + 'o', selectDatabaseCallback, nullptr, 0);
    menuBar->add(kRecentDatabasesMenu, 0, nullptr, nullptr, FL_SUBMENU);
    showRecentLibrariesIn(menuBar.get(), kRecentDatabasesMenu);
    menuBar->add("&File/Quit", FL_CTRL + 'q', quitCallback, nullptr, 0);
    addViewMenu(*menuBar);
    const TagListChoices tagChoices = rememberedTagChoices();
    menuBar->add("&View/Hide Tags on Every File", 0, hideTagsOnEveryFileCallback, nullptr,
                 FL_MENU_TOGGLE | (tagChoices.hideTagsOnEveryFile ? FL_MENU_VALUE : 0));
    menuBar->add("&View/Sort Tags by Name", 0, sortTagsByNameCallback, nullptr,
                 FL_MENU_TOGGLE | (tagChoices.sortTagsByName ? FL_MENU_VALUE : 0));
    menuBar->add("&View/Thumbnails in List", 0, thumbnailsInListCallback, nullptr,
                 FL_MENU_TOGGLE | (thumbnailsInListChosen() ? FL_MENU_VALUE : 0));
    menuBar->add("&View/Make Pictures for the Library", 0, makeLibraryPicturesCallback,
                 libraryWork.get(), 0);
    addViewerMenu(*menuBar);
    menuBar->add("&About/Help", FL_F + 1, helpCallback, nullptr, 0);
    menuBar->add("&About/About", 0, aboutCallback, nullptr, 0);

    objectViewer = std::make_unique<FLTKObjectViewer>(500, 30, 500, 580);
    const WidgetPlace bar =
        statusBarPlace({objectViewer->x(), objectViewer->y(), objectViewer->w(), objectViewer->h()},
                       settings.width, settings.height);
    statusBar = std::make_unique<StatusBar>(bar.x, bar.y, bar.w, bar.h);
    libraryWork->tellTo(statusBar.get());
    shownModel = std::make_unique<ShownModel>(*objectViewer, statusBar.get());
    statusBar->workField()->callback(measuringFieldCallback, libraryWork.get());
    statusBar->workField()->tooltip("Click to pause or go on measuring the models");
    statusBar->pauseButton()->callback(pauseLibraryPicturesCallback, libraryWork.get());
    statusBar->stopButton()->callback(stopLibraryPicturesCallback, libraryWork.get());
    // A choice the window could not remember is said where the user made it, not only on the
    // console.
    showSettingFailuresWith(
        [this](const std::string& line) { statusBar->setModelFailure(line, line); });

    addHelpMarker(485, 30, kViewerHelp);
    addHelpMarker(10, 30, kDatabaseHelp);

    databaseCaptionBox = std::make_unique<Fl_Box>(20, 30, 160, 30, "Database Currently Loaded: ");
    databaseCaptionBox->box(FL_NO_BOX);
    databaseCaptionBox->labelsize(12);
    databaseCaptionBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

    databaseNameBox = std::make_unique<Fl_Box>(180, 30, 100, 30, kNoLibraryName);
    databaseNameBox->box(FL_UP_BOX);
    databaseNameBox->labelsize(12);
    databaseNameBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

    addHelpMarker(260, 70, kFileListHelp);

    fileBrowser = std::make_unique<FileListBrowser>(270, 70, 200, 500, kLibraryFilesCaption);
    styleListBrowser(*fileBrowser);
    fileBrowser->callback(fileBrowserCallback);
    fileBrowser->lineChosen = [](int line, int button) { selectFileLine(line, false, button); };
    fileBrowser->lineToShow = showFileOfLine;

    addHelpMarker(10, 500, kFileFilterHelp);

    fileFilterInput = std::make_unique<FilterInput>(20, 500, 200, 20, "File Filter:");
    fileFilterInput->align(FL_ALIGN_TOP);
    fileFilterInput->when(FL_WHEN_CHANGED);
    fileFilterInput->callback(fileFilterCallback);

    const WidgetPlace fitsIn = fitsInPlace(settings.height);
    addHelpMarker(fitsIn.x - 10, fitsIn.y, kFitsInHelp);
    fitsInInput =
        std::make_unique<CommandKeysInput>(fitsIn.x, fitsIn.y, fitsIn.w, fitsIn.h, kFitsInLabel);
    fitsInInput->align(FL_ALIGN_TOP);
    fitsInInput->when(FL_WHEN_CHANGED);
    fitsInInput->callback(fitsInCallback);
    fitsInInput->tooltip(kFitsInHelp);
    fileBrowser->fitsInInput = fitsInInput.get();

    addHelpMarker(10, 70, kTagListHelp);

    tagBrowser = std::make_unique<Fl_Hold_Browser>(20, 70, 200, 200, "Tags");
    styleListBrowser(*tagBrowser);
    tagList = std::make_unique<TagList>(*tagBrowser, tagChoices);

    tagFilterInput = std::make_unique<FilterInput>(20, 450, 200, 20, "Tag Filter:");
    tagFilterInput->align(FL_ALIGN_TOP);
    tagFilterInput->when(FL_WHEN_CHANGED);
    tagFilterInput->callback(tagFilterCallback);

    selectedTagsBrowser = std::make_unique<SelectedTagsList>(20, 300, 200, 100, "Selected Tags");
    selectedTagsBrowser->menuAsked = showSelectedTagsMenu;
    loadTagMatch();

    fileTagsDisplay = std::make_unique<Fl_Text_Display>(270, 600, 200, 100, "Tags for File");
    fileTagsView = std::make_unique<FileTagsView>(*fileTagsDisplay);

    mainWindow->end();
    showEmptyListText();
    listThumbnails = startListThumbnails([this] { libraryWork->tellPictureWork(); });
    applyRememberedViewChoices();
    if (const std::string problem = applyRememberedViewerChoices(); !problem.empty()) {
        statusBar->setModelFailure(problem, problem);
    }
    if (settings.fullscreen) {
        mainWindow->fullscreen();
    }
}

MainWindow::~MainWindow() {
    showSettingFailuresWith({});
    // What was measured is written while the library is still open.
    libraryWork->stopMeasuring();
    libraryWork->stopPictures();
    endListThumbnails(listThumbnails);
    libraryWork->tellPictureWork();
    libraryWork.reset();
    endSharedBackgroundPool();
    // The handles delete their widgets first, so the window never deletes them a second time.
    databaseCaptionBox.reset();
    showRecentLibrariesIn(nullptr, nullptr);
    menuBar.reset();
    shownModel.reset();
    statusBar.reset();
    tagList.reset();
    fileTagsView.reset();
    fileBrowser->fitsInInput = nullptr;
    fitsInInput.reset();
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

std::string mainWindowHelpText() {
    std::string text;
    for (const HelpTopic& topic : kHelpTopics) {
        text += std::string(topic.title) + "\n" + topic.text + "\n\n";
    }
    return text + "Keys\n" + kKeysHelp + "\n";
}

void helpCallback(Fl_Widget*, void*) {
    showHelpWindow(mainWindowHelpText());
}

void quitCallback(Fl_Widget*, void*) {
    // The event loop ends once no window is shown.
    while (Fl_Window* window = Fl::first_window()) {
        window->hide();
    }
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

void showGivenFiles(const std::vector<std::string>& paths) {
    FileList given;
    std::unordered_set<std::string> listed;
    for (const std::string& path : paths) {
        std::string location = platform::absolutePath(path);
        if (listed.insert(location).second) {
            std::string name = location::fileName(location);
            given.emplace_back(std::move(name), std::move(location));
        }
    }
    if (given.empty()) {
        return;
    }
    fileBrowser->label(kGivenFilesCaption);
    setAllFiles(std::move(given));
    selectFileLine(1, false, FL_Button + 1);
    showFileOfLine(1, fileBrowser->window());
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
        showGivenFiles(modelFiles);
    } else {
        reopenLastLibrary();
    }
    const int result = Fl::run();
    databaseCalls->checkedLibraries = nullptr;
    return result;
}
