/*
 * Builds the real main window from small config texts and checks its widgets, menu, help markers,
 * drawing and About dialog. Each test turns a text into settings with settingsFrom and constructs
 * a MainWindow from them. It then reads the widgets through the window's members and through
 * shared handles such as fileBrowser. Those handles follow the window that exists and are empty
 * once it is destroyed, so the tests keep one window at a time. Tests of pixels, fullscreen or the
 * dialog show the window first and let events run before they look.
 */
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Tooltip.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <typeinfo>

#include "app/DatabaseSelection.h"
#include "app/IniReader.h"
#include "app/MainWindow.h"
#include "import/LibraryRescan.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "lists/FileListCallbacks.h"
#include "lists/MissingFiles.h"
#include "support/GuiSupport.h"
#include "support/TestSupport.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/FileListBrowser.h"
#include "widgets/FilterInput.h"
#include "widgets/Look.h"
#include "widgets/MenuList.h"
#include "widgets/SelectedTagsList.h"
#include "widgets/WidgetHandles.h"

namespace {

using testing_support::CapturedStream;
using testing_support::TemporaryFolder;

// Goes through a real file, so the reader and the conversion to settings are tested along with the
// window. The check is an EXPECT because gtest's ASSERT macros return without a value and can't be
// used in a function that returns one. An empty text gives the defaults.
WindowSettings settingsFrom(const std::string& configText) {
    TemporaryFolder folder;
    IniReader config;
    EXPECT_TRUE(config.parse(folder.write("config.ini", configText).string()));
    return readWindowSettings(config);
}

struct Geometry {
    int x, y, w, h;
};

void expectGeometry(const Fl_Widget& widget, Geometry expected) {
    EXPECT_EQ(widget.x(), expected.x) << widget.label();
    EXPECT_EQ(widget.y(), expected.y) << widget.label();
    EXPECT_EQ(widget.w(), expected.w) << widget.label();
    EXPECT_EQ(widget.h(), expected.h) << widget.label();
}

// FLTK widgets may have no label, and building a std::string from a null pointer is undefined, so
// null becomes an empty text.
std::string labelOf(const Fl_Widget& widget) {
    return widget.label() != nullptr ? widget.label() : "";
}

// The window's child at a place, which must be of class T.
template <typename T>
T* childAt(Fl_Group& window, int x, int y) {
    // The search ends at the first child with this corner. Null therefore means either that no
    // child is there or that the one found is of another class, and callers have to check for it.
    for (int i = 0; i < window.children(); ++i) {
        Fl_Widget* child = window.child(i);
        if (child->x() == x && child->y() == y) {
            return dynamic_cast<T*>(child);
        }
    }
    return nullptr;
}

struct WidgetRow {
    const Fl_Widget* widget;
    // A reference is enough: type_info objects live until the program ends.
    const std::type_info& type;
    Geometry geometry;
    const char* label;
};

// Every widget of the table, of its class, a child of the window, with its label. The left
// column has its fixed places at the shipped height and below it (the tag list growing beyond it);
// the file list begins at its place, as wide as it can be at least and "Tags for File" under it;
// the render window fills the rest of the width beside it, the status bar under it.
void expectLayout(const MainWindow& window) {
    const int width = window.mainWindow->w();
    const int height = window.mainWindow->h();
    // At 730 or less the tag list is 200 high. A window 1000 high gives 200 + 270 = 470, and the
    // widgets below it in the left column move down by the same 270.
    const int tagsHeight = 200 + std::max(0, height - 730);
    const int filesRight = fileBrowser->x() + fileBrowser->w();
    // Sizes that depend on the font are taken from the widget itself, so for them the comparison
    // in the loop can't fail. The checks after the loop set bounds for them instead. A size added
    // here in the same way needs such a bound too.
    const WidgetRow rows[] = {
        {objectViewer.get(),
         typeid(FLTKObjectViewer),
         {filesRight + 30, 30, width - 10 - (filesRight + 30), objectViewer->h()},
         "3dObject Viewer"},
        {window.databaseCaptionBox.get(),
         typeid(Fl_Box),
         {20, 30, window.databaseCaptionBox->w(), 30},
         "Database Currently Loaded: "},
        {databaseNameBox.get(),
         typeid(Fl_Box),
         {20 + window.databaseCaptionBox->w(), 30, databaseNameBox->w(), 30},
         "None"},
        {fileBrowser.get(),
         typeid(FileListBrowser),
         {270, 70, fileBrowser->w(), fileBrowser->h()},
         "Files"},
        {fileFilterInput.get(),
         typeid(FilterInput),
         {20, 500 + tagsHeight - 200, 200, 20},
         "File Filter:"},
        {tagBrowser.get(), typeid(MenuList), {20, 70, 200, tagsHeight}, "Tags"},
        {tagFilterInput.get(),
         typeid(FilterInput),
         {20, 450 + tagsHeight - 200, 200, 20},
         "Tag Filter:"},
        {selectedTagsBrowser.get(),
         typeid(SelectedTagsList),
         {20, 300 + tagsHeight - 200, 200, 100},
         "Selected Tags"},
        {fileTagsDisplay.get(),
         typeid(Fl_Text_Display),
         {270, fileTagsDisplay->y(), fileBrowser->w(), fileTagsDisplay->h()},
         "Tags for File"},
    };
    for (const WidgetRow& row : rows) {
        ASSERT_NE(row.widget, nullptr) << row.label;
        // typeid compares the exact class, where dynamic_cast would accept a derived one. A plain
        // Fl_Browser in place of the MenuList fails here, and so would a class derived from
        // MenuList.
        EXPECT_EQ(typeid(*row.widget), row.type) << row.label;
        EXPECT_EQ(row.widget->parent(), window.mainWindow.get()) << row.label;
        EXPECT_EQ(labelOf(*row.widget), row.label);
        expectGeometry(*row.widget, row.geometry);
    }
    EXPECT_GE(window.databaseCaptionBox->w(), 160);
    EXPECT_GE(databaseNameBox->w(), 100);
    // At a width of 1010 the list and the render window share 1010 - 270 - 30 - 10 = 700 pixels,
    // at 800 just 490, so the narrower window is held to a smaller least width.
    EXPECT_GE(fileBrowser->w(), width >= 1010 ? 360 : 200);
    EXPECT_GT(fileTagsDisplay->y(), fileBrowser->y() + fileBrowser->h());
    EXPECT_LE(fileTagsDisplay->y() + fileTagsDisplay->h(), height);
    EXPECT_EQ(window.statusBar->x(), objectViewer->x());
    EXPECT_EQ(window.statusBar->w(), objectViewer->w());
    EXPECT_GT(window.statusBar->y(), objectViewer->y() + objectViewer->h());
    EXPECT_LE(window.statusBar->y() + window.statusBar->h(), height);
}

TEST(MainWindow, EmptyConfigGivesTheDefaultWindowWithEveryWidgetInPlace) {
    // With no settings the window is 800x600, lower than the shipped 730. The left column still
    // fits without shrinking, as its last filter ends at 565.
    MainWindow window(settingsFrom(""));
    EXPECT_EQ(window.mainWindow->w(), 800);
    EXPECT_EQ(window.mainWindow->h(), 600);
    EXPECT_STREQ(window.mainWindow->label(), "Meshkeep");
    EXPECT_EQ(window.mainWindow->resizable(), window.mainWindow.get());
    EXPECT_EQ(typeid(*window.menuBar), typeid(Fl_Menu_Bar));
    expectGeometry(*window.menuBar, {0, 0, 800, 25});
    expectLayout(window);
}

// The shipped size: the left column at its places, the file list wide enough for its columns.
TEST(MainWindow, ShippedSizeKeepsTheLeftColumnAndGivesTheFileListItsWidth) {
    MainWindow window(settingsFrom("[Window]\nwidth=1010\nheight=730\n"));
    expectLayout(window);
    expectGeometry(*tagBrowser, {20, 70, 200, 200});
    expectGeometry(*selectedTagsBrowser, {20, 300, 200, 100});
    expectGeometry(*tagFilterInput, {20, 450, 200, 20});
    expectGeometry(*fileFilterInput, {20, 500, 200, 20});
    expectGeometry(*window.fitsInInput, {20, 545, 200, 20});
    EXPECT_EQ(fileBrowser->x(), 270);
    EXPECT_GE(fileBrowser->w(), 360);
    EXPECT_EQ(objectViewer->x() + objectViewer->w(), 1000);
    EXPECT_GE(objectViewer->w(), 260);
}

TEST(MainWindow, WidthWidensTheMenuBarTheFileListAndTheRenderWindow) {
    int filesWidth = 0;
    int viewerWidth = 0;
    {
        // The block destroys the first window before the second is built, because both use the
        // same handles. The widths are copied out, since fileBrowser and objectViewer refer to the
        // second window's widgets afterwards.
        MainWindow narrow(settingsFrom(""));
        filesWidth = fileBrowser->w();
        viewerWidth = objectViewer->w();
    }
    MainWindow window(settingsFrom("[Window]\nwidth=1200\n"));
    EXPECT_EQ(window.mainWindow->w(), 1200);
    EXPECT_EQ(window.mainWindow->h(), 600);
    expectGeometry(*window.menuBar, {0, 0, 1200, 25});
    expectLayout(window);
    EXPECT_GT(fileBrowser->w(), filesWidth);
    EXPECT_GT(objectViewer->w(), viewerWidth);
    // The 1200 - 800 = 400 pixels gained go to these two widgets together, so the left column and
    // the gaps keep their widths.
    EXPECT_EQ(fileBrowser->w() + objectViewer->w(), filesWidth + viewerWidth + 400);
}

TEST(MainWindow, MalformedSizesFallBackToTheDefaults) {
    // The capture must stand before the settings are read, or their messages would miss it. One
    // line is expected for each bad value: "abc" is no number and -40 is negative.
    CapturedStream errors(std::cerr);
    MainWindow window(settingsFrom("[Window]\nwidth=abc\nheight=-40\n"));
    EXPECT_EQ(window.mainWindow->w(), 800);
    EXPECT_EQ(window.mainWindow->h(), 600);
    EXPECT_EQ(errors.lines().size(), 2u);
    expectLayout(window);
}

TEST(MainWindow, SizesBeyondTheScreenAreReducedToTheScreen) {
    CapturedStream errors(std::cerr);
    // 2147483647 is the largest 32-bit int, so adding anything to it before the reduction would
    // overflow. Each reduced side is reported with its own line.
    const WindowSettings settings =
        fitToScreen(settingsFrom("[Window]\nwidth=100000\nheight=2147483647\n"), Fl::w(), Fl::h());
    MainWindow window(settings);
    window.show();
    // Lets pending events run, so that the size read next is the one the window has after being
    // shown.
    Fl::check();
    EXPECT_EQ(window.mainWindow->w(), Fl::w());
    EXPECT_EQ(window.mainWindow->h(), Fl::h());
    EXPECT_EQ(errors.lines().size(), 2u);
    expectLayout(window);
}

TEST(MainWindow, WidgetSettingsAreApplied) {
    MainWindow window(settingsFrom(""));
    for (const Fl_Box* box : {window.databaseCaptionBox.get(), databaseNameBox.get()}) {
        EXPECT_EQ(box->labelsize(), 12);
        // The clip flag is masked out because the name box carries it in addition to the alignment
        // both boxes share.
        EXPECT_EQ(box->align() & ~FL_ALIGN_CLIP, FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    }
    // A long library name is cut at its box.
    EXPECT_NE(databaseNameBox->align() & FL_ALIGN_CLIP, 0);
    EXPECT_EQ(window.databaseCaptionBox->box(), FL_NO_BOX);
    EXPECT_EQ(databaseNameBox->box(), FL_UP_BOX);
    // The file list draws the frame it was given around its header and lines.
    EXPECT_EQ(fileBrowser->frame(), FL_DOWN_BOX);
    EXPECT_EQ(tagBrowser->box(), FL_DOWN_BOX);
    // The handles point to two different classes. The casts give the braced list the single
    // element type that the loop needs.
    for (const Fl_Browser* browser : {static_cast<Fl_Browser*>(fileBrowser.get()),
                                      static_cast<Fl_Browser*>(tagBrowser.get())}) {
        EXPECT_EQ(browser->color(), FL_WHITE);
        EXPECT_EQ(browser->selection_color(), listSelectionColour());
    }
    EXPECT_EQ(fileBrowser->callback(), &fileBrowserCallback);
    for (Fl_Input* input : {fileFilterInput.get(), tagFilterInput.get()}) {
        EXPECT_EQ(input->align(), FL_ALIGN_TOP);
        // With FL_WHEN_CHANGED the callback runs at each change of the text, so a filter takes
        // effect while the user types, without Enter.
        EXPECT_EQ(input->when(), FL_WHEN_CHANGED);
    }
    EXPECT_EQ(fileFilterInput->callback(), &fileFilterCallback);
    EXPECT_EQ(tagFilterInput->callback(), &tagFilterCallback);
    EXPECT_EQ(fileBrowser->size(), 0);
    EXPECT_EQ(tagBrowser->size(), 0);
    EXPECT_EQ(selectedTagsBrowser->size(), 0);
}

TEST(MainWindow, HelpMarkersShowTheirTooltips) {
    MainWindow window(settingsFrom(""));
    struct Marker {
        int x, y;
        const char* tooltipStart;
    };
    // The first marker is found relative to the render window, whose left edge depends on the font
    // and the window's width. The others stand at fixed places, ten pixels left of the widgets
    // they explain.
    const Marker markers[] = {
        {objectViewer->x() - 15, 30,
         "Drag with the left mouse button to orbit around the model.\n"
         "Drag with the right or middle button, or Shift and the left one, to pan.\n"
         "Turn the mouse wheel to zoom in and out.\n"
         "Use WASDQE keys when the render window has focus to rotate the 3dObject.\n"
         "Press 1 to 7 to look from the front, back, left, right, top, bottom or the start view\n"
         "(also View / Look From); View / Up Axis stands models up by Z or by Y.\n"
         "Press Home or R to bring back the start view."},
        {10, 30, "This shows the current database you're working out of"},
        {260, 70,
         "This is a list of all files loaded into selected database. Left click on one to display "
         "the 3d object in the render window.\nRight click on a file to get options to add tags "
         "and open the directory location of the file."},
        {10, 500,
         "This will filter the file list displayed based on if any kind of match can be found "
         "for the given input"},
        {10, 545,
         "Shows only the files that fit in a build volume, in millimetres, turned any way: "
         "200\u00d7200\u00d7180, 200 x 200 x 180, 200,200,180, or one number for a cube. Files "
         "not measured yet stay in the list, after the others."},
        {10, 70,
         "This shows a list of tags loaded into the selected database. Double click on a tag to "
         "add it to a filter list.\nThe filter list will filter the files in the file list window "
         "to only display files with the selected tags"},
    };
    int markerCount = 0;
    for (int i = 0; i < window.mainWindow->children(); ++i) {
        // A true comparison adds 1. Counting over all children also finds a marker that the table
        // doesn't list.
        markerCount += labelOf(*window.mainWindow->child(i)) == "?";
    }
    EXPECT_EQ(markerCount, 6);
    for (const Marker& marker : markers) {
        Fl_Box* box = childAt<Fl_Box>(*window.mainWindow, marker.x, marker.y);
        ASSERT_NE(box, nullptr) << marker.x << "," << marker.y;
        EXPECT_EQ(labelOf(*box), "?");
        expectGeometry(*box, {marker.x, marker.y, 10, 10});
        EXPECT_EQ(box->box(), FL_NO_BOX);
        EXPECT_EQ(box->labelfont(), FL_HELVETICA_BOLD);
        EXPECT_EQ(box->labelsize(), 9);
        EXPECT_EQ(box->labelcolor(), FL_BLUE);
        EXPECT_EQ(box->align(), FL_ALIGN_CENTER);
        ASSERT_NE(box->tooltip(), nullptr);
        // The whole tooltip is compared, up to its last character, so a change of wording has to
        // be made here as well.
        EXPECT_STREQ(box->tooltip(), marker.tooltipStart);
    }
}

TEST(MainWindow, MenuHoldsTheCommandsWithTheirKeys) {
    MainWindow window(settingsFrom(""));
    struct Item {
        const char* path;
        Fl_Callback* callback;
        int shortcut;
    };
    // The paths carry the ampersands of the labels, as find_item compares them with the labels as
    // written. A shortcut of 0 means that the command has no key.
    for (const Item& item :
         {Item{"&File/Run File Loader", runFileLoaderCallback, FL_CTRL + 'i'},
          Item{"&File/Select Database", selectDatabaseCallback, FL_CTRL + 'o'},
          Item{"&File/Rescan Library", rescanLibraryCallback, FL_CTRL + 'r'},
          Item{"&File/Remove Missing Files", removeMissingFilesCallback, 0},
          Item{"&File/Quit", quitCallback, FL_CTRL + 'q'},
          Item{"&About/Help", helpCallback, FL_F + 1}, Item{"&About/About", aboutCallback, 0}}) {
        const Fl_Menu_Item* found = window.menuBar->find_item(item.path);
        ASSERT_NE(found, nullptr) << item.path;
        EXPECT_EQ(found->callback(), item.callback) << item.path;
        EXPECT_EQ(found->shortcut(), item.shortcut) << item.path;
    }
    // File first, with its two commands in order, the remembered libraries and Quit; About last.
    const Fl_Menu_Item* menu = window.menuBar->menu();
    EXPECT_STREQ(menu[0].label(), "&File");
    EXPECT_STREQ(menu[1].label(), "Run File Loader");
    EXPECT_STREQ(menu[2].label(), "Select Database");
    EXPECT_STREQ(menu[3].label(), "Recent Databases");
    EXPECT_TRUE(menu[3].submenu());
    int topLevel = 0;
    // FLTK keeps a menu as one flat array in which a submenu's entries follow its title, and an
    // entry without a label ends a level. next() jumps over a submenu's contents, so the loop
    // visits top-level titles. Stepping with ++item would enter File's commands, which have no
    // '&'.
    for (const Fl_Menu_Item* item = menu; item->label() != nullptr; item = item->next()) {
        ++topLevel;
        EXPECT_EQ(std::string(item->label()).front(), '&') << item->label() << " has no mnemonic";
    }
    EXPECT_STREQ(menu->next(topLevel - 1)->label(), "&About");
}

TEST(MainWindow, ToolkitSettingsGiveQuickTooltipsInTheWindowsPalette) {
    // These settings belong to the toolkit and not to a window, so none is built here. They stay
    // in force for tests that run later in the same process.
    applyToolkitSettings();
    EXPECT_TRUE(Fl::option(Fl::OPTION_SHOW_TOOLTIPS));
    EXPECT_FLOAT_EQ(Fl_Tooltip::delay(), 0.1f);
    EXPECT_EQ(Fl_Tooltip::color(), FL_BACKGROUND2_COLOR);
    EXPECT_EQ(Fl_Tooltip::textcolor(), FL_FOREGROUND_COLOR);
    EXPECT_EQ(Fl_Tooltip::font(), FL_HELVETICA);
    EXPECT_EQ(Fl_Tooltip::size(), kUiFontSize);
}

TEST(MainWindow, FullscreenTrueFillsTheScreen) {
    // The value is in capitals, so the reading must not depend on case.
    MainWindow window(settingsFrom("[Graphics]\nfullscreen=TRUE\n"));
    testing_support::showAndWait(*window.mainWindow);
    EXPECT_TRUE(window.mainWindow->fullscreen_active());
    EXPECT_EQ(window.mainWindow->w(), Fl::w());
    EXPECT_EQ(window.mainWindow->h(), Fl::h());
}

TEST(MainWindow, ShownWindowDrawsItsWidgetsAndIsPhotographed) {
    // With a height of 710 the left column keeps its shipped places, on which the fixed pixel
    // positions below rely.
    MainWindow window(settingsFrom("[Window]\nwidth=1010\nheight=710\n"));
    testing_support::showAndWait(*window.mainWindow);
    const testing_support::WindowPixels pixels(*window.mainWindow);
    // The pixels are read at window coordinates. With a picture of another width they would hit
    // other widgets, so the test stops here.
    ASSERT_EQ(pixels.width(), 1010);
    // Inside the file list: white; inside the render window: its backdrop, light at the top and
    // darker at the bottom.
    const auto listPixel = pixels.at(370, 300);
    EXPECT_EQ(listPixel.red, 255);
    EXPECT_EQ(listPixel.green, 255);
    EXPECT_EQ(listPixel.blue, 255);
    const int viewerLeft = objectViewer->x() + 5;
    // Counted from the top of the render window, as isViewerBackdrop expects. Reading the pixel
    // needs window coordinates, so the widget's y is added there.
    const int viewerBottomRow = objectViewer->h() - 5;
    const auto viewerTop = pixels.at(viewerLeft, objectViewer->y() + 5);
    const auto viewerBottom = pixels.at(viewerLeft, objectViewer->y() + viewerBottomRow);
    EXPECT_TRUE(testing_support::isViewerBackdrop(viewerTop, 5, objectViewer->h()));
    EXPECT_TRUE(
        testing_support::isViewerBackdrop(viewerBottom, viewerBottomRow, objectViewer->h()));
    // The distance of 60 makes sure that there is a visible gradient. A backdrop of one colour
    // would fail.
    EXPECT_GT(viewerTop.green, viewerBottom.green + 60);
    // The window's own background is the toolkit's grey.
    const auto background = pixels.at(250, 650);
    EXPECT_GT(background.red, 150);
    EXPECT_LT(background.red, 240);
    const auto screenshot = testing_support::saveScreenshot(*window.mainWindow, "main-window");
    EXPECT_TRUE(std::filesystem::exists(screenshot));
    std::cout << "Screenshot: " << screenshot.string() << std::endl;
}

TEST(AboutDialog, IsModalAndCloseHidesIt) {
    MainWindow window(settingsFrom(""));
    testing_support::showAndWait(*window.mainWindow);
    // Called directly with null arguments, so the callback has to work without a menu item or
    // data. The dialog is then found through Fl::modal(), which is null until a modal window is
    // shown.
    aboutCallback(nullptr, nullptr);
    testing_support::runEventsUntil([] { return Fl::modal() != nullptr; }, 10.0);
    Fl_Window* dialog = Fl::modal();
    ASSERT_NE(dialog, nullptr);
    testing_support::waitUntilShown(*dialog);
    EXPECT_STREQ(dialog->label(), "About");
    EXPECT_EQ(dialog->w(), 400);
    EXPECT_EQ(dialog->h(), 200);
    ASSERT_EQ(dialog->children(), 2);
    Fl_Box* text = dynamic_cast<Fl_Box*>(dialog->child(0));
    ASSERT_NE(text, nullptr);
    expectGeometry(*text, {10, 10, 380, 180});
    EXPECT_EQ(text->labelsize(), 14);
    const std::string about = labelOf(*text);
    // rfind with position 0 looks for the text at the very start, so this is a test for a prefix.
    EXPECT_EQ(about.rfind("This is a 3D file organizer and viewer.\n\n", 0), 0u);
    // The text between the parentheses after FLTK is not compared, so it may change without
    // touching this test.
    EXPECT_NE(about.find("\nThanks to:\n- FLTK ("), std::string::npos);
    EXPECT_NE(about.find(")\n- SQLite\n- Assimp (STL, OBJ, PLY), lib3mf and libzip (3MF)\n  (See "
                         "licenses.txt)\n\nVersion 1.1"),
              std::string::npos);
    Fl_Button* close = dynamic_cast<Fl_Button*>(dialog->child(1));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(labelOf(*close), "Close");
    // Centred in the dialog: (400 - 100) / 2 = 150. The button ends at 160 + 30 = 190, level with
    // the foot of the text box it lies over.
    expectGeometry(*close, {150, 160, 100, 30});
    testing_support::saveScreenshot(*dialog, "about-dialog");

    // Runs what a click would run, without depending on the pointer.
    close->do_callback();
    // The dialog is still used after it was closed, here and in the next check. Closing must
    // therefore hide the window and not delete it at once.
    testing_support::runEventsUntil([dialog] { return !dialog->shown(); }, 10.0);
    EXPECT_FALSE(dialog->shown());
    EXPECT_EQ(Fl::modal(), nullptr);

    // Opening it a second time shows that closing left nothing behind that prevents a new dialog.
    aboutCallback(nullptr, nullptr);
    testing_support::runEventsUntil([] { return Fl::modal() != nullptr; }, 10.0);
    ASSERT_NE(Fl::modal(), nullptr);
    EXPECT_TRUE(Fl::modal()->shown());
    // A modal window left open would keep input from the windows of later tests.
    Fl::modal()->hide();
}

TEST(MainWindow, DestroyingItEmptiesTheWidgetHandles) {
    {
        // The inner block ends the window's life before the handles are checked. Handles left
        // filled would lead later code to widgets that no longer exist.
        MainWindow window(settingsFrom(""));
        EXPECT_NE(fileBrowser, nullptr);
    }
    EXPECT_EQ(objectViewer, nullptr);
    EXPECT_EQ(fileBrowser, nullptr);
    EXPECT_EQ(fileTagsDisplay, nullptr);
}

}  // namespace
