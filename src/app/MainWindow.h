// The main window, the toolkit settings and the program's start-up.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>

#include <memory>
#include <string>
#include <vector>

#include "app/IniReader.h"
#include "app/MainLayout.h"
#include "app/WindowSettings.h"
#include "widgets/RememberedSettings.h"
#include "widgets/StatusBar.h"

class Fl_Widget;
class Fl_Window;
class FileTagsView;
class LibraryWork;
class ListThumbnails;
class PaneDivider;
class ShownModel;
class TagList;

// The X window class of the program's windows, as the desktop entry's StartupWMClass names it.
constexpr const char* kWindowClass = "Meshkeep";

// Tooltip and window-class settings made before any widget exists.
void applyToolkitSettings();

// Gives a window the program's icon when the icon file is found beside the executable or in
// the installed tree.
void setProgramIcon(Fl_Window& window);

// Where the main window keeps its remembered size, place and panes in the settings.
extern const char* const kMainWindowSection;
extern const char* const kGeometryKey;
extern const char* const kPanesKey;

// The main window with its menu, lists, inputs, labels, help markers and render window, and the
// bars between its panes. Building it fills the browser's widget handles; destroying it empties
// them again. It opens with the size, place and panes it had when it was last closed, where the
// settings remember them, and keeps its widgets in their places (layOutMainWindow) whenever its
// size changes or a bar is dragged. The code below the window reaches the state it owns through
// the widgets: the status bar as a child of the window (statusBarOf), the rest as the user data
// of the window or of the widget it is of.
class MainWindow {
public:
    explicit MainWindow(const WindowSettings& settings);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void show();

    // The panes as the user chose them by dragging the bars.
    const PaneSizes& panes() const { return panes_; }
    // Places every widget for the window's present size, the panes and the labels as drawn.
    void placeWidgets();
    // Keeps the window's size, place and panes in the settings (done as the window closes).
    void rememberGeometry() const;

    std::unique_ptr<Fl_Double_Window> mainWindow;
    std::unique_ptr<Fl_Menu_Bar> menuBar;
    std::unique_ptr<Fl_Box> databaseCaptionBox;
    // "Fits in (mm):", which the file list is given.
    std::unique_ptr<Fl_Input> fitsInInput;
    // Below the render window: the model shown, the lists' counts and the background work.
    std::unique_ptr<StatusBar> statusBar;
    // The status bar's account of the model shown; the user data of objectViewer.
    std::unique_ptr<ShownModel> shownModel;
    // What the tag list shows and by which choices; the user data of tagBrowser.
    std::unique_ptr<TagList> tagList;
    // What "Tags for File" shows; the user data of fileTagsDisplay.
    std::unique_ptr<FileTagsView> fileTagsView;
    // The measuring and the pictures of the open library; the main window's user data.
    std::unique_ptr<LibraryWork> libraryWork;
    // The pictures of the file list, from the window's building to its end.
    std::unique_ptr<ListThumbnails> listThumbnails;

    // Children of the window, which deletes them: the bars between the panes and the "?" markers.
    PaneDivider* tagsBar = nullptr;
    PaneDivider* viewerBar = nullptr;
    PaneDivider* fileTagsBar = nullptr;
    struct HelpMarkers {
        Fl_Box* database = nullptr;
        Fl_Box* tags = nullptr;
        Fl_Box* fileFilter = nullptr;
        Fl_Box* fitsIn = nullptr;
        Fl_Box* files = nullptr;
        Fl_Box* viewer = nullptr;
    } helpMarkers;

private:
    LabelSizes measuredLabels() const;
    // A bar's drag: from the panes as they were laid out when the button went down.
    void dragBar(const PaneDivider& bar, int distance);

    PaneSizes panes_;
    PaneSizes panesAtPress_;
};

// "About/About": builds and shows a new modal About dialog.
void aboutCallback(Fl_Widget* widget, void* userData);

// "About/Help" (F1): the Help window, with a section on every part of the main window.
void helpCallback(Fl_Widget* widget, void* userData);

// "File/Quit" (Ctrl+Q): closes every window, which ends the program.
void quitCallback(Fl_Widget* widget, void* userData);

// The submenu of File that lists the libraries opened last.
extern const char* const kRecentDatabasesMenu;

// The multi-line text the About dialog shows.
extern const char* const kAboutText;

// The store of remembered choices for this run: reads `config` (as loaded at start) and saves
// into the per-user config.ini, after which the saved value is what `config` answers.
SettingsStore userSettingsStore(IniReader& config);

// Lists the files given on the command line under kGivenFilesCaption, each once by its
// absolute path, with no library open, and shows the first; nothing for no files.
void showGivenFiles(const std::vector<std::string>& paths);

// The whole program: configuration, main window (listing `modelFiles` without a library and
// showing the first, if any are given; otherwise reopening the last library), event loop. Returns
// the exit status.
int runMeshkeep(const std::vector<std::string>& modelFiles = {});
