/*
 * Builds the real main window on cleared global browser state and drives it through the program's
 * own callbacks, so that a test starts from a known library. The fixture's set-up opens the
 * window, imports a copied model tree and then waits for the measuring. The waits run FLTK's event
 * loop in short slices up to a steady-clock deadline; the other helpers make models or read back
 * what the window shows.
 */
#include "support/LibraryWindow.h"

#include <FL/Fl_Browser.H>

#include <FL/Fl.H>

#include <chrono>
#include <cstdlib>

#include "app/DatabaseSelection.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "support/GuiSupport.h"
#include "support/ModelFiles.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/WidgetHandles.h"
#include "work/LibraryWork.h"

namespace testing_support {

std::unique_ptr<MainWindow> buildLibraryWindow() {
    // These globals outlive a window, so what an earlier test left in them has to go before the
    // new window is built; currentFiles is pointed back at the full list.
    allFiles.clear();
    taggedFiles.clear();
    currentFiles = &allFiles;
    selectedTags.clear();
    fileTags.clear();
    selectedFileLines.clear();
    tagTargetPaths.clear();
    databasePath.clear();
    databaseName.clear();
    databaseLoaded = false;
    WindowSettings settings;
    settings.width = 1010;
    settings.height = 730;
    return std::make_unique<MainWindow>(settings);
}

void ImportedLibraryWindow::SetUp() {
    window = buildLibraryWindow();
    showAndWait(*window->mainWindow);
    std::filesystem::copy(std::filesystem::path(MESHKEEP_FIXTURES_DIR) / "library",
                          folder / "Models", std::filesystem::copy_options::recursive);
    createLibraryFrom(dialogs, library(), folder / "Models");
    ASSERT_EQ(fileBrowser->size(), 4);
    // The facts are in and no loader of the pool is left running when the test begins.
    ASSERT_TRUE(waitForMeasuring());
    // The set-up's own dialogs are dropped from the record, so a test finds only those it caused.
    dialogs.asked.clear();
}

void writeBoxModels(const std::filesystem::path& models, int count) {
    for (int i = 1; i <= count; ++i) {
        writeBytes(models / ("box " + std::to_string(i) + ".stl"),
                   binaryStl(boxCorners({0, 0, 0}, {20, 20, static_cast<float>(i)})));
    }
}

void createLibraryFrom(ScriptedDialogs& dialogs, const std::filesystem::path& library,
                       const std::filesystem::path& models) {
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    // Both callbacks take their answers from this one list: the library path comes first for the
    // selection, the models folder second for the import.
    dialogs.files = {library.string(), models.string()};
    dialogs.choices = {1};
    selectDatabaseCallback(nullptr, nullptr);
    runFileLoaderCallback(nullptr, nullptr);
}

namespace {

// The measuring of the library open in the main window, or null.
const LibraryMeasuring* windowMeasuring() {
    const LibraryWork* work = libraryWorkOf(fileBrowser.get());
    return work != nullptr ? work->measuring() : nullptr;
}

}  // namespace

bool waitForMeasuringToBegin(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The measuring is looked up afresh after each Fl::wait, since the events handled there may
    // change it; with none at all the loop ends at once and the result is false.
    while (windowMeasuring() && !windowMeasuring()->begun() &&
           std::chrono::steady_clock::now() < end) {
        Fl::wait(0.005);
    }
    return windowMeasuring() && windowMeasuring()->begun();
}

bool waitForMeasuring(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (windowMeasuring() && !windowMeasuring()->finished() &&
           std::chrono::steady_clock::now() < end) {
        Fl::wait(0.01);
    }
    // No measuring counts as done here, whereas waitForMeasuringToBegin answers false for it.
    return !windowMeasuring() || windowMeasuring()->finished();
}

int modelPixelsShown(Fl_Window& window) {
    const WindowPixels pixels(window);
    int count = 0;
    // Samples every fifth pixel from two pixels inside the edges: a viewer 100 pixels high gives
    // the rows 2, 7 and so on to 97, twenty in all.
    for (int y = objectViewer->y() + 2; y < objectViewer->y() + objectViewer->h() - 2; y += 5) {
        for (int x = objectViewer->x() + 2; x < objectViewer->x() + objectViewer->w() - 2; x += 5) {
            const bool backdrop = testing_support::isViewerBackdrop(
                pixels.at(x, y), y - objectViewer->y(), objectViewer->h());
            count += backdrop ? 0 : 1;
        }
    }
    return count;
}

std::vector<std::string> linesOf(const Fl_Browser& browser) {
    std::vector<std::string> lines;
    for (int line = 1; line <= browser.size(); ++line) {
        const char* text = browser.text(line);
        lines.push_back(text != nullptr ? text : "");
    }
    return lines;
}

}  // namespace testing_support
