/*
 * Runs the program's start-up paths: loading the configuration, showing model files given on the
 * command line without a library, and the window class the desktop sees. The configuration tests
 * fill in the places to look by hand and record alerts through scripted dialogs. The GivenFiles
 * fixture builds the library window, hands it three paths and waits for the model to load before a
 * test body looks at the widgets. Widgets such as fileBrowser and objectViewer are reached through
 * global names, so the window has to be built before they are used.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/ConfigFiles.h"
#include "app/DatabaseSelection.h"
#include "app/MainWindow.h"
#include "lists/BrowserState.h"
#include "lists/LibraryLists.h"
#include "platform/LogFiles.h"
#include "support/GuiSupport.h"
#include "support/LibraryWindow.h"
#include "support/RecordingFileManager.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsInMemory.h"
#include "support/TestSupport.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"

namespace {

using testing_support::clickBrowserLine;
using testing_support::linesOf;
using testing_support::modelPixelsShown;
using testing_support::RecordingFileManager;
using testing_support::typeInto;
using Lines = std::vector<std::string>;

using testing_support::CapturedStream;
using testing_support::TemporaryFolder;

// A program started from a menu has no console: the failure is also shown in a dialog.
TEST(Startup, WithoutAnyConfigurationTheFailureIsAlsoShownInADialog) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    TemporaryFolder folder;
    folder.write("blocked", "not a folder");
    ConfigPlaces places;
    // The working file is never made, and the user's file would lie under a regular file, so it
    // can be neither read nor created. Only the default can be read, and that alone does not count
    // as a configuration.
    places.workingFile = (folder / "work/config.ini").string();
    places.userFile = (folder / "blocked/meshkeep/config.ini").string();
    places.defaultFile = folder.write("default.ini", "[Window]\nwidth=1010\n").string();
    places.stateFolder = (folder / "state").string();
    testing_support::ScriptedDialogs dialogs;
    CapturedStream errors(std::cerr);
    IniReader config;
    EXPECT_FALSE(loadStartupConfiguration(places, config));
    EXPECT_EQ(errors.text(),
              "Error opening file: " + places.userFile + "\nFailed to load INI file\n");
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0],
              "alert: Failed to load INI file.\nThere is no config.ini in the working folder, and "
              "the settings file " +
                  places.userFile + " could not be read or created.");
    platform::setLogFolder("");
}

TEST(Startup, ReadableConfigurationShowsNoDialog) {
    TemporaryFolder folder;
    ConfigPlaces places;
    // The other places are left unset, so the success has to come from the working file alone.
    places.workingFile = folder.write("config.ini", "[Window]\nwidth=900\n").string();
    testing_support::ScriptedDialogs dialogs;
    IniReader config;
    EXPECT_TRUE(loadStartupConfiguration(places, config));
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST(Startup, ModelFileGivenAtStartIsShownAndNamedWithoutALibrary) {
    applyToolkitSettings();
    const std::unique_ptr<MainWindow> window = testing_support::buildLibraryWindow();
    testing_support::showAndWait(*window->mainWindow);
    // The baseline: no model pixels before a file is given, so those counted at the end come from
    // the loaded model.
    EXPECT_EQ(modelPixelsShown(*window->mainWindow), 0);
    showGivenFiles({std::string(MESHKEEP_FIXTURES_DIR) + "/library/Dragons/red_dragon.stl"});
    // Loading may go on after showGivenFiles returns, so the title, status and pixels are looked
    // at only once it has finished and the window is drawn again.
    ASSERT_TRUE(testing_support::waitForModelLoad(*objectViewer->model));
    testing_support::drawNow(*window->mainWindow);
    EXPECT_STREQ(window->mainWindow->label(), "Meshkeep - red_dragon.stl");
    ASSERT_NE(window->statusBar, nullptr);
    const std::string status = window->statusBar->modelField()->label();
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the file name.
    EXPECT_EQ(status.rfind("red_dragon.stl · ", 0), 0u) << status;
    EXPECT_NE(status.find(" triangles"), std::string::npos) << status;
    EXPECT_FALSE(objectViewer->model->meshes.empty());
    EXPECT_GT(modelPixelsShown(*window->mainWindow), 100);
    EXPECT_FALSE(databaseLoaded);
}

// What a file manager starts for several selected files: meshkeep A.stl B.obj.
class GivenFiles : public ::testing::Test {
protected:
    void SetUp() override {
        applyToolkitSettings();
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
        const std::string models = std::string(MESHKEEP_FIXTURES_DIR) + "/library/";
        // The same file twice, once by another spelling of its path, is listed once.
        showGivenFiles({models + "Dragons/red_dragon.stl", models + "Vases/Bob's vase.obj",
                        models + "Vases/../Dragons/red_dragon.stl"});
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // loaded model.
        ASSERT_TRUE(testing_support::waitForModelLoad(*objectViewer->model));
    }

    void TearDown() override {
        // Hiding one modal window can uncover another, so this goes on until none is left; one
        // kept open would take the events of the next test.
        while (Fl::modal() != nullptr) {
            Fl::modal()->hide();
        }
    }

    std::string shownStatus() const { return window->statusBar->modelField()->label(); }

    // Members are destroyed in reverse order, so the window goes first, while the settings and
    // dialogs it may use are still in place.
    testing_support::SettingsInMemory settings;
    testing_support::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(GivenFiles, AllAreListedWithoutALibraryTheFirstShownAndAClickShowsAnother) {
    EXPECT_EQ(linesOf(*fileBrowser), (Lines{"red_dragon.stl", "Bob's vase.obj"}));
    EXPECT_STREQ(fileBrowser->label(), "Files given on the command line");
    EXPECT_FALSE(databaseLoaded);
    EXPECT_STREQ(databaseNameBox->label(), "None");
    // Browser lines count from 1, so this is red_dragon.stl, selected without a click.
    EXPECT_EQ(fileBrowser->selected(1), 1);
    EXPECT_EQ(shownStatus().rfind("red_dragon.stl · ", 0), 0u) << shownStatus();
    EXPECT_STREQ(window->mainWindow->label(), "Meshkeep - red_dragon.stl");

    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 2));
    ASSERT_TRUE(testing_support::waitForModelLoad(*objectViewer->model));
    testing_support::drawNow(*window->mainWindow);
    EXPECT_EQ(shownStatus().rfind("Bob's vase.obj · ", 0), 0u) << shownStatus();
    EXPECT_STREQ(window->mainWindow->label(), "Meshkeep - Bob's vase.obj");
    EXPECT_GT(modelPixelsShown(*window->mainWindow), 100);
    EXPECT_EQ(fileBrowser->selected(2), 1);
    // A plain click moves the selection instead of adding to it.
    EXPECT_EQ(fileBrowser->selected(1), 0);
    testing_support::saveScreenshot(*window->mainWindow, "given-files");
    // No library was asked for anything: nothing failed to be read.
    EXPECT_TRUE(dialogs.asked.empty()) << dialogs.asked.front();
}

TEST_F(GivenFiles, FiltersNarrowTheGivenFilesWithoutAskingForALibrary) {
    typeInto(*fileFilterInput, "vase");
    EXPECT_EQ(linesOf(*fileBrowser), Lines{"Bob's vase.obj"});
    typeInto(*fileFilterInput, "");
    EXPECT_EQ(linesOf(*fileBrowser), (Lines{"red_dragon.stl", "Bob's vase.obj"}));
    // Without a library there are no tags to list, and typing in the filter must neither fail nor
    // raise a question.
    typeInto(*tagFilterInput, "dragon");
    EXPECT_EQ(tagBrowser->size(), 0);
    EXPECT_TRUE(dialogs.asked.empty()) << dialogs.asked.front();
}

TEST_F(GivenFiles, TheMenuGreysAddTagsAndStillOpensTheFolderAndTheSlicer) {
    // Two recorders take the place of the programs that would be started: one for the desktop's
    // file manager, one for the slicer named in the Tools/slicer setting.
    RecordingFileManager fileManager;
    RecordingFileManager slicer("stand-in-slicer");
    settings.values[{"Tools", "slicer"}] = "stand-in-slicer";
    // One answer for each of the three right clicks below, in this order. "Add Tags" is answered
    // although it is greyed, to show that no tag dialog follows even then.
    dialogs.menuChoices = {"Add Tags", "Open", "Open With Slicer"};
    for (int click = 0; click < 3; ++click) {
        ASSERT_TRUE(clickBrowserLine(*fileBrowser, 2, 3));
    }
    ASSERT_EQ(dialogs.menus.size(), 3u);
    EXPECT_EQ(dialogs.menus[0], (Lines{"Open", "Open With Slicer", "Add Tags", "Remove Tags…",
                                       "Properties", "Remove from Library"}));
    EXPECT_EQ(dialogs.greyedItems[0], (Lines{"Add Tags", "Remove Tags…", "Remove from Library"}));
    EXPECT_EQ(Fl::modal(), nullptr) << "no tag dialog without a library";
    const std::string vases = std::string(MESHKEEP_FIXTURES_DIR) + "/library/Vases";
    // "Open" passes the folder the file is in, "Open With Slicer" the file itself. The path
    // arrives as one argument although its name holds a space and an apostrophe.
    EXPECT_EQ(fileManager.arguments(), Lines{vases});
    EXPECT_EQ(slicer.arguments(), Lines{vases + "/Bob's vase.obj"});

    // With the second line added to the first one's selection, the menu offers only Add Tags,
    // greyed too.
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 2, 1, FL_CTRL));
    ASSERT_EQ(selectedFileLines, (std::vector<int>{1, 2}));
    // A right click on a line that is already selected keeps the whole selection, so the menu is
    // built for both files.
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 2, 3));
    ASSERT_EQ(dialogs.menus.size(), 4u);
    // Open, Open With Slicer and Properties are gone for two files, and what remains is greyed to
    // the last item.
    EXPECT_EQ(dialogs.menus[3], (Lines{"Add Tags", "Remove Tags…", "Remove from Library"}));
    EXPECT_EQ(dialogs.greyedItems[3], (Lines{"Add Tags", "Remove Tags…", "Remove from Library"}));
    EXPECT_TRUE(dialogs.asked.empty()) << dialogs.asked.front();
}

TEST_F(GivenFiles, ALibraryOpenedAfterwardsReplacesTheList) {
    TemporaryFolder folder;
    // library.db does not exist beforehand, so the opened library has no files and the list ends
    // up empty instead of keeping the two given ones.
    dialogs.files = {(folder / "library.db").string()};
    dialogs.choices = {1};
    CapturedStream output(std::cout);
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_TRUE(databaseLoaded);
    EXPECT_EQ(fileBrowser->size(), 0);
    EXPECT_STREQ(fileBrowser->label(), "Files");
    EXPECT_STREQ(window->mainWindow->label(), "Meshkeep");
    EXPECT_STREQ(databaseNameBox->label(), "library.db");
    // The model shown from the command line has to go too, as it does not belong to the opened
    // library.
    EXPECT_EQ(objectViewer->model->meshes.size(), 0u);
}

TEST(Startup, MainWindowHasTheDesktopEntrysWindowClass) {
    applyToolkitSettings();
    MainWindow window(WindowSettings{});
    // A desktop matches a window to its menu entry by this class. The default class is checked as
    // well, since FLTK gives it to windows that set none of their own.
    ASSERT_NE(window.mainWindow->xclass(), nullptr);
    EXPECT_STREQ(window.mainWindow->xclass(), "Meshkeep");
    EXPECT_STREQ(Fl_Window::default_xclass(), "Meshkeep");
}

}  // namespace
