#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/DatabaseSelection.h"
#include "app/MainWindow.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "lists/LibraryLists.h"
#include "support/GuiSupport.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "widgets/FileListBrowser.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::Pixel;

// What of the file list's inside is drawn in another colour than its background.
struct ListInk {
    int pixels = 0;
    int top = 0;
    int bottom = 0;
    // The ink's darkest sum of red, green and blue.
    int darkest = 3 * 255;
};

ListInk inkInFileList(Fl_Window& window, int fromY) {
    testing_support::drawNow(window);
    const testing_support::WindowPixels pixels(window);
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    Fl::get_color(fileBrowser->color(), red, green, blue);
    const int inset = Fl::box_dx(fileBrowser->box()) + 1;
    // Below the header, where the lines would be.
    const int linesTop = fileBrowser->y() + Fl::box_dy(fileBrowser->box());
    ListInk ink;
    for (int y = std::max(fromY, linesTop); y < fileBrowser->y() + fileBrowser->h() - inset; ++y) {
        for (int x = fileBrowser->x() + inset; x < fileBrowser->x() + fileBrowser->w() - inset;
             ++x) {
            const Pixel pixel = pixels.at(x, y);
            if (std::abs(pixel.red - red) + std::abs(pixel.green - green) +
                    std::abs(pixel.blue - blue) <=
                24) {
                continue;
            }
            if (ink.pixels == 0) {
                ink.top = y;
            }
            ++ink.pixels;
            ink.bottom = y;
            ink.darkest = std::min(ink.darkest, pixel.red + pixel.green + pixel.blue);
        }
    }
    return ink;
}

int textColourSum() {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    Fl::get_color(fileBrowser->textcolor(), red, green, blue);
    return red + green + blue;
}

int listLineHeight() {
    fl_font(fileBrowser->textfont(), fileBrowser->textsize());
    return fl_height();
}

class FirstStart : public ::testing::Test {
protected:
    void SetUp() override {
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
    }

    std::string workText() const {
        const char* label = window->statusBar->workField()->label();
        return label != nullptr ? label : "";
    }

    testing_support::TemporaryFolder folder;
    testing_support::WorkingDirectory workingDirectory{folder.path()};
    testing_support::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// The text is drawn in the list's empty area, never a line; it is muted and wrapped to the list.
TEST_F(FirstStart, TheEmptyListSaysWhatToDoFirstUntilItHasLines) {
    EXPECT_EQ(fileBrowser->emptyText(), kNoLibraryText);
    EXPECT_EQ(fileBrowser->size(), 0);
    const ListInk noLibrary = inkInFileList(*window->mainWindow, 0);
    ASSERT_GT(noLibrary.pixels, 0) << "the text is drawn";
    EXPECT_GT(noLibrary.bottom - noLibrary.top, listLineHeight()) << "wrapped onto lines";
    EXPECT_GT(noLibrary.darkest, textColourSum() + 60) << "lighter than the lines' text";
    testing_support::saveScreenshot(*window->mainWindow, "first-start-no-library");

    // A new library: nothing to show yet, and it says how to import.
    dialogs.files = {(folder / "library.db").string()};
    dialogs.choices = {1};
    {
        CapturedStream output(std::cout);
        selectDatabaseCallback(nullptr, nullptr);
    }
    ASSERT_TRUE(databaseLoaded);
    EXPECT_EQ(fileBrowser->emptyText(), kEmptyLibraryText);
    EXPECT_EQ(fileBrowser->size(), 0);
    EXPECT_GT(inkInFileList(*window->mainWindow, 0).pixels, 0);

    fs::copy(fs::path(MESHKEEP_FIXTURES_DIR) / "library", folder / "Models",
             fs::copy_options::recursive);
    dialogs.files = {(folder / "Models").string()};
    {
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        runFileLoaderCallback(nullptr, nullptr);
    }
    ASSERT_EQ(fileBrowser->size(), 4);
    EXPECT_TRUE(fileBrowser->emptyText().empty());
    // The four lines take the list's top; its lower half is empty.
    ASSERT_LT(8 * listLineHeight(), fileBrowser->h() / 2);
    const int belowLines = fileBrowser->y() + fileBrowser->h() / 2;
    EXPECT_EQ(inkInFileList(*window->mainWindow, belowLines).pixels, 0)
        << "no text under the lines";

    // A filter that lets none through is no empty library.
    testing_support::typeInto(*fileFilterInput, "no such file");
    EXPECT_EQ(fileBrowser->size(), 0);
    EXPECT_TRUE(fileBrowser->emptyText().empty());
    EXPECT_EQ(inkInFileList(*window->mainWindow, 0).pixels, 0);
    testing_support::waitForMeasuring();
}

struct FilterCase {
    const char* name;
    Fl_Input* (*input)();
};

class FilterWithoutLibrary : public FirstStart, public ::testing::WithParamInterface<FilterCase> {};

// The keys stay in the input, no window pops up to take the later ones, and the status bar says
// what is missing.
TEST_P(FilterWithoutLibrary, KeepsTheKeysAndSaysToOpenALibraryFirst) {
    Fl_Input& input = *GetParam().input();
    testing_support::typeInto(input, "2");
    testing_support::typeInto(input, "20");
    EXPECT_EQ(std::string(input.value()), "20");
    EXPECT_EQ(Fl::focus(), &input);
    EXPECT_EQ(Fl::modal(), nullptr);
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(workText(), kOpenLibraryFirstText);
    EXPECT_EQ(fileBrowser->size(), 0);

    // Once a library is open the status bar has other things to say.
    input.value("");
    dialogs.files = {(folder / "library.db").string()};
    dialogs.choices = {1};
    {
        CapturedStream output(std::cout);
        selectDatabaseCallback(nullptr, nullptr);
    }
    ASSERT_TRUE(databaseLoaded);
    dialogs.asked.clear();
    EXPECT_NE(workText(), kOpenLibraryFirstText);
    testing_support::typeInto(input, "2");
    EXPECT_NE(workText(), kOpenLibraryFirstText);
    EXPECT_TRUE(dialogs.asked.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FilterWithoutLibrary,
    ::testing::Values(FilterCase{"TagFilter", [] { return tagFilterInput.get(); }},
                      FilterCase{"FileFilter", [] { return fileFilterInput.get(); }},
                      FilterCase{"FitsIn", [] { return fileBrowser->fitsInInput; }}),
    testing_support::CaseName());

}  // namespace
