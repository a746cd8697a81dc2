/*
 * Covers three parts of starting the program: finding a configuration, showing a model file
 * without a library, and the window class the desktop sees. The configuration tests hand
 * loadStartupConfiguration a ConfigPlaces of paths in a temporary folder, while ScriptedDialogs
 * records what would have been asked on screen. The window tests call applyToolkitSettings before
 * they build a MainWindow, then read the shared objectViewer and statusBar as well as the pixels
 * drawn.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/ConfigFiles.h"
#include "app/MainWindow.h"
#include "browser/BrowserState.h"
#include "browser/StatusBar.h"
#include "browser/WidgetHandles.h"
#include "platform/LogFiles.h"
#include "support/GuiSupport.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "viewer/FLTKObjectViewer.h"

namespace {

using testing_support::modelPixelsShown;

using testing_support::CapturedStream;
using testing_support::TemporaryFolder;

// A program started from a menu has no console: the failure is also shown in a dialog.
TEST(Startup, WithoutAnyConfigurationTheFailureIsAlsoShownInADialog) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    TemporaryFolder folder;
    // A plain file stands where a folder is needed, so blocked/meshkeep/config.ini can be neither
    // read nor created, whatever rights the tests run with.
    folder.write("blocked", "not a folder");
    ConfigPlaces places;
    places.workingFile = (folder / "work/config.ini").string();
    places.userFile = (folder / "blocked/meshkeep/config.ini").string();
    // The defaults are readable and the load must still fail: they do not stand in for a user file
    // that cannot be made.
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
    // The log folder is a setting of the process, not of this test, so it is reset before the
    // temporary folder goes away.
    platform::setLogFolder("");
}

TEST(Startup, ReadableConfigurationShowsNoDialog) {
    TemporaryFolder folder;
    ConfigPlaces places;
    // The other places stay unset, since a readable working file is enough on its own.
    places.workingFile = folder.write("config.ini", "[Window]\nwidth=900\n").string();
    testing_support::ScriptedDialogs dialogs;
    IniReader config;
    EXPECT_TRUE(loadStartupConfiguration(places, config));
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST(Startup, ModelFileGivenAtStartIsShownAndNamedWithoutALibrary) {
    applyToolkitSettings();
    MainWindow window(WindowSettings{1010, 730, false});
    testing_support::showAndWait(*window.mainWindow);
    // The baseline: with nothing drawn as a model yet, the pixels counted later can only come from
    // the file.
    EXPECT_EQ(modelPixelsShown(*window.mainWindow), 0);
    window.showModelFile(std::string(MESHKEEP_FIXTURES_DIR) + "/library/Dragons/red_dragon.stl");
    // The checks below read what a finished load leaves behind, so the load is waited for, events
    // run and a drawing is forced first.
    ASSERT_TRUE(testing_support::waitForModelLoad(*objectViewer->model));
    testing_support::pumpEvents(0.3);
    testing_support::drawNow(*window.mainWindow);
    EXPECT_STREQ(window.mainWindow->label(), "Meshkeep - red_dragon.stl");
    ASSERT_NE(statusBar, nullptr);
    const std::string status = statusBar->modelField()->label();
    // A search from the end that may start only at position 0 matches nothing but a prefix.
    EXPECT_EQ(status.rfind("red_dragon.stl · ", 0), 0u) << status;
    EXPECT_NE(status.find(" triangles"), std::string::npos) << status;
    EXPECT_FALSE(objectViewer->model->meshes.empty());
    EXPECT_GT(modelPixelsShown(*window.mainWindow), 100);
    EXPECT_FALSE(databaseLoaded);
}

TEST(Startup, MainWindowHasTheDesktopEntrysWindowClass) {
    applyToolkitSettings();
    MainWindow window(WindowSettings{});
    ASSERT_NE(window.mainWindow->xclass(), nullptr);
    EXPECT_STREQ(window.mainWindow->xclass(), "Meshkeep");
    EXPECT_STREQ(Fl_Window::default_xclass(), "Meshkeep");
}

}  // namespace
