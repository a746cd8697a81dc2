/*
 * Puts a FIFO at the cache paths of each model's thumbnails and failure record, then opens the
 * window and imports the models. Opening a FIFO for reading normally blocks until a writer comes,
 * so a plain open on the window's thread would freeze it. The cache location, the setting and the
 * FIFOs are in place before the window is built, so it meets them from the start. The test then
 * waits for the small pictures, checks that no FIFO was opened and clicks a file to see that the
 * window still answers.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/DatabaseSelection.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "support/GuiSupport.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsInMemory.h"
#include "support/TestSupport.h"
#include "support/WatchedFifo.h"
#include "thumbnails/ThumbnailCache.h"
#include "viewer/FLTKObjectViewer.h"
#include "viewer/Model.h"
#include "widgets/WidgetHandles.h"
#include "work/ListThumbnails.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::runEventsUntil;
using testing_support::TemporaryFolder;
using testing_support::WatchedFifo;

// Every picture of the library's models, of either size, and every failure record is a FIFO
// when the window opens the library with pictures in the list.
TEST(HostileCache, FifosInTheCacheLeaveTheMainWindowAnsweringAndThePicturesAreMade) {
    const TemporaryFolder folder;
    const testing_support::WorkingDirectory workingDirectory(folder.path());
    const testing_support::EnvironmentValue cacheHome("XDG_CACHE_HOME", (folder / "cache").c_str());
    testing_support::SettingsInMemory settings;
    settings.values[{"Browser", "thumbnailsInList"}] = "true";
    fs::copy(fs::path(MESHKEEP_FIXTURES_DIR) / "library", folder / "Models",
             fs::copy_options::recursive);
    const ThumbnailCache cache(thumbnailCacheFolder());
    std::vector<std::unique_ptr<WatchedFifo>> fifos;
    std::vector<std::string> models;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "Models")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".stl" && extension != ".STL" && extension != ".obj") {
            continue;
        }
        models.push_back(entry.path().string());
        // The cache paths derive from the URI of the model's path, so this must be the path the
        // import will find under Models; otherwise the FIFOs would lie where nothing looks.
        const std::string uri = thumbnailSourceOf(entry.path().string()).uri;
        // The three strings live in the list until the loop ends, so the reference stays valid.
        for (const std::string& place :
             {cache.picturePath(uri, ThumbnailSize::Normal),
              cache.picturePath(uri, ThumbnailSize::Large), cache.failurePath(uri)}) {
            fs::create_directories(fs::path(place).parent_path());
            fifos.push_back(std::make_unique<WatchedFifo>(place));
        }
    }
    // With no models the wait below would succeed at once and prove nothing. Four models with
    // three places each make 12 FIFOs.
    ASSERT_EQ(models.size(), 4u);

    std::unique_ptr<MainWindow> window = testing_support::buildLibraryWindow();
    testing_support::showAndWait(*window->mainWindow);
    ASSERT_NE(window->listThumbnails, nullptr);
    const CapturedStream output(std::cout);
    const CapturedStream errors(std::cerr);
    testing_support::ScriptedDialogs dialogs;
    // The paths stand in the order of the two callbacks below: first the library to open, then the
    // folder to import.
    dialogs.files = {(folder / "library.db").string(), (folder / "Models").string()};
    dialogs.choices = {1};
    selectDatabaseCallback(nullptr, nullptr);
    runFileLoaderCallback(nullptr, nullptr);
    ASSERT_EQ(fileBrowser->size(), 4);
    // The check stops at the first model whose picture is not ready, so a later one is asked for
    // only once those before it are done.
    ASSERT_TRUE(runEventsUntil([&] {
        for (const std::string& model : models) {
            if (window->listThumbnails->smallPicture(model).state != PictureState::Ready) {
                return false;
            }
        }
        return true;
    })) << errors.text();
    for (const auto& fifo : fifos) {
        EXPECT_FALSE(fifo->opened()) << fifo->path();
    }
    // The window goes on answering: a click on a line shows its model.
    ASSERT_TRUE(testing_support::clickBrowserLine(*fileBrowser, 1, 1, 0));
    ASSERT_TRUE(testing_support::waitForModelLoad(*objectViewer->model));
    EXPECT_FALSE(objectViewer->model->meshes.empty());
    // No FIFO would be opened either if nothing had looked at them; this message shows that at
    // least one was met and turned down.
    EXPECT_NE(errors.text().find(": not a regular file\n"), std::string::npos);
    // Locals are destroyed in reverse order, so without this the window would outlive the captures
    // and dialogs declared after it.
    window.reset();
}

}  // namespace
