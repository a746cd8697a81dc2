/*
 * Drives the real main window with clicks and FLTK events to check how a library's models are
 * measured in the background, how the status bar reports it and which facts reach the ModelFacts
 * table. The fixture builds the window and imports its models, so a test body starts with
 * measuring already under way. From there a test pauses, resumes, finishes or cuts off that pass,
 * then compares the pass's counters with the field texts, the rows in the database file or the
 * pixels drawn. Progress is awaited by running the event loop, so a test that needs finished facts
 * has to wait for them first, while one about interruption has to act before the pass ends.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/DatabaseSelection.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "lists/ModelStatus.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/ModelFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"
#include "work/LibraryWork.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::TemporaryFolder;

using testing_support::labelOf;

// The library holds one file more than this, the open cube, hence the kBoxes + 1 in the expected
// totals: 41 models.
constexpr int kBoxes = 40;

// The real main window at the shipped size, and a library of boxes and one open cube imported
// into it; the measuring starts as the import ends.
class MeasuringWindow : public testing::Test {
protected:
    void SetUp() override {
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
        testing_support::writeBoxModels(models, kBoxes);
        testing_support::Corners open = testing_support::boxCorners({0, 0, 0}, {20, 20, 20});
        // Each triangle takes three corners, so dropping six removes two triangles, one whole
        // face: 10 of the cube's 12 remain and the mesh is open.
        open.erase(open.begin(), open.begin() + 6);
        testing_support::writeBytes(models / "open.stl", testing_support::asciiStl(open));
        testing_support::createLibraryFrom(dialogs, folder / "library.db", models);
        // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on the
        // full list.
        ASSERT_EQ(fileBrowser->size(), kBoxes + 1);
    }

    void TearDown() override {
        // The window is null if building it failed or a test has reset it without making another.
        if (window) {
            window->libraryWork->stopMeasuring();
        }
    }

    std::string workText() const { return labelOf(*window->statusBar->workField()); }

    void clickWorkField() {
        Fl_Box& field = *window->statusBar->workField();
        testing_support::clickAt(*window->mainWindow, field.x() + field.w() / 2,
                                 field.y() + field.h() / 2);
    }

    // Scrolls the file's line to the top of the list and clicks it, as a person would.
    void showFile(const std::string& name) {
        const std::vector<std::string> lines = testing_support::linesOf(*fileBrowser);
        // The name has to match the whole line, so "box 3.stl" does not find "box 30.stl".
        const auto found = std::find(lines.begin(), lines.end(), name);
        ASSERT_NE(found, lines.end()) << name;
        const int line = static_cast<int>(found - lines.begin()) + 1;
        ASSERT_TRUE(testing_support::clickBrowserLineScrolledTo(*fileBrowser, line)) << name;
        // The model has to be loaded and the window redrawn before callers read the left field or
        // its pixels.
        ASSERT_TRUE(testing_support::waitForModelLoad(*objectViewer->model));
        testing_support::drawNow(*window->mainWindow);
    }

    // Pixels of the left field in the warning colour, as the X server shows them.
    int warningPixels() {
        // Drawing first makes the pixels read below show the current state of the field.
        testing_support::drawNow(*window->mainWindow);
        const testing_support::WindowPixels pixels(*window->mainWindow);
        unsigned char red = 0, green = 0, blue = 0;
        Fl::get_color(StatusBar::kWarningColour, red, green, blue);
        const Fl_Box& field = *window->statusBar->modelField();
        int count = 0;
        for (int y = field.y(); y < field.y() + field.h(); ++y) {
            for (int x = field.x(); x < field.x() + field.w(); ++x) {
                const testing_support::Pixel pixel = pixels.at(x, y);
                // Each channel may differ by up to 24, which still counts slightly blended text
                // edges; a channel of 200 accepts 176 to 224. The comparison yields 0 or 1, which
                // is added to the count.
                count += std::abs(pixel.red - red) <= 24 && std::abs(pixel.green - green) <= 24 &&
                         std::abs(pixel.blue - blue) <= 24;
            }
        }
        return count;
    }

    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // paths made from it, and the window goes before the dialogs and the folder it works with.
    TemporaryFolder folder;
    fs::path models = folder / "Models";
    testing_support::WorkingDirectory workingDirectory{folder.path()};
    testing_support::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MeasuringWindow, CentreFieldCountsTheModelsAndAClickPausesAndResumes) {
    const std::string total = " of " + std::to_string(kBoxes + 1) + " models";
    ASSERT_TRUE(window->libraryWork->measuring());
    // The pass begins a moment after the import has drawn its lists.
    EXPECT_EQ(workText(), "");
    ASSERT_TRUE(testing_support::waitForMeasuringToBegin());
    // The loaders of a few small files may have answered in the same turn.
    const std::string measuring = workText();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(measuring.rfind("Measuring ", 0), 0u) << measuring;
    EXPECT_NE(measuring.find(total), std::string::npos) << measuring;

    clickWorkField();
    EXPECT_TRUE(window->libraryWork->measuring()->paused());
    // Half a second of events would let a running pass start more files; an unchanged count shows
    // that the pause holds.
    const std::size_t started = window->libraryWork->measuring()->started();
    testing_support::pumpEvents(0.5);
    EXPECT_EQ(window->libraryWork->measuring()->started(), started);
    EXPECT_EQ(workText(),
              "Paused at " + std::to_string(window->libraryWork->measuring()->measured()) + total);
    // The window answers while the measuring waits: another file can be shown.
    showFile("box 3.stl");
    testing_support::saveScreenshot(*window->mainWindow, "measuring-paused");

    clickWorkField();
    EXPECT_FALSE(window->libraryWork->measuring()->paused());
    EXPECT_EQ(workText().rfind("Measuring ", 0), 0u) << workText();
    ASSERT_TRUE(testing_support::waitForMeasuring());
    // Exactly 41 starts over the whole pass means that pausing and resuming neither skipped a file
    // nor started one twice.
    EXPECT_EQ(window->libraryWork->measuring()->started(), static_cast<std::size_t>(kBoxes + 1));
    EXPECT_EQ(workText(), "");
    EXPECT_TRUE(testing_support::noChildLeft());
}

TEST_F(MeasuringWindow, ALibraryOpenedFromTheRecentListIsMeasuredAsWell) {
    ASSERT_TRUE(testing_support::waitForMeasuring());
    // The first pass is finished and stopped before its rows are deleted, so reopening finds all
    // 41 files without facts.
    window->libraryWork->stopMeasuring();
    testing_support::executeSql(folder / "library.db", "DELETE FROM ModelFacts");
    // As File / Recent Databases and the start-up's reopening open it.
    {
        CapturedStream output(std::cout);
        openRecentLibrary((folder / "library.db").string());
    }
    ASSERT_TRUE(testing_support::waitForMeasuringToBegin());
    EXPECT_NE(workText().find(" of " + std::to_string(kBoxes + 1) + " models"), std::string::npos)
        << workText();
    ASSERT_TRUE(testing_support::waitForMeasuring());
    EXPECT_EQ(window->libraryWork->measuring()->measured(), static_cast<std::size_t>(kBoxes + 1));
}

TEST_F(MeasuringWindow, LeftFieldAddsTheVolumeAndWarnsOfAnOpenMesh) {
    ASSERT_TRUE(testing_support::waitForMeasuring());
    showFile("box 5.stl");
    // The number in a box's name is its height in mm: 20 × 20 × 5 gives the 2,000 mm³ expected
    // here.
    EXPECT_EQ(labelOf(*window->statusBar->modelField()),
              "box 5.stl \u00b7 20 \u00d7 20 \u00d7 5 mm \u00b7 12 triangles \u00b7 grid 10 mm "
              "\u00b7 2,000 mm\u00b3 \u00b7 closed");
    EXPECT_EQ(window->statusBar->modelWarning(), "");
    EXPECT_EQ(warningPixels(), 0);

    showFile("open.stl");
    // The missing face lay in z = 0, where it added nothing to the volume.
    EXPECT_EQ(labelOf(*window->statusBar->modelField()),
              "open.stl \u00b7 20 \u00d7 20 \u00d7 20 mm \u00b7 10 triangles \u00b7 grid 10 mm "
              "\u00b7 8,000 mm\u00b3 \u00b7 ");
    // The warning is held apart from the label, which therefore ends in a bare separator above.
    EXPECT_EQ(window->statusBar->modelWarning(), "not closed: may not print");
    // The number of coloured pixels depends on how the text is drawn, so only a lower bound is
    // checked.
    EXPECT_GT(warningPixels(), 20);
    testing_support::saveScreenshot(*window->mainWindow, "measuring-open-mesh");
}

TEST_F(MeasuringWindow, AFileShownBeforeItIsMeasuredGainsItsFactsWhenTheyAreWritten) {
    // If the click comes before any loader has started, both counters are 0 and the loop below
    // ends at once.
    clickWorkField();
    ASSERT_TRUE(window->libraryWork->measuring()->paused());
    // The loaders running at the pause end; the files are measured in the list's order, so
    // the last is not among them.
    while (window->libraryWork->measuring()->measured() <
           window->libraryWork->measuring()->started()) {
        Fl::wait(0.01);
    }
    const std::string last = testing_support::linesOf(*fileBrowser).back();
    showFile(last);
    const std::string before = labelOf(*window->statusBar->modelField());
    // The sizes are in plain mm, so only a volume could put "mm³" in the label.
    EXPECT_EQ(before.find("mm\u00b3"), std::string::npos) << before;
    clickWorkField();
    ASSERT_TRUE(testing_support::waitForMeasuring());
    const std::string after = labelOf(*window->statusBar->modelField());
    // The file is not clicked again: the label must grow by itself, keeping its earlier text as an
    // unchanged beginning.
    ASSERT_EQ(after.rfind(before + " \u00b7 ", 0), 0u) << after;
    // Which file comes last depends on the list's order, so both kinds are handled.
    if (last == "open.stl") {
        EXPECT_EQ(after, before + " \u00b7 8,000 mm\u00b3 \u00b7 ");
        EXPECT_EQ(window->statusBar->modelWarning(), "not closed: may not print");
    } else {
        // Skips the four characters of "box "; the conversion stops at the dot, so "box 9.stl"
        // gives 9 and a volume of 400 × 9 = 3,600 mm³.
        const int height = std::stoi(last.substr(4));
        EXPECT_EQ(after,
                  before + " \u00b7 " + formatCubicMillimetres(400.0 * height) + " \u00b7 closed");
    }
}

TEST_F(MeasuringWindow, QuittingMidwayWritesEveryFactMeasuredAndTheNextStartGoesOn) {
    ASSERT_TRUE(window->libraryWork->measuring());
    while (window->libraryWork->measuring()->measured() < 3) {
        Fl::wait(0.01);
    }
    ASSERT_FALSE(window->libraryWork->measuring()->finished());
    // Taken right before the window is destroyed, with no events run in between, so it can be
    // compared with the rows written.
    const std::size_t measured = window->libraryWork->measuring()->measured();
    // Destroying the window stands for quitting; the file is read only afterwards, when the facts
    // must be in it.
    window.reset();
    EXPECT_FALSE(libraryWorkOf(fileBrowser.get()));
    EXPECT_TRUE(testing_support::noChildLeft());
    const std::string library = (folder / "library.db").string();
    EXPECT_EQ(testing_support::fileRows(library, "SELECT COUNT(*) FROM ModelFacts"),
              (testing_support::Rows{{std::to_string(measured)}}));

    window = testing_support::buildLibraryWindow();
    testing_support::showAndWait(*window->mainWindow);
    CapturedStream output(std::cout);
    dialogs.files = {library};
    selectDatabaseCallback(nullptr, nullptr);
    ASSERT_TRUE(testing_support::waitForMeasuringToBegin());
    // Only files without facts are left to do: if 5 were measured before quitting, the new pass
    // has 36.
    EXPECT_EQ(window->libraryWork->measuring()->total(),
              static_cast<std::size_t>(kBoxes + 1) - measured);
    ASSERT_TRUE(testing_support::waitForMeasuring());
    // Counting distinct files asks whether each of the 41 has facts, whichever of the two passes
    // wrote them.
    EXPECT_EQ(testing_support::fileRows(library, "SELECT COUNT(DISTINCT FileUID) FROM ModelFacts"),
              (testing_support::Rows{{std::to_string(kBoxes + 1)}}));
}

TEST_F(MeasuringWindow, AnotherLibraryStopsTheMeasuringOfTheFirst) {
    ASSERT_TRUE(window->libraryWork->measuring());
    // The switch only tests stopping if the first library's pass is still unfinished at this
    // point.
    ASSERT_FALSE(window->libraryWork->measuring()->finished());
    CapturedStream output(std::cout);
    dialogs.files = {(folder / "other.db").string()};
    dialogs.choices = {1};
    selectDatabaseCallback(nullptr, nullptr);
    // The new library is empty: nothing to measure, no loader left of the old one.
    EXPECT_TRUE(!window->libraryWork->measuring() ||
                window->libraryWork->measuring()->total() == 0);
    EXPECT_EQ(workText(), "");
    // Loaders of the old library may take a moment to end, so events are run until none is left.
    EXPECT_TRUE(testing_support::runEventsUntil(testing_support::noChildLeft));
}

}  // namespace
