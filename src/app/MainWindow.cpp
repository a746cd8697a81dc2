// The main window's widgets and menu, the About dialog and the start-up sequence.
#include "app/MainWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <algorithm>
#include <functional>
#include <iostream>
#include <unordered_set>
#include <utility>

#include "app/CheckedLibrariesFile.h"
#include "app/ConfigFiles.h"
#include "app/DatabaseSelection.h"
#include "app/HelpTexts.h"
#include "app/RecentLibraries.h"
#include "app/SettingsWriter.h"
#include "import/DroppedFiles.h"
#include "import/LibraryRescan.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "lists/FileListCallbacks.h"
#include "lists/FileTagsView.h"
#include "lists/LibraryLists.h"
#include "lists/MissingFiles.h"
#include "lists/ModelStatus.h"
#include "lists/TagChoices.h"
#include "lists/TagEditingWindows.h"
#include "lists/TagListContents.h"
#include "lists/ViewChoices.h"
#include "lists/ViewerChoices.h"
#include "platform/Platform.h"
#include "text/StoredLocation.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/FileListBrowser.h"
#include "widgets/FilterInput.h"
#include "widgets/HelpWindow.h"
#include "widgets/Look.h"
#include "widgets/MenuList.h"
#include "widgets/PaneDivider.h"
#include "widgets/SelectedTagsList.h"
#include "widgets/WidgetHandles.h"
#include "widgets/WindowCallbacks.h"
#include "work/LibraryWork.h"
#include "work/ListThumbnails.h"

// The same path adds the empty submenu and then tells showRecentLibrariesIn which one to fill, so
// both uses have to share this text.
const char* const kRecentDatabasesMenu = "&File/Recent Databases";
// The menu bar is searched by this path each time the undo state changes, so it must stay the text
// the item was added under.
const char* const kUndoMenuItem = "&Edit/Undo";
const char* const kMainWindowSection = "Main Window";
// This and the panes' key are where choices from earlier runs are stored; under another name the
// saved text would no longer be found and the defaults would apply.
const char* const kGeometryKey = "geometry";
const char* const kPanesKey = "panes";

// Adjacent literals are joined at compile time, so MESHKEEP_VERSION has to be defined as a quoted
// string.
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

// The main window: drops from a file manager, the keys that are no menu item's, and its size
// changes and closing, which the MainWindow follows.
class MainFrame : public Fl_Double_Window {
public:
    // The three functions below start empty and are set once every widget exists; until then the
    // frame resizes, draws and hides like a plain window.
    MainFrame(int w, int h, const char* label) : Fl_Double_Window(w, h, label) {}

    // Runs after the new size is in force, and only when width or height changed, not for a mere
    // move.
    std::function<void()> resized;
    // Runs while the window is still shown, so its position and size can still be read.
    std::function<void()> closing;
    // Runs before each drawing; what it calls must cost little when nothing has changed.
    std::function<void()> drawing;

    // A label changed since the last drawing (the library's name) may want another place.
    void draw() override {
        // Placing comes before the base class draws, so the widgets are painted where the new
        // label sizes put them. placeWidgets asks for a redraw only if something moved, so a
        // settled layout does not keep asking for more drawings.
        if (drawing) {
            drawing();
        }
        Fl_Double_Window::draw();
    }

    void resize(int x, int y, int w, int h) override {
        // This has to be worked out before the base call, which overwrites w() and h() with the
        // new values.
        const bool sized = w != this->w() || h != this->h();
        // The base class scales the children in proportion, as the window is its own resizable;
        // the resized function then replaces those places with the computed layout, so it must run
        // second.
        Fl_Double_Window::resize(x, y, w, h);
        if (sized && resized) {
            resized();
        }
    }

    // Quit and the window manager's close both hide the window.
    void hide() override {
        // Hiding a window that is already hidden does not report a closing again.
        if (shown() && closing) {
            closing();
        }
        Fl_Double_Window::hide();
    }

    // Returns 1 for what the window takes itself; every other event goes on to the base class and
    // so to the child widgets.
    int handle(int event) override {
        switch (event) {
            case FL_SHORTCUT:
                // FLTK sends FL_SHORTCUT for a key the focused widget did not take. The input is
                // checked because the window exists before the input is made and after it is
                // released.
                if (Fl::event_key() == 'f' && (Fl::event_state() & FL_CTRL) != 0 &&
                    fileFilterInput != nullptr) {
                    fileFilterInput->take_focus();
                    // The cursor goes to the end and the mark to 0, which selects the whole
                    // filter, so that typing replaces the old text.
                    fileFilterInput->position(fileFilterInput->size(), 0);
                    return 1;
                }
                break;
            case FL_DND_ENTER:
            case FL_DND_DRAG:
                // A drop over an input puts its text there; anywhere else (the render window
                // included) the main window takes it, and so receives the dropped text.
                if (Fl_Double_Window::handle(event) == 0) {
                    // FLTK delivers the release and the text that follows to the widget below the
                    // mouse, so the window names itself when no child accepted the drag.
                    Fl::belowmouse(this);
                }
                return 1;
            // The children still hear of the event, but the answer is 1 whatever they return: FLTK
            // sends the dropped text as FL_PASTE only after an accepted release.
            case FL_DND_RELEASE:
            case FL_DND_LEAVE:
                Fl_Double_Window::handle(event);
                return 1;
            case FL_PASTE:
                // The text is copied by its reported length. An empty drop is taken as well but
                // starts nothing.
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
    // FLTK calls a window's callback for an unused Escape as well as for a close request; the
    // current event tells the two apart.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
        return;
    }
    // hide is virtual, so this passes through MainFrame::hide and the geometry is remembered on
    // the way.
    static_cast<Fl_Window*>(widget)->hide();
}

// A "?" marker that only shows its tooltip; the window owns it.
Fl_Box* addHelpMarker(int x, int y, const char* tooltip) {
    // A new widget joins the group that is open at that moment, so this must be called before the
    // main window's end(); a later marker would have no owner.
    Fl_Box* marker = new Fl_Box(x, y, 10, 10, "?");
    marker->box(FL_NO_BOX);
    marker->labelfont(FL_HELVETICA_BOLD);
    marker->labelsize(9);
    marker->labelcolor(FL_BLUE);
    marker->align(FL_ALIGN_CENTER);
    // FLTK keeps the pointer and makes no copy, so the text has to outlive the marker.
    marker->tooltip(tooltip);
    return marker;
}

// True when the widget moved.
bool place(Fl_Widget* widget, const WidgetPlace& place) {
    // An unchanged widget is left alone, which lets placeWidgets run at every drawing without
    // causing needless redraws.
    if (widget->x() == place.x && widget->y() == place.y && widget->w() == place.w &&
        widget->h() == place.h) {
        return false;
    }
    widget->resize(place.x, place.y, place.w, place.h);
    return true;
}

struct LabelSize {
    int w = 0;
    int h = 0;
};

// Gives 0 × 0 for a widget without a label, which never wins against the other sizes in the maxima
// taken from it.
LabelSize labelSizeOf(const Fl_Widget& widget) {
    LabelSize size;
    if (widget.label() != nullptr) {
        // The width passed in is also the width to wrap at, and 0 means no wrapping, so the result
        // is the label on its own lines.
        widget.measure_label(size.w, size.h);
    }
    return size;
}

// The size of `text` drawn as the label of `widget` would be, but at `fontSize`.
LabelSize textSizeIn(const Fl_Widget& widget, const char* text, int fontSize) {
    // The fields are filled by position: text, two images, font, size, colour, alignment and type.
    // The widget itself is not changed, so a label it is not showing now can be measured too.
    const Fl_Label label{text,           nullptr,
                         nullptr,        widget.labelfont(),
                         fontSize,       widget.labelcolor(),
                         widget.align(), widget.labeltype()};
    LabelSize size;
    label.measure(size.w, size.h);
    return size;
}

// The remembered place and size, brought onto the screen it was on, or the configured size.
WindowGeometry startGeometry(const WindowSettings& settings, bool& remembered) {
    WindowGeometry geometry{0, 0, settings.width, settings.height};
    remembered =
        parseWindowGeometry(rememberedSetting(kMainWindowSection, kGeometryKey, ""), geometry);
    if (remembered) {
        int screenX = 0;
        int screenY = 0;
        int screenW = 0;
        int screenH = 0;
        // The middle of the window picks the screen. With two screens of 1920 side by side, a
        // window at x 1500 that is 1000 wide has its middle at 2000 and belongs to the second,
        // though its left edge is on the first.
        Fl::screen_work_area(screenX, screenY, screenW, screenH, geometry.x + geometry.w / 2,
                             geometry.y + geometry.h / 2);
        geometry = placedOnScreen(geometry, {screenX, screenY, screenW, screenH},
                                  kMinimumWindowWidth, kMinimumWindowHeight);
    }
    // The configured size has not been through placedOnScreen, so the minimum is applied here for
    // both cases: 640 × 480 becomes 800 × 560.
    geometry.w = std::max(geometry.w, kMinimumWindowWidth);
    geometry.h = std::max(geometry.h, kMinimumWindowHeight);
    return geometry;
}

// parsePaneSizes writes to its argument only on success, so absent or malformed text, or a value
// below 1 as in "200,430,0,100", leaves the defaults 200, 430, 270 and 100.
PaneSizes rememberedPanes() {
    PaneSizes panes;
    parsePaneSizes(rememberedSetting(kMainWindowSection, kPanesKey, ""), panes);
    return panes;
}

// The View menu's sort orders, in the order the menu offers them.
struct SortItem {
    const char* path;
    FileOrder order;
};
// The items are added one after another and form one radio group. FLTK clears the neighbouring
// radio items when one is set, so no other kind of item may come between them.
const SortItem kSortItems[] = {
    {"&View/Sort Files By/Library Order", FileOrder::Library},
    {"&View/Sort Files By/Name", FileOrder::Name},
    {"&View/Sort Files By/Folder", FileOrder::Folder},
    {"&View/Sort Files By/Size", FileOrder::Size},
    {"&View/Sort Files By/Triangles", FileOrder::Triangles},
    {"&View/Sort Files By/Volume", FileOrder::Volume},
};

// Marks `order`'s item of View / "Sort Files By", as a click on the file list's header chose it.
void showOrderInMenu(Fl_Menu_Bar& menuBar, FileOrder order) {
    for (const SortItem& item : kSortItems) {
        if (item.order == order) {
            // find_item gives a const pointer, or null when the path is not in the menu. setonly
            // sets the mark and clears the others without running the item's callback, so the
            // files are not sorted a second time.
            if (Fl_Menu_Item* chosen = const_cast<Fl_Menu_Item*>(menuBar.find_item(item.path))) {
                chosen->setonly();
            }
        }
    }
}

// Greys Edit / Undo while there is no tag change to undo.
void showUndoInMenu(Fl_Menu_Bar& menuBar, bool canUndo) {
    if (Fl_Menu_Item* undo = const_cast<Fl_Menu_Item*>(menuBar.find_item(kUndoMenuItem))) {
        if (canUndo) {
            undo->activate();
        } else {
            undo->deactivate();
        }
    }
}

// The order remembered from the last run gets the mark at once; no callback runs for it here.
void addViewMenu(Fl_Menu_Bar& menuBar) {
    const FileOrder remembered = rememberedFileSorting().order;
    for (const SortItem& item : kSortItems) {
        const int chosen = item.order == remembered ? FL_MENU_VALUE : 0;
        // orderData carries the order to the callback shared by all the sort items.
        menuBar.add(item.path, 0, sortFilesCallback, orderData(item.order), FL_MENU_RADIO | chosen);
    }
    menuBar.add("&View/Show Duplicates", 0, showDuplicatesCallback, nullptr, 0);
    menuBar.add("&View/Show Missing Files", 0, showMissingFilesCallback, nullptr, FL_MENU_DIVIDER);
}

}  // namespace

// Call this before any window is made: the default window class applies to windows created
// afterwards.
void applyToolkitSettings() {
    applyLook();
    Fl::option(Fl::OPTION_SHOW_TOOLTIPS, true);
    Fl_Tooltip::delay(0.1f);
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
    // A missing or unreadable picture leaves the window with its default icon and is no error.
    // FLTK copies the image it is given, so the local one may go at the end of this function.
    if (icon.fail() == 0) {
        window.icon(&icon);
    }
}

MainWindow::MainWindow(const WindowSettings& settings) : panes_(rememberedPanes()) {
    // This comes first because the window's callback, a menu item and the status bar's controls
    // are given its address below.
    libraryWork = std::make_unique<LibraryWork>();
    bool remembered = false;
    const WindowGeometry geometry = startGeometry(settings, remembered);
    // The widgets are made where the labels' room is not known yet; placeWidgets then measures
    // the labels and puts every widget in its place.
    const MainLayout start = layOutMainWindow(geometry.w, geometry.h, panes_, {});
    // The handle owns the window; this pointer is kept so that the MainFrame functions can be set
    // at the end.
    auto* frame = new MainFrame(geometry.w, geometry.h, kWindowTitle);
    mainWindow.reset(frame);
    // Without a remembered place the window manager chooses one, since the geometry's 0, 0 is then
    // only a filler.
    if (remembered) {
        mainWindow->position(geometry.x, geometry.y);
    }
    // With itself as resizable the window accepts new sizes; the proportional scaling this gives
    // the children is replaced by placeWidgets.
    mainWindow->resizable(mainWindow.get());
    mainWindow->size_range(kMinimumWindowWidth, kMinimumWindowHeight);
    mainWindow->callback(mainWindowCallback, libraryWork.get());
    mainWindow->xclass(kWindowClass);
    setProgramIcon(*mainWindow);

    menuBar = std::make_unique<Fl_Menu_Bar>(0, 0, geometry.w, 25);
    menuBar->add("&File/Run File Loader", FL_CTRL + 'i', runFileLoaderCallback, nullptr, 0);
    menuBar->add("&File/Select Database", FL_CTRL + 'o', selectDatabaseCallback, nullptr, 0);
    menuBar->add(kRecentDatabasesMenu, 0, nullptr, nullptr, FL_SUBMENU);
    showRecentLibrariesIn(menuBar.get(), kRecentDatabasesMenu);
    menuBar->add("&File/Rescan Library", FL_CTRL + 'r', rescanLibraryCallback, nullptr, 0);
    menuBar->add("&File/Remove Missing Files", 0, removeMissingFilesCallback, nullptr, 0);
    menuBar->add("&File/Quit", FL_CTRL + 'q', quitCallback, nullptr, 0);
    // Starts greyed; the function set on the next line activates it once there is a change to
    // undo.
    menuBar->add(kUndoMenuItem, FL_CTRL + 'z', undoTagChangeCallback, nullptr, FL_MENU_INACTIVE);
    // The function holds this object, so the destructor takes it back before the menu bar is
    // deleted.
    setUndoAvailabilityShownBy([this](bool canUndo) { showUndoInMenu(*menuBar, canUndo); });
    addViewMenu(*menuBar);
    // The same choices set the toggles here and build the TagList further down, so menu and list
    // start out in agreement.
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

    objectViewer = std::make_unique<FLTKObjectViewer>(start.viewer.x, start.viewer.y,
                                                      start.viewer.w, start.viewer.h);
    statusBar = std::make_unique<StatusBar>(start.statusBar.x, start.statusBar.y, start.statusBar.w,
                                            start.statusBar.h);
    libraryWork->tellTo(statusBar.get());
    // Refers to both the viewer and the status bar, so it is made after them and must go before
    // either.
    shownModel = std::make_unique<ShownModel>(*objectViewer, statusBar.get());
    statusBar->workField()->callback(measuringFieldCallback, libraryWork.get());
    statusBar->workField()->tooltip("Click to pause or go on measuring the models");
    statusBar->pauseButton()->callback(pauseLibraryPicturesCallback, libraryWork.get());
    statusBar->stopButton()->callback(stopLibraryPicturesCallback, libraryWork.get());
    // A choice the window could not remember is said where the user made it, not only on the
    // console.
    showSettingFailuresWith(
        [this](const std::string& line) { statusBar->setModelFailure(line, line); });

    // The window owns the markers; helpMarkers only points to them so that placeWidgets can move
    // them.
    helpMarkers.viewer = addHelpMarker(start.viewerMarker.x, start.viewerMarker.y, kViewerHelp);
    helpMarkers.database =
        addHelpMarker(start.databaseMarker.x, start.databaseMarker.y, kDatabaseHelp);

    // These numbers are provisional, like those of the name box: the first placeWidgets call
    // replaces them.
    databaseCaptionBox = std::make_unique<Fl_Box>(20, 30, 160, 30, "Database Currently Loaded: ");
    databaseCaptionBox->box(FL_NO_BOX);
    databaseCaptionBox->labelsize(12);
    databaseCaptionBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

    databaseNameBox = std::make_unique<Fl_Box>(180, 30, 100, 30, kNoLibraryName);
    databaseNameBox->box(FL_UP_BOX);
    databaseNameBox->labelsize(12);
    // A long library name is cut at the box's edge rather than drawn over what lies beyond it.
    databaseNameBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);

    helpMarkers.files = addHelpMarker(start.filesMarker.x, start.filesMarker.y, kFileListHelp);

    fileBrowser = std::make_unique<FileListBrowser>(start.files.x, start.files.y, start.files.w,
                                                    start.files.h, kLibraryFilesCaption);
    styleList(*fileBrowser);
    fileBrowser->callback(fileBrowserCallback);
    fileBrowser->lineChosen = [](int line, int button) { selectFileLine(line, false, button); };
    fileBrowser->lineToShow = showFileOfLine;
    fileBrowser->measuredColumns = [](const FileEntry& file) { return measuredColumnsOf(file); };
    fileBrowser->fileMissing = isMissingFile;
    // A click on the list's header bypasses the menu, so the menu's mark is set here before the
    // order is applied.
    fileBrowser->sortingChosen = [this](FileSorting chosen) {
        showOrderInMenu(*menuBar, chosen.order);
        chooseFileOrder(chosen);
    };
    fileBrowser->columnsResized = rememberColumnWidths;

    helpMarkers.fileFilter =
        addHelpMarker(start.fileFilterMarker.x, start.fileFilterMarker.y, kFileFilterHelp);

    fileFilterInput =
        std::make_unique<FilterInput>(start.fileFilter.x, start.fileFilter.y, start.fileFilter.w,
                                      start.fileFilter.h, "File Filter:");
    fileFilterInput->align(FL_ALIGN_TOP);
    fileFilterInput->when(FL_WHEN_CHANGED);
    fileFilterInput->callback(fileFilterCallback);

    helpMarkers.fitsIn = addHelpMarker(start.fitsInMarker.x, start.fitsInMarker.y, kFitsInHelp);
    fitsInInput = std::make_unique<CommandKeysInput>(start.fitsIn.x, start.fitsIn.y, start.fitsIn.w,
                                                     start.fitsIn.h, kFitsInLabel);
    fitsInInput->align(FL_ALIGN_TOP);
    fitsInInput->when(FL_WHEN_CHANGED);
    fitsInInput->callback(fitsInCallback);
    fitsInInput->tooltip(kFitsInHelp);
    // The list does not own the input; the destructor clears this pointer before the input is
    // deleted.
    fileBrowser->fitsInInput = fitsInInput.get();

    helpMarkers.tags = addHelpMarker(start.tagsMarker.x, start.tagsMarker.y, kTagListHelp);

    auto tags =
        std::make_unique<MenuList>(start.tags.x, start.tags.y, start.tags.w, start.tags.h, "Tags");
    // This is set through the local handle before it is moved into tagBrowser on the next line;
    // afterwards the local handle is null.
    tags->menuAsked = showTagListMenu;
    tagBrowser = std::move(tags);
    styleList(*tagBrowser);
    // Works on the browser by reference, so the browser must be made first and deleted last.
    tagList = std::make_unique<TagList>(*tagBrowser, tagChoices);

    tagFilterInput = std::make_unique<FilterInput>(
        start.tagFilter.x, start.tagFilter.y, start.tagFilter.w, start.tagFilter.h, "Tag Filter:");
    tagFilterInput->align(FL_ALIGN_TOP);
    tagFilterInput->when(FL_WHEN_CHANGED);
    tagFilterInput->callback(tagFilterCallback);

    selectedTagsBrowser = std::make_unique<SelectedTagsList>(
        start.selectedTags.x, start.selectedTags.y, start.selectedTags.w, start.selectedTags.h,
        "Selected Tags");
    selectedTagsBrowser->menuAsked = showSelectedTagsMenu;
    loadTagMatch();

    fileTagsDisplay = std::make_unique<Fl_Text_Display>(
        start.fileTags.x, start.fileTags.y, start.fileTags.w, start.fileTags.h, "Tags for File");
    // Below the display from the start, where it stays once a file's tags are shown.
    fileTagsDisplay->align(FL_ALIGN_BOTTOM);
    fileTagsView = std::make_unique<FileTagsView>(*fileTagsDisplay);

    // The window owns each bar through its group, so this too has to run before end().
    const auto addBar = [this](const WidgetPlace& at, PaneDivider::Direction direction) {
        auto* bar = new PaneDivider(at.x, at.y, at.w, at.h, direction);
        // The drag starts from the panes as they are on screen, which may be narrower or wider
        // than those stored in panes_ when the window cannot hold the stored ones.
        bar->pressed = [this] {
            panesAtPress_ =
                layOutMainWindow(mainWindow->w(), mainWindow->h(), panes_, measuredLabels()).panes;
        };
        // The distance counts from the press, not from the last movement, because dragBar adds it
        // to the panes taken at the press.
        bar->dragged = [this, bar](int distance) { dragBar(*bar, distance); };
        return bar;
    };
    tagsBar = addBar(start.tagsBar, PaneDivider::Direction::Across);
    viewerBar = addBar(start.viewerBar, PaneDivider::Direction::Across);
    fileTagsBar = addBar(start.fileTagsBar, PaneDivider::Direction::Down);

    // Closes the group, so widgets made from here on do not become children of the main window.
    mainWindow->end();
    // Set only now because placeWidgets measures and moves all the widgets, and each must exist by
    // then.
    frame->resized = [this] { placeWidgets(); };
    frame->closing = [this] { rememberGeometry(); };
    frame->drawing = [this] { placeWidgets(); };
    // The first placement with real label sizes; the layout used for making the widgets had them
    // all at 0.
    placeWidgets();
    showEmptyListText();
    listThumbnails = startListThumbnails([this] { libraryWork->tellPictureWork(); });
    applyRememberedViewChoices();
    if (const std::string problem = applyRememberedViewerChoices(); !problem.empty()) {
        statusBar->setModelFailure(problem, problem);
    }
    // Done after the normal size is set, so leaving full screen has a size to go back to.
    if (settings.fullscreen) {
        mainWindow->fullscreen();
    }
}

// Measures from the widgets themselves, so every one named here must exist. The line height is the
// largest over both columns, while the widths are kept apart for each column.
LabelSizes MainWindow::measuredLabels() const {
    LabelSizes sizes;
    // Raises the shared line height and the width it is handed; neither ever shrinks during one
    // measurement.
    const auto measure = [&sizes](const Fl_Widget& widget, int& widest) {
        const LabelSize size = labelSizeOf(widget);
        sizes.lineHeight = std::max(sizes.lineHeight, size.h);
        widest = std::max(widest, size.w);
    };
    const Fl_Widget* const leftColumn[] = {tagBrowser.get(), selectedTagsBrowser.get(),
                                           tagFilterInput.get(), fileFilterInput.get(),
                                           fitsInInput.get()};
    for (const Fl_Widget* widget : leftColumn) {
        measure(*widget, sizes.leftColumnWidth);
    }
    // The fits-in input's label in both of its states.
    for (const LabelSize& text : {textSizeIn(*fitsInInput, kFitsInLabel, FL_NORMAL_SIZE),
                                  textSizeIn(*fitsInInput, kFitsInRefusal, kFitsInRefusalSize)}) {
        // Both texts count whichever is showing, so the left column does not change width when the
        // label switches between them.
        sizes.lineHeight = std::max(sizes.lineHeight, text.h);
        sizes.leftColumnWidth = std::max(sizes.leftColumnWidth, text.w);
    }
    const Fl_Widget* const middleColumn[] = {fileBrowser.get(), fileTagsDisplay.get()};
    for (const Fl_Widget* widget : middleColumn) {
        measure(*widget, sizes.middleColumnWidth);
    }
    sizes.captionWidth = labelSizeOf(*databaseCaptionBox).w;
    // The name with the room the up box's edges take.
    sizes.databaseNameWidth = labelSizeOf(*databaseNameBox).w + 8;
    return sizes;
}

// Works from panes_ without changing it. A window made small squeezes the panes on screen, and
// they return to the chosen sizes when it grows again.
void MainWindow::placeWidgets() {
    const MainLayout layout =
        layOutMainWindow(mainWindow->w(), mainWindow->h(), panes_, measuredLabels());
    // The pairs refer to members of the local layout, which has to live as long as this table. A
    // widget missing from it would keep the proportional place the window's own resize gave it.
    const std::pair<Fl_Widget*, const WidgetPlace&> places[] = {
        {menuBar.get(), layout.menuBar},
        {helpMarkers.database, layout.databaseMarker},
        {databaseCaptionBox.get(), layout.databaseCaption},
        {databaseNameBox.get(), layout.databaseName},
        {helpMarkers.tags, layout.tagsMarker},
        {tagBrowser.get(), layout.tags},
        {selectedTagsBrowser.get(), layout.selectedTags},
        {tagFilterInput.get(), layout.tagFilter},
        {helpMarkers.fileFilter, layout.fileFilterMarker},
        {fileFilterInput.get(), layout.fileFilter},
        {helpMarkers.fitsIn, layout.fitsInMarker},
        {fitsInInput.get(), layout.fitsIn},
        {helpMarkers.files, layout.filesMarker},
        {fileBrowser.get(), layout.files},
        {fileTagsDisplay.get(), layout.fileTags},
        {helpMarkers.viewer, layout.viewerMarker},
        {objectViewer.get(), layout.viewer},
        {statusBar.get(), layout.statusBar},
        {tagsBar, layout.tagsBar},
        {viewerBar, layout.viewerBar},
        {fileTagsBar, layout.fileTagsBar},
    };
    bool moved = false;
    for (const auto& [widget, at] : places) {
        // place stands on the left of the || so that it runs for every widget; the other way
        // round, the first move would skip all the rest.
        moved = place(widget, at) || moved;
    }
    // The labels outside the widgets are the window's to draw.
    if (moved) {
        mainWindow->redraw();
    }
}

// Always starts from the panes at the press, so repeated calls during one drag do not add up.
void MainWindow::dragBar(const PaneDivider& bar, int distance) {
    PaneSizes panes = panesAtPress_;
    if (&bar == tagsBar) {
        // The left column takes from the file list or gives to it; the render window stays.
        panes.tagsWidth += distance;
        // With the shipped panes at 1010 wide, a drag of 50 asks for 250, 380 and 270. The room
        // for the last two is then 650, which their ratio divides into exactly 380 and 270,
        // provided the labels need no more.
        panes.filesWidth = std::max(1, panes.filesWidth - distance);
    } else if (&bar == viewerBar) {
        // What one side gains the other loses, so the ratio maps straight to pixels: 430 and 270
        // moved by 50 become 480 and 220. The floor of 1 keeps both usable as parts of a ratio;
        // the layout applies the real minimums.
        panes.filesWidth = std::max(1, panes.filesWidth + distance);
        panes.viewerWidth = std::max(1, panes.viewerWidth - distance);
    } else {
        // The bar lies above this pane, so dragging down makes it lower: 100 with a distance of 30
        // becomes 70.
        panes.fileTagsHeight = std::max(1, panes.fileTagsHeight - distance);
    }
    // What the window can hold is what the user now has, and keeps at other sizes.
    panes_ = layOutMainWindow(mainWindow->w(), mainWindow->h(), panes, measuredLabels()).panes;
    placeWidgets();
}

// Called just before the window is hidden, while its position and size are still valid.
void MainWindow::rememberGeometry() const {
    const auto remember = [](const char* key, const std::string& value) {
        // An unchanged value is not written again. A key that was never saved reads as empty text,
        // differs from the value and so is written.
        if (rememberedSetting(kMainWindowSection, key, "") != value) {
            rememberSetting(kMainWindowSection, key, value);
        }
    };
    remember(kPanesKey, paneSizesText(panes_));
    // Full screen is the configuration's to choose; the size to come back to is the window's own.
    if (!mainWindow->fullscreen_active()) {
        // In full screen these would be the screen's measures, and the next start would take them
        // for the chosen window size.
        remember(kGeometryKey, windowGeometryText({mainWindow->x(), mainWindow->y(),
                                                   mainWindow->w(), mainWindow->h()}));
    }
}

// Takes things down in the reverse of their dependence: first the functions that hold this object,
// then the background work, then the objects that refer to widgets, and last the widgets and the
// window.
MainWindow::~MainWindow() {
    showSettingFailuresWith({});
    setUndoAvailabilityShownBy({});
    // What was measured is written while the library is still open.
    libraryWork->stopMeasuring();
    libraryWork->stopPictures();
    endListThumbnails(listThumbnails);
    libraryWork->tellPictureWork();
    // The work reports to the status bar, so it ends before the bar is deleted.
    libraryWork.reset();
    endSharedBackgroundPool();
    // The handles delete their widgets first, so the window never deletes them a second time.
    databaseCaptionBox.reset();
    // The recent libraries are detached from the menu bar before it is deleted.
    showRecentLibrariesIn(nullptr, nullptr);
    menuBar.reset();
    // Goes before the status bar and the viewer, both of which it was given.
    shownModel.reset();
    statusBar.reset();
    // This and the tags view refer to browsers that releaseWidgetHandles is to delete, so they go
    // first.
    tagList.reset();
    fileTagsView.reset();
    fileBrowser->fitsInInput = nullptr;
    fitsInInput.reset();
    releaseWidgetHandles();
    // Deletes what is left in the group, such as the help markers and the bars, which have no
    // handle of their own.
    mainWindow.reset();
}

void MainWindow::show() {
    mainWindow->show();
}

void aboutCallback(Fl_Widget*, void*) {
    // A closed dialog is only hidden; the next one replaces it, so at most one is kept.
    static std::unique_ptr<Fl_Window> aboutDialog;
    // The new dialog is built before the assignment deletes the old one. The text and button made
    // below become its children and are deleted with it.
    aboutDialog = std::make_unique<Fl_Window>(400, 200, "About");
    Fl_Window* dialog = aboutDialog.get();
    Fl_Box* text = new Fl_Box(10, 10, 380, 180, kAboutText);
    text->box(FL_NO_BOX);
    text->labelsize(14);
    text->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    Fl_Button* close = new Fl_Button(150, 160, 100, 30, "Close");
    close->callback(hideWindowCallback, dialog);
    dialog->end();
    // Must be set before the dialog is shown to have an effect.
    dialog->set_modal();
    showCentred(*dialog);
}

void helpCallback(Fl_Widget*, void*) {
    showHelpWindow(mainWindowHelpSections());
}

void quitCallback(Fl_Widget*, void*) {
    // The event loop ends once no window is shown.
    while (Fl_Window* window = Fl::first_window()) {
        // A hidden window leaves FLTK's list of shown ones, so the loop moves on to the next and
        // stops at null. The main window remembers its geometry on this path as well.
        window->hide();
    }
}

// Both functions hold the configuration by reference, so it has to outlive every use of the store.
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
        // Saving comes first: if it fails, the configuration in memory keeps its old value and the
        // caller is told.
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
        // Making the path absolute first lets a relative and a full spelling of one file count as
        // the same when they resolve to the same text; the first one keeps its position.
        std::string location = platform::absolutePath(path);
        if (listed.insert(location).second) {
            // The name is taken in a statement of its own, before the location is moved away on
            // the next line.
            std::string name = location::fileName(location);
            given.emplace_back(std::move(name), std::move(location));
        }
    }
    // With no paths the list and its caption stay as they were.
    if (given.empty()) {
        return;
    }
    fileBrowser->label(kGivenFilesCaption);
    setAllFiles(std::move(given));
    // Lines count from 1, and FL_Button + 1 stands for the left mouse button, so this acts as a
    // click on the first file. The list has to be filled before it.
    selectFileLine(1, false, FL_Button + 1);
    showFileOfLine(1, fileBrowser->window());
}

int runMeshkeep(const std::vector<std::string>& modelFiles) {
    applyToolkitSettings();
    IniReader config;
    if (!loadStartupConfiguration(standardConfigPlaces(), config)) {
        // Without a configuration the program ends here, before any window is made.
        return 1;
    }
    // Must come before the MainWindow is made, as its constructor already reads the remembered
    // panes, geometry and menu choices.
    installSettingsStore(userSettingsStore(config));
    CheckedLibrariesFile checkedLibraries(CheckedLibrariesFile::userFile());
    // A pointer to a local object, taken back after the event loop so that it does not outlast
    // this function.
    databaseCalls->checkedLibraries = &checkedLibraries;
    const WindowSettings settings = fitToScreen(readWindowSettings(config), Fl::w(), Fl::h());
    MainWindow window(settings);
    window.show();
    // Files named on the command line are shown instead of the last library, not in addition to
    // it.
    if (!modelFiles.empty()) {
        showGivenFiles(modelFiles);
    } else {
        reopenLastLibrary();
    }
    // Returns once no window is shown. The window object is destroyed at the end of this function,
    // before the configuration declared above it, which its settings calls rely on.
    const int result = Fl::run();
    databaseCalls->checkedLibraries = nullptr;
    return result;
}
