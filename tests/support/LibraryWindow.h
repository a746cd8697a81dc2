#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

class Fl_Browser;
class Fl_Window;

namespace testing_support {

// The real main window at the shipped size, built fresh for one test, with the browser state
// of an earlier test cleared.
std::unique_ptr<MainWindow> buildLibraryWindow();

// The real main window holding a new library into which the real import has read the fixture
// tree (four model files); the folder is the working directory, so the logs land there too.
class ImportedLibraryWindow : public ::testing::Test {
protected:
    void SetUp() override;

    std::filesystem::path library() const { return folder / "library.db"; }

    TemporaryFolder folder;
    WorkingDirectory workingDirectory{folder.path()};
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// Lets the toolkit run until the background measuring of the library has measured and written
// every file, at most `seconds`; true when none is left to do.
bool waitForMeasuring(double seconds = 60.0);
// Runs the event loop until the open library's measuring pass has begun, which it does a
// moment after an open or an import; false when none begins.
bool waitForMeasuringToBegin(double seconds = 10.0);

// How many sampled pixels of the render window's part of the main window are not its background.
int modelPixelsShown(Fl_Window& window);

// Writes `count` closed boxes "box 1.stl" to "box COUNT.stl" into `models`, box i i mm tall.
void writeBoxModels(const std::filesystem::path& models, int count);
// Creates the library `library` and imports the folder `models` into it through the File menu's
// commands, answered by `dialogs`, as a user does; their console lines are kept from the test's.
void createLibraryFrom(ScriptedDialogs& dialogs, const std::filesystem::path& library,
                       const std::filesystem::path& models);

// The lines a list widget shows, in order.
std::vector<std::string> linesOf(const Fl_Browser& browser);

}  // namespace testing_support
