/*
 * Drives the making of pictures for a whole library through the real main window, then the status
 * bar that reports it, then the pass itself with a pool and cache of its own. The window tests
 * share a fixture that points the cache at a temporary folder before the window is built, imports
 * the boxes and stops background work before anything is destroyed. They start work from the menu
 * or the list, run events until a wanted state appears, and compare three views of it: the pass's
 * own count, the bar's text and the pictures found in the cache. The bar tests need no library and
 * check positions and label widths directly.
 */
#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

// After gtest, whose None the X headers of this one would take.
#include <FL/fl_draw.H>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DatabaseSelection.h"
#include "background/BackgroundPool.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "support/GuiSupport.h"
#include "support/LibraryWindow.h"
#include "support/ModelFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "thumbnails/ThumbnailCache.h"
#include "widgets/FileListBrowser.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"
#include "work/LibraryMeasuring.h"
#include "work/LibraryPictures.h"
#include "work/LibraryWork.h"
#include "work/ListThumbnails.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::TemporaryFolder;

using testing_support::labelOf;

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnvironment {
public:
    // Keeps the pointer `name` itself, so the string must outlive the object; a literal does. The
    // value is needed only during the call.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before `setenv`, which may invalidate the pointer that `getenv`
        // returned.
        if (const char* before = std::getenv(name)) {
            before_ = before;
        }
        setenv(name, value.c_str(), 1);
    }
    // A variable that was set to an empty string is restored as empty, and one that was absent is
    // removed again; the optional keeps these two cases apart.
    ~ScopedEnvironment() {
        if (before_) {
            setenv(name_, before_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly after a later object had set it.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

// Several tests must catch the work midway: they assert that fewer than this number are made when
// it is paused or stopped. A number too small could let the pass finish first.
constexpr int kBoxes = 120;

// The real main window with a library of boxes imported into it, and a thumbnail cache of the
// test's own.
class LibraryPicturesWindow : public testing::Test {
protected:
    // The window is built and shown before the import, because the import fills the list that the
    // last check reads. If the list is short, the fatal assertion keeps the test body from running
    // on a partial library.
    void SetUp() override {
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
        testing_support::writeBoxModels(models, kBoxes);
        testing_support::createLibraryFrom(dialogs, folder / "library.db", models);
        ASSERT_EQ(fileBrowser->size(), kBoxes);
    }

    // Runs before the fixture's members are destroyed, so the work is stopped while the window,
    // the cache folder and the models still exist.
    void TearDown() override {
        window->libraryWork->stopPictures();
        window->libraryWork->stopMeasuring();
    }

    // Looks the item up by its full path and runs it as a user's choice would. A failed `ASSERT`
    // leaves only this helper, not the calling test.
    void chooseMenuItem(const char* path) {
        const Fl_Menu_Item* item = window->menuBar->find_item(path);
        ASSERT_NE(item, nullptr) << path;
        window->menuBar->picked(item);
    }

    // A hidden field reads as an empty string whatever its label still holds, so comparing with ""
    // checks that nothing is shown.
    std::string picturesText() const {
        return window->statusBar->picturesField()->visible()
                   ? labelOf(*window->statusBar->picturesField())
                   : "";
    }

    // Clicks the middle of the widget, in the window's coordinates. The visibility check comes
    // first because a click at a hidden widget's place would reach whatever lies there instead.
    void click(Fl_Widget& widget) {
        ASSERT_TRUE(widget.visible()) << labelOf(widget);
        testing_support::clickAt(*window->mainWindow, widget.x() + widget.w() / 2,
                                 widget.y() + widget.h() / 2);
    }

    // The library's files with a current picture of `size` in the test's cache.
    int filesWithPictures(ThumbnailSize size) const {
        // A separate cache object on the folder under `XDG_CACHE_HOME`, so the count comes from
        // what was stored and not from the pass's own numbers.
        const ThumbnailCache cache((folder / "cache" / "thumbnails").string());
        int count = 0;
        for (int i = 1; i <= kBoxes; ++i) {
            // The comparison adds 1 for a current picture and 0 for any other state, failures
            // included. Names run from "box 1.stl" to "box 120.stl".
            count += cache.lookup((models / ("box " + std::to_string(i) + ".stl")).string(), size)
                         .state == ThumbnailState::Current;
        }
        return count;
    }

    // The order of these members matters: the models' path, the environment and the working
    // directory are all made from `folder`, so it comes first. Destruction runs backwards, so the
    // window goes first and the folder last.
    TemporaryFolder folder;
    fs::path models = folder / "Models";
    ScopedEnvironment cacheHome{"XDG_CACHE_HOME", (folder / "cache").string()};
    testing_support::WorkingDirectory workingDirectory{folder.path()};
    testing_support::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

const char* const kCommand = "&View/Make Pictures for the Library";

TEST_F(LibraryPicturesWindow, TheCommandMakesEveryPictureTellingItsProgressWithPauseAndStop) {
    const std::string total = " of " + std::to_string(kBoxes);
    EXPECT_EQ(picturesText(), "");
    EXPECT_FALSE(window->statusBar->pauseButton()->visible());
    chooseMenuItem(kCommand);
    ASSERT_TRUE(window->libraryWork->pictures());
    // No events have been run by the test since the command, so the text must start at 0 of 120.
    EXPECT_EQ(picturesText(), "Making pictures: 0" + total);
    EXPECT_TRUE(window->statusBar->pauseButton()->visible());
    EXPECT_TRUE(window->statusBar->stopButton()->visible());
    EXPECT_EQ(labelOf(*window->statusBar->pauseButton()), "Pause");
    ASSERT_TRUE(testing_support::runEventsUntil(
        [this] { return window->libraryWork->pictures()->done() > 0; }));
    EXPECT_EQ(picturesText(), "Making pictures: " +
                                  std::to_string(window->libraryWork->pictures()->done()) + total);

    click(*window->statusBar->pauseButton());
    ASSERT_TRUE(window->libraryWork->pictures());
    EXPECT_TRUE(window->libraryWork->pictures()->paused());
    EXPECT_EQ(labelOf(*window->statusBar->pauseButton()), "Go On");
    // The pictures being drawn are finished; then nothing more is made.
    ASSERT_TRUE(testing_support::runEventsUntil(
        [] { return sharedBackgroundPool().running(BackgroundWork::LibraryPictures) == 0; }));
    // Read only once no picture is being drawn, since those in hand at the click still count. With
    // 5 done and 2 being drawn, for example, the number to hold steady is 7.
    const std::size_t pausedAt = window->libraryWork->pictures()->done();
    ASSERT_LT(pausedAt, static_cast<std::size_t>(kBoxes));
    testing_support::pumpEvents(0.5);
    EXPECT_EQ(window->libraryWork->pictures()->done(), pausedAt);
    // The boxes can all be drawn, so the number done must equal the number of current pictures in
    // the cache.
    EXPECT_EQ(filesWithPictures(ThumbnailSize::Normal), static_cast<int>(pausedAt));
    EXPECT_EQ(picturesText(), "Pictures paused at " + std::to_string(pausedAt) + total);
    testing_support::drawNow(*window->mainWindow);
    testing_support::saveScreenshot(*window->mainWindow, "library-pictures-paused");

    click(*window->statusBar->pauseButton());
    EXPECT_EQ(labelOf(*window->statusBar->pauseButton()), "Pause");
    // The end of a pass shows as `pictures()` turning null, so the condition tests that and does
    // not look inside the pass.
    ASSERT_TRUE(testing_support::runEventsUntil([this] { return !window->libraryWork->pictures(); },
                                                120.0));
    EXPECT_EQ(filesWithPictures(ThumbnailSize::Normal), kBoxes);
    // The list's size only: the preview's large pictures are made when a file is hovered.
    EXPECT_EQ(filesWithPictures(ThumbnailSize::Large), 0);
    EXPECT_EQ(picturesText(), "");
    EXPECT_FALSE(window->statusBar->pauseButton()->visible());
    EXPECT_FALSE(window->statusBar->stopButton()->visible());

    // Asked again with every picture current: nothing to draw, and done at once.
    chooseMenuItem(kCommand);
    ASSERT_TRUE(
        testing_support::runEventsUntil([this] { return !window->libraryWork->pictures(); }));
}

// Stopping differs from pausing in that the pass itself is gone after the click, and nothing is
// left running or queued in the shared pool. The test does not wait for this, so a stop that only
// asked the work to end would fail here.
TEST_F(LibraryPicturesWindow, StopEndsTheThumbnailersAtOnceAndNothingMoreIsMade) {
    chooseMenuItem(kCommand);
    ASSERT_TRUE(testing_support::runEventsUntil(
        [this] { return window->libraryWork->pictures()->done() > 0; }));
    click(*window->statusBar->stopButton());
    EXPECT_FALSE(window->libraryWork->pictures());
    EXPECT_EQ(picturesText(), "");
    EXPECT_FALSE(window->statusBar->stopButton()->visible());
    EXPECT_EQ(sharedBackgroundPool().running(BackgroundWork::LibraryPictures), 0u);
    EXPECT_EQ(sharedBackgroundPool().queued(BackgroundWork::LibraryPictures), 0u);
    // Counted once after the stop and again after a second of events, so a picture arriving late
    // would show as a difference.
    const int made = filesWithPictures(ThumbnailSize::Normal);
    EXPECT_LT(made, kBoxes);
    testing_support::pumpEvents(1.0);
    EXPECT_EQ(filesWithPictures(ThumbnailSize::Normal), made);
}

TEST_F(LibraryPicturesWindow, OpeningAnotherLibraryStopsThePictures) {
    chooseMenuItem(kCommand);
    ASSERT_TRUE(testing_support::runEventsUntil(
        [this] { return window->libraryWork->pictures()->done() > 0; }));
    CapturedStream output(std::cout);
    // The answers are set before the callback, which takes them while it runs.
    dialogs.files = {(folder / "other.db").string()};
    dialogs.choices = {1};
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_FALSE(window->libraryWork->pictures());
    EXPECT_EQ(picturesText(), "");
    EXPECT_EQ(sharedBackgroundPool().running(BackgroundWork::LibraryPictures), 0u);
}

// The list's own pictures are reported in the same field as the library's pass, but without the
// buttons. The pass is never started here, so the text can come only from the list.
TEST_F(LibraryPicturesWindow, TheListsOwnPicturesAreToldWhileTheyAreMade) {
    window->libraryWork->stopMeasuring();
    ASSERT_NE(fileBrowser, nullptr);
    fileBrowser->showThumbnails(true);
    testing_support::drawNow(*window->mainWindow);
    ASSERT_TRUE(testing_support::runEventsUntil(
        [this] { return window->listThumbnails->picturesBeingMade() > 0; }));
    // Taken once, so that the checks below look at the same text.
    const std::string text = picturesText();
    EXPECT_EQ(text, window->listThumbnails->statusText());
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(text.rfind("Making ", 0), 0u) << text;
    EXPECT_NE(text.find(" pictures\u2026"), std::string::npos) << text;
    // Nothing to pause or stop: turning the pictures off does that.
    EXPECT_FALSE(window->statusBar->pauseButton()->visible());
    ASSERT_TRUE(
        testing_support::runEventsUntil([this] { return window->listThumbnails->settled(); }));
    EXPECT_EQ(picturesText(), "");
    // The lines in view and two screens below them, of a list of 120.
    EXPECT_GT(filesWithPictures(ThumbnailSize::Normal), 0);
    EXPECT_LT(filesWithPictures(ThumbnailSize::Normal), kBoxes);
    fileBrowser->showThumbnails(false);
}

// Whether `widget` shows its whole label.
bool readWhole(const Fl_Widget& widget) {
    // `fl_width` measures in the current font, so the widget's own must be set first.
    fl_font(widget.labelfont(), widget.labelsize());
    // The cast drops the fraction and 4 pixels are added as a margin: a label 61.7 wide needs a
    // widget of at least 65.
    return widget.w() >= static_cast<int>(fl_width(widget.label())) + 4;
}

// The widgets lie side by side from the bar's left edge to its right, in the row at `top`.
void expectRow(const std::vector<const Fl_Widget*>& row, int top) {
    int left = 0;
    for (const Fl_Widget* widget : row) {
        EXPECT_TRUE(widget->visible()) << labelOf(*widget);
        EXPECT_EQ(widget->x(), left) << labelOf(*widget);
        EXPECT_EQ(widget->y(), top) << labelOf(*widget);
        EXPECT_EQ(widget->h(), 24) << labelOf(*widget);
        left += widget->w();
    }
    EXPECT_EQ(left, 500);
}

const char* const kBigCounts = "385,000 of 385,000 files \u00b7 312 tags \u00b7 Match All";
const char* const kBigMeasuring = "Measuring 120001 of 385000 models";
const char* const kBigPictures = "Pictures paused at 120,000 of 385,000";

// At the shipped size the pictures being made have the bar's third row, a large library's
// numbers and the buttons read whole there, and the measuring and the counts keep the second as
// they have it without pictures.
TEST(LibraryPicturesStatus, TheShippedBarGivesThePicturesARowOfTheirOwn) {
    // The bar is made before `end()`, which makes it a child of the window. Declared second, it is
    // destroyed first and leaves the window, which would otherwise try to delete it.
    Fl_Window window(500, 72);
    StatusBar bar(0, 0, 500, 72);
    window.end();
    bar.setCountsText(kBigCounts);
    bar.setWorkText(kBigMeasuring);
    EXPECT_FALSE(bar.picturesField()->visible());
    bar.setPicturesText(kBigPictures, WorkControls::Paused);
    EXPECT_EQ(labelOf(*bar.pauseButton()), "Go On");
    // 72 pixels hold three rows of 24, with tops at 0, 24 and 48.
    expectRow({bar.modelField()}, 0);
    expectRow({bar.workField(), bar.countsField()}, 24);
    expectRow({bar.picturesField(), bar.pauseButton(), bar.stopButton()}, 48);
    // The casts give the braced list a single element type, which the loop needs in order to
    // deduce it.
    for (const Fl_Widget* widget : {static_cast<const Fl_Widget*>(bar.picturesField()),
                                    static_cast<const Fl_Widget*>(bar.pauseButton()),
                                    static_cast<const Fl_Widget*>(bar.stopButton())}) {
        EXPECT_TRUE(readWhole(*widget)) << labelOf(*widget);
    }
    bar.setPicturesText("", WorkControls::Hidden);
    EXPECT_FALSE(bar.picturesField()->visible());
    EXPECT_FALSE(bar.pauseButton()->visible());
    EXPECT_FALSE(bar.stopButton()->visible());
}

// In a bar of two rows (a window a little smaller than the shipped one) they share the second:
// the pictures and the buttons read whole, the measuring and the counts keep a part, the
// counts' whole text under the pointer.
TEST(LibraryPicturesStatus, InABarOfTwoRowsThePicturesShareTheMeasuringsRow) {
    // 48 pixels hold two rows of 24, so there is no third row for the pictures to take.
    Fl_Window window(500, 48);
    StatusBar bar(0, 0, 500, 48);
    window.end();
    bar.setCountsText(kBigCounts);
    bar.setWorkText("Measuring 1201 of 3850 models");
    bar.setPicturesText("Making pictures: 1,200 of 3,850", WorkControls::Running);
    EXPECT_EQ(labelOf(*bar.pauseButton()), "Pause");
    expectRow({bar.modelField()}, 0);
    expectRow({bar.workField(), bar.picturesField(), bar.pauseButton(), bar.stopButton(),
               bar.countsField()},
              24);
    // The measuring may be cut short but keeps at least a quarter of the bar, 125 pixels.
    EXPECT_GE(bar.workField()->w(), 500 / 4);
    for (const Fl_Widget* widget : {static_cast<const Fl_Widget*>(bar.picturesField()),
                                    static_cast<const Fl_Widget*>(bar.pauseButton()),
                                    static_cast<const Fl_Widget*>(bar.stopButton())}) {
        EXPECT_TRUE(readWhole(*widget)) << labelOf(*widget);
    }
    EXPECT_GE(bar.countsField()->w(), 40);
    EXPECT_STREQ(bar.countsField()->tooltip(), kBigCounts);
    // Done: the row is the measuring's and the counts' again.
    bar.setPicturesText("", WorkControls::Hidden);
    expectRow({bar.workField(), bar.countsField()}, 24);
}

// Calls the work directly on a window that has no library. It must answer with one alert and start
// no pass.
TEST(LibraryPicturesCommand, WithoutALibraryItSaysSo) {
    const std::unique_ptr<MainWindow> window = testing_support::buildLibraryWindow();
    testing_support::ScriptedDialogs dialogs;
    window->libraryWork->makePictures();
    EXPECT_FALSE(window->libraryWork->pictures());
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].find("alert: Please select or create a database"), 0u)
        << dialogs.asked[0];
}

// Three good boxes and one broken file go through a pass whose first limit is too small for any of
// them. The boxes can then become current only through a second try with more memory, while the
// broken file must fail that too.
TEST(LibraryPicturesPass, AFileThatFailsUnderTheSmallAddressSpaceIsDrawnAloneUnderTheFullOne) {
    const TemporaryFolder folder;
    const fs::path models = folder / "Models";
    testing_support::writeBoxModels(models, 3);
    std::vector<std::string> paths;
    for (int i = 1; i <= 3; ++i) {
        paths.push_back((models / ("box " + std::to_string(i) + ".stl")).string());
    }
    paths.push_back(folder.write("Models/broken.stl", "solid broken\nfacet\n").string());
    const ThumbnailCache cache((folder / "cache").string());
    // The pool and the cache are declared before the pass that uses them, so they outlive it.
    BackgroundPool pool(2);
    LibraryPictures pictures(paths, pool, cache);
    // Too little for the thumbnailer to draw anything at all.
    pictures.smallAddressSpace = std::size_t(64) << 20;
    CapturedStream quiet(std::cerr);
    pictures.start();
    ASSERT_TRUE(testing_support::runEventsUntil([&] { return pictures.finished(); }));
    // `done` counts the failed file too, `made` only the pictures that were drawn: 4 against 3.
    EXPECT_EQ(pictures.done(), 4u);
    EXPECT_EQ(pictures.made(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cache.lookup(paths[i], ThumbnailSize::Normal).state, ThumbnailState::Current)
            << paths[i];
    }
    // A file broken whatever its memory keeps its failure.
    EXPECT_EQ(cache.lookup(paths[3], ThumbnailSize::Normal).state, ThumbnailState::Failed);
}

}  // namespace
