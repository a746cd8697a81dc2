/*
 * Drives the main window with menu picks, clicks and FLTK events to check how pictures for a whole
 * library are made in the background, paused, continued and stopped, and how the status bar tells
 * of it. The fixture imports 120 box models and points the cache at a temporary folder, so the
 * pictures found there show what was really made. The tests pump events until the shared work
 * reaches a known point, then compare the status bar, the background pool and the cache. That work
 * lives in objects shared by the whole process, so it has to be stopped before the fixture's
 * window and folder go away.
 */
#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "browser/BackgroundPool.h"
#include "browser/BrowserState.h"
#include "browser/DatabaseSelection.h"
#include "browser/FileListBrowser.h"
#include "browser/LibraryMeasuring.h"
#include "browser/LibraryPictures.h"
#include "browser/ListThumbnails.h"
#include "browser/StatusBar.h"
#include "browser/WidgetHandles.h"
#include "import/RunSTLGrab.h"
#include "support/GuiSupport.h"
#include "support/LibraryWindow.h"
#include "support/ModelFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "thumbnails/ThumbnailCache.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::TemporaryFolder;

using testing_support::labelOf;

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* before = std::getenv(name)) {
            // Copied before the setenv call below, which may change or free the storage that
            // getenv points into.
            before_ = before;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        // A variable that was not set is removed again rather than set to an empty text, because
        // programs can tell the two apart.
        if (before_) {
            setenv(name_, before_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Not copyable, since a second object would restore the variable a second time, perhaps after
    // someone else had changed it.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // The pointer is kept and not the text, so the name has to outlive the object; a string
    // literal does.
    const char* name_;
    std::optional<std::string> before_;
};

// Large enough that the tests can catch the work between its first and its last picture. The pause
// and stop tests fail if all the boxes are finished before the click takes effect.
constexpr int kBoxes = 120;

// The real main window with a library of boxes imported into it, and a thumbnail cache of the
// test's own.
class LibraryPicturesWindow : public testing::Test {
protected:
    void SetUp() override {
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
        testing_support::writeBoxModels(models, kBoxes);
        testing_support::createLibraryFrom(dialogs, folder / "library.db", models);
        // One line for each box. The later comparisons with kBoxes mean nothing unless the whole
        // import arrived.
        ASSERT_EQ(fileBrowser->size(), kBoxes);
    }

    // Runs before the fixture's members are destroyed, so the background work ends while the
    // window, the folder and the cache setting still exist.
    void TearDown() override {
        stopLibraryPictures();
        stopMeasuringLibrary();
    }

    void chooseMenuItem(const char* path) {
        const Fl_Menu_Item* item = window->menuBar->find_item(path);
        // A failed assertion leaves this helper but not the test that called it, so the checks
        // after the call still run.
        ASSERT_NE(item, nullptr) << path;
        window->menuBar->picked(item);
    }

    // A hidden field counts as an empty text, so a test can ask for "" without caring which of the
    // two the status bar uses.
    std::string picturesText() const {
        return statusBar->picturesField()->visible() ? labelOf(*statusBar->picturesField()) : "";
    }

    void click(Fl_Widget& widget) {
        ASSERT_TRUE(widget.visible()) << labelOf(widget);
        // FLTK widgets have their position relative to the window, so the middle is the corner
        // plus half the size: a button at x 100 that is 60 wide is clicked at 130.
        testing_support::clickAt(*window->mainWindow, widget.x() + widget.w() / 2,
                                 widget.y() + widget.h() / 2);
    }

    // The library's files with a current picture of `size` in the test's cache.
    int filesWithPictures(ThumbnailSize size) const {
        // The folder "thumbnails" below the test's XDG_CACHE_HOME. A new cache object is built for
        // each count, so nothing remembered from an earlier count can be reused.
        const ThumbnailCache cache((folder / "cache" / "thumbnails").string());
        int count = 0;
        for (int i = 1; i <= kBoxes; ++i) {
            // The comparison adds 1 for a current picture and 0 for a missing, failed or outdated
            // one. The names run from "box 1.stl" to "box 120.stl".
            count += cache.lookup((models / ("box " + std::to_string(i) + ".stl")).string(), size)
                         .state == ThumbnailState::Current;
        }
        return count;
    }

    // The order of these members matters: the models path, the cache setting and the working
    // directory are all built from the folder. Destruction runs the other way, so the window goes
    // first and the folder last, after the environment is restored.
    TemporaryFolder folder;
    fs::path models = folder / "Models";
    ScopedEnvironment cacheHome{"XDG_CACHE_HOME", (folder / "cache").string()};
    testing_support::WorkingDirectory workingDirectory{folder.path()};
    testing_support::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// FLTK compares a menu path with the labels as they are written, so the & that marks the shortcut
// belongs to the path.
const char* const kCommand = "&View/Make Pictures for the Library";

TEST_F(LibraryPicturesWindow, TheCommandMakesEveryPictureTellingItsProgressWithPauseAndStop) {
    const std::string total = " of " + std::to_string(kBoxes);
    EXPECT_EQ(picturesText(), "");
    EXPECT_FALSE(statusBar->pauseButton()->visible());
    chooseMenuItem(kCommand);
    ASSERT_TRUE(libraryPictures);
    EXPECT_EQ(picturesText(), "Making pictures: 0" + total);
    EXPECT_TRUE(statusBar->pauseButton()->visible());
    EXPECT_TRUE(statusBar->stopButton()->visible());
    EXPECT_EQ(labelOf(*statusBar->pauseButton()), "Pause");
    ASSERT_TRUE(testing_support::runEventsUntil([] { return libraryPictures->done() > 0; }));
    // No events are pumped between the wait and this line, so the count in the text and the count
    // read here belong to the same moment.
    EXPECT_EQ(picturesText(),
              "Making pictures: " + std::to_string(libraryPictures->done()) + total);

    click(*statusBar->pauseButton());
    ASSERT_TRUE(libraryPictures);
    EXPECT_TRUE(libraryPictures->paused());
    EXPECT_EQ(labelOf(*statusBar->pauseButton()), "Go On");
    // The pictures being drawn are finished; then nothing more is made.
    ASSERT_TRUE(testing_support::runEventsUntil(
        [] { return sharedBackgroundPool().running(BackgroundWork::LibraryPictures) == 0; }));
    // Read once the pool runs none of this work, so no picture still being drawn can raise the
    // count afterwards.
    const std::size_t pausedAt = libraryPictures->done();
    ASSERT_LT(pausedAt, static_cast<std::size_t>(kBoxes));
    // Half a second of events gives a picture that was wrongly started time to show up in the
    // count.
    testing_support::pumpEvents(0.5);
    EXPECT_EQ(libraryPictures->done(), pausedAt);
    EXPECT_EQ(filesWithPictures(ThumbnailSize::Normal), static_cast<int>(pausedAt));
    EXPECT_EQ(picturesText(), "Pictures paused at " + std::to_string(pausedAt) + total);
    testing_support::drawNow(*window->mainWindow);
    testing_support::saveScreenshot(*window->mainWindow, "library-pictures-paused");

    click(*statusBar->pauseButton());
    EXPECT_EQ(labelOf(*statusBar->pauseButton()), "Pause");
    // The object goes away when the last picture is done, which is the sign waited for. The longer
    // limit allows for nearly all 120 pictures being still to make.
    ASSERT_TRUE(testing_support::runEventsUntil([] { return !libraryPictures; }, 120.0));
    EXPECT_EQ(filesWithPictures(ThumbnailSize::Normal), kBoxes);
    // The list's size only: the preview's large pictures are made when a file is hovered.
    EXPECT_EQ(filesWithPictures(ThumbnailSize::Large), 0);
    EXPECT_EQ(picturesText(), "");
    EXPECT_FALSE(statusBar->pauseButton()->visible());
    EXPECT_FALSE(statusBar->stopButton()->visible());

    // Asked again with every picture current: nothing to draw, and done at once.
    chooseMenuItem(kCommand);
    ASSERT_TRUE(testing_support::runEventsUntil([] { return !libraryPictures; }));
}

TEST_F(LibraryPicturesWindow, StopEndsTheThumbnailersAtOnceAndNothingMoreIsMade) {
    chooseMenuItem(kCommand);
    ASSERT_TRUE(testing_support::runEventsUntil([] { return libraryPictures->done() > 0; }));
    click(*statusBar->stopButton());
    // Checked without waiting for events after the click: the work must be gone from the pool by
    // the time the click has been handled.
    EXPECT_FALSE(libraryPictures);
    EXPECT_EQ(picturesText(), "");
    EXPECT_FALSE(statusBar->stopButton()->visible());
    EXPECT_EQ(sharedBackgroundPool().running(BackgroundWork::LibraryPictures), 0u);
    EXPECT_EQ(sharedBackgroundPool().queued(BackgroundWork::LibraryPictures), 0u);
    const int made = filesWithPictures(ThumbnailSize::Normal);
    EXPECT_LT(made, kBoxes);
    // A thumbnailer that had outlived the stop would add pictures to the cache during this second.
    testing_support::pumpEvents(1.0);
    EXPECT_EQ(filesWithPictures(ThumbnailSize::Normal), made);
}

TEST_F(LibraryPicturesWindow, OpeningAnotherLibraryStopsThePictures) {
    chooseMenuItem(kCommand);
    ASSERT_TRUE(testing_support::runEventsUntil([] { return libraryPictures->done() > 0; }));
    CapturedStream output(std::cout);
    // The answers are laid out before the callback runs, because it asks its questions while it is
    // running.
    dialogs.files = {(folder / "other.db").string()};
    dialogs.choices = {1};
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_FALSE(libraryPictures);
    EXPECT_EQ(picturesText(), "");
    EXPECT_EQ(sharedBackgroundPool().running(BackgroundWork::LibraryPictures), 0u);
}

TEST_F(LibraryPicturesWindow, TheListsOwnPicturesAreToldWhileTheyAreMade) {
    stopMeasuringLibrary();
    auto* list = dynamic_cast<FileListBrowser*>(fileBrowser.get());
    ASSERT_NE(list, nullptr);
    list->showThumbnails(true);
    testing_support::drawNow(*window->mainWindow);
    ASSERT_TRUE(
        testing_support::runEventsUntil([] { return listThumbnails->picturesBeingMade() > 0; }));
    // Taken once, straight after the wait, so the checks below all look at the same text even if
    // the number of pictures changes.
    const std::string text = picturesText();
    EXPECT_EQ(text, listThumbnails->statusText());
    // Searching backwards from position 0 can match at the start only, so this tests for a prefix.
    EXPECT_EQ(text.rfind("Making ", 0), 0u) << text;
    EXPECT_NE(text.find(" pictures\u2026"), std::string::npos) << text;
    // Nothing to pause or stop: turning the pictures off does that.
    EXPECT_FALSE(statusBar->pauseButton()->visible());
    ASSERT_TRUE(testing_support::runEventsUntil([] { return listThumbnails->settled(); }));
    EXPECT_EQ(picturesText(), "");
    // The lines in view and two screens below them, of a list of 120.
    EXPECT_GT(filesWithPictures(ThumbnailSize::Normal), 0);
    EXPECT_LT(filesWithPictures(ThumbnailSize::Normal), kBoxes);
    list->showThumbnails(false);
}

TEST(LibraryPicturesCommand, WithoutALibraryItSaysSo) {
    const std::unique_ptr<MainWindow> window = testing_support::buildLibraryWindow();
    testing_support::ScriptedDialogs dialogs;
    makeLibraryPictures();
    EXPECT_FALSE(libraryPictures);
    // Asserted before the first entry is read, as an empty list has none.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].find("alert: Please select or create a database"), 0u)
        << dialogs.asked[0];
}

}  // namespace
