#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "background/BackgroundPool.h"
#include "lists/BrowserState.h"
#include "loader/LoaderLimits.h"
#include "support/GuiSupport.h"
#include "support/TemporaryFolder.h"
#include "support/TestSupport.h"
#include "support/WatchedFifo.h"
#include "widgets/FileListBrowser.h"
#include "widgets/ThumbnailPopup.h"
#include "work/ListThumbnails.h"

namespace fs = std::filesystem;

namespace {

using testing_support::runEventsUntil;

using testing_support::drawNow;
using testing_support::Pixel;
using testing_support::pumpEvents;
using testing_support::showAndWait;
using testing_support::TemporaryFolder;
using testing_support::WatchedFifo;
using testing_support::WindowPixels;

const std::string kThumbnailer = std::string(MESHKEEP_RUNTIME_DIR) + "/meshkeep-thumbnailer";

// The list's box and heights, which the list keeps to itself, for the test to measure with.
class MeasuredList : public FileListBrowser {
public:
    using FileListBrowser::FileListBrowser;
    using FileListBrowser::full_height;
    using FileListBrowser::incr_height;
    using Fl_Browser_::bbox;
};

// A window with the file list alone, showing three models (the third no model at all) from a
// list of its own, with pictures made into a cache folder of the test's.
class ListWithThumbnails : public testing::Test {
protected:
    void SetUp() override {
        const char* models[] = {"box_x10_to_30_binary.stl", "tetrahedron_ascii.stl",
                                "not_a_model.stl"};
        for (const char* model : models) {
            const fs::path copy = folder / "models" / model;
            fs::create_directories(copy.parent_path());
            fs::copy_file(std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/" + model, copy);
            files.emplace_back(model, copy.string());
        }
        window = std::make_unique<Fl_Window>(320, 360, "Thumbnails");
        list = new MeasuredList(10, 10, 300, 340);
        list->color(FL_WHITE);
        window->end();
        list->showFiles(files);
    }

    void TearDown() override {
        list->useThumbnails(nullptr, false);
        window.reset();
    }

    ShownPicture small(std::size_t index) { return thumbnails.smallPicture(files[index].second); }

    // Where the pointer goes for the preview tests: a place in the lines' left part, the middle
    // of the first line and the lines' height.
    struct HoverPlaces {
        int x = 0;
        int firstLineY = 0;
        int lineHeight = 0;
    };
    // Shows the window with the preview on and no pictures in the lines.
    HoverPlaces showForHovering() {
        list->useThumbnails(&thumbnails, false);
        window->position(100, 100);
        showAndWait(*window);
        int boxX = 0;
        int boxY = 0;
        int boxW = 0;
        int boxH = 0;
        list->bbox(boxX, boxY, boxW, boxH);
        // The rows as the list lays them out in its own font.
        int firstTop = 0;
        int lineHeight = 0;
        list->fileRowOfLine(1, firstTop, lineHeight);
        int secondTop = 0;
        int secondHeight = 0;
        list->fileRowOfLine(2, secondTop, secondHeight);
        EXPECT_EQ(secondTop - firstTop, lineHeight);
        return {boxX + 20, firstTop + lineHeight / 2, lineHeight};
    }

    // The top left corner of line `line`'s picture, in the window.
    void pictureCorner(int line, int& x, int& y) {
        int boxX = 0;
        int boxY = 0;
        int boxW = 0;
        int boxH = 0;
        list->bbox(boxX, boxY, boxW, boxH);
        x = boxX + 2;
        y = boxY + (line - 1) * FileListBrowser::kPictureLineHeight +
            (FileListBrowser::kPictureLineHeight - kListPictureSide) / 2;
    }

    // The share of line `line`'s picture pixels that are `picture` laid over `background`.
    // The share of the picture's place on `line` that shows `picture` over `background`; with
    // `modelOnly`, of the pixels the model covers (its transparent rest shows the background
    // either way).
    double matchingShare(const WindowPixels& pixels, int line, const RgbaImage& picture,
                         Fl_Color background, bool modelOnly = false) {
        std::vector<unsigned char> expected(kListPictureSide * kListPictureSide * 3);
        blendOver(picture, Fl::get_color(background), expected.data());
        int x0 = 0;
        int y0 = 0;
        pictureCorner(line, x0, y0);
        int matching = 0;
        int counted = 0;
        for (int y = 0; y < kListPictureSide; ++y) {
            for (int x = 0; x < kListPictureSide; ++x) {
                const std::size_t at = static_cast<std::size_t>(y * kListPictureSide + x);
                if (modelOnly && picture.pixels[at * 4 + 3] < 128) {
                    continue;
                }
                ++counted;
                const Pixel seen = pixels.at(x0 + x, y0 + y);
                const unsigned char* wanted = &expected[at * 3];
                matching += std::abs(seen.red - wanted[0]) <= 8 &&
                            std::abs(seen.green - wanted[1]) <= 8 &&
                            std::abs(seen.blue - wanted[2]) <= 8;
            }
        }
        return counted > 0 ? double(matching) / counted : 0.0;
    }

    TemporaryFolder folder;
    FileList files;
    BackgroundPool pool{2};
    ListThumbnails thumbnails{pool, ThumbnailCache((folder / "cache").string(), kThumbnailer)};
    std::unique_ptr<Fl_Window> window;
    MeasuredList* list = nullptr;
};

void movePointerTo(Fl_Window& window, int x, int y, int event = FL_MOVE) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window.x_root() + x;
    Fl::e_y_root = window.y_root() + y;
    Fl::handle(event, &window);
}

TEST_F(ListWithThumbnails, LineNShowsThePictureOfElementNMinusOneAndEveryLineHasOneHeight) {
    list->useThumbnails(&thumbnails, true);
    showAndWait(*window);
    ASSERT_TRUE(runEventsUntil([&] {
        return small(0).state == PictureState::Ready && small(1).state == PictureState::Ready &&
               small(2).state == PictureState::NoPicture;
    })) << "pictures not made";
    EXPECT_EQ(list->full_height(), 3 * FileListBrowser::kPictureLineHeight);
    drawNow(*window);
    {
        const WindowPixels pixels(*window);
        // The box's picture on line 1 and the tetrahedron's on line 2, not the other way round.
        EXPECT_GT(matchingShare(pixels, 1, *small(0).picture, FL_WHITE), 0.95);
        EXPECT_GT(matchingShare(pixels, 2, *small(1).picture, FL_WHITE), 0.95);
        EXPECT_LT(matchingShare(pixels, 1, *small(1).picture, FL_WHITE), 0.9);
        EXPECT_LT(matchingShare(pixels, 2, *small(0).picture, FL_WHITE), 0.9);
        // Line 3's file has no picture: none of the model's orange in its place.
        int orange = 0;
        int corner = 0;
        int cornerY = 0;
        pictureCorner(3, corner, cornerY);
        for (int y = 0; y < kListPictureSide; ++y) {
            for (int x = 0; x < kListPictureSide; ++x) {
                const Pixel seen = pixels.at(corner + x, cornerY + y);
                orange += seen.red > seen.green + 40 && seen.green > seen.blue + 20;
            }
        }
        EXPECT_EQ(orange, 0);
    }

    // A selected line still shows its own file's picture, over the selection's colour.
    list->select(2);
    drawNow(*window);
    {
        const WindowPixels pixels(*window);
        EXPECT_GT(matchingShare(pixels, 2, *small(1).picture, list->selection_color()), 0.95);
        EXPECT_GT(matchingShare(pixels, 1, *small(0).picture, FL_WHITE), 0.95);
    }

    testing_support::saveScreenshot(*window, "list-thumbnails");

    // Without pictures the lines are as before.
    list->showThumbnails(false);
    EXPECT_LT(list->full_height(), 3 * FileListBrowser::kPictureLineHeight);
    drawNow(*window);
    const WindowPixels plain(*window);
    const std::vector<std::uint8_t>& picture = small(0).picture->pixels;
    int opaque = 0;
    for (std::size_t alpha = 3; alpha < picture.size(); alpha += 4) {
        opaque += picture[alpha] >= 128;
    }
    ASSERT_GT(opaque, 0);
    EXPECT_LT(matchingShare(plain, 1, *small(0).picture, FL_WHITE, true), 0.5);
}

TEST_F(ListWithThumbnails, FifosInTheCacheLeaveTheWindowAnsweringAndThePicturesAreMadeAgain) {
    // The box's pictures, of either size, and the tetrahedron's failure record are FIFOs, which
    // another program could have made there.
    const ThumbnailCache cache((folder / "cache").string(), kThumbnailer);
    std::vector<std::unique_ptr<WatchedFifo>> fifos;
    std::vector<fs::path> places;
    const std::string boxUri = thumbnailSourceOf(files[0].second).uri;
    for (const ThumbnailSize size : {ThumbnailSize::Normal, ThumbnailSize::Large}) {
        places.emplace_back(cache.picturePath(boxUri, size));
    }
    places.emplace_back(cache.failurePath(thumbnailSourceOf(files[1].second).uri));
    for (const fs::path& place : places) {
        fs::create_directories(place.parent_path());
        fifos.push_back(std::make_unique<WatchedFifo>(place));
    }
    const testing_support::CapturedStream errors(std::cerr);
    list->useThumbnails(&thumbnails, true);
    showAndWait(*window);
    ASSERT_TRUE(runEventsUntil([&] {
        return small(0).state == PictureState::Ready && small(1).state == PictureState::Ready;
    })) << errors.text();
    for (const auto& fifo : fifos) {
        EXPECT_FALSE(fifo->opened()) << fifo->path();
    }
    drawNow(*window);
    const WindowPixels pixels(*window);
    EXPECT_GT(matchingShare(pixels, 1, *small(0).picture, FL_WHITE), 0.95);
    EXPECT_GT(matchingShare(pixels, 2, *small(1).picture, FL_WHITE), 0.95);
    EXPECT_NE(errors.text().find(": not a regular file\n"), std::string::npos) << errors.text();
}

TEST_F(ListWithThumbnails, TheLinesReadTheNormalPicturesAndOnlyThePreviewALargeOne) {
    const ThumbnailCache cache((folder / "cache").string(), kThumbnailer);
    list->useThumbnails(&thumbnails, true);
    window->position(100, 100);
    showAndWait(*window);
    ASSERT_TRUE(runEventsUntil([&] { return thumbnails.settled(); })) << "pictures not made";
    for (std::size_t i : {0, 1}) {
        const ThumbnailLookup normal = cache.lookup(files[i].second, ThumbnailSize::Normal);
        ASSERT_EQ(normal.state, ThumbnailState::Current) << i;
        EXPECT_EQ(readPngFile(normal.picture, 128).image.width, 128);
        EXPECT_EQ(cache.lookup(files[i].second, ThumbnailSize::Large).state,
                  ThumbnailState::Missing)
            << i;
        EXPECT_EQ(small(i).state, PictureState::Ready);
    }
    EXPECT_FALSE(fs::exists(folder / "cache" / "large"));

    // Resting on line 2 makes that file's large picture, and no other.
    int boxX = 0;
    int boxY = 0;
    int boxW = 0;
    int boxH = 0;
    list->bbox(boxX, boxY, boxW, boxH);
    movePointerTo(*window, boxX + 80, boxY + FileListBrowser::kPictureLineHeight * 3 / 2);
    ASSERT_TRUE(runEventsUntil([&] { return list->previewShown(); })) << "no preview";
    EXPECT_EQ(list->hoveredLine(), 2);
    const ShownPicture large = thumbnails.largePicture(files[1].second);
    ASSERT_EQ(large.state, PictureState::Ready);
    EXPECT_EQ(large.picture->width, 256);
    EXPECT_EQ(cache.lookup(files[1].second, ThumbnailSize::Large).state, ThumbnailState::Current);
    EXPECT_EQ(cache.lookup(files[0].second, ThumbnailSize::Large).state, ThumbnailState::Missing);
}

TEST_F(ListWithThumbnails, TurningThePicturesOnOrOffKeepsTheTopLineAndTheCurrentLine) {
    for (int i = 0; i < 117; ++i) {
        const std::string name = "no-model-" + std::to_string(i) + ".stl";
        files.emplace_back(name, (folder / name).string());
        list->add(name.c_str());
    }
    list->useThumbnails(&thumbnails, false);
    showAndWait(*window);
    list->select(70);
    list->topline(60);
    drawNow(*window);
    ASSERT_EQ(list->topline(), 60);
    for (const bool pictures : {true, false, true}) {
        list->showThumbnails(pictures);
        drawNow(*window);
        EXPECT_EQ(list->topline(), 60) << (pictures ? "with" : "without") << " pictures";
        EXPECT_EQ(list->value(), 70);
        EXPECT_TRUE(list->selected(70));
        EXPECT_FALSE(list->selected(69));
    }
}

TEST_F(ListWithThumbnails, RestingOnALineShowsItsLargePictureBesideThePointerUntilItLeaves) {
    // Pictures in the lines or not, the preview works; here the cache is empty at first.
    const HoverPlaces places = showForHovering();
    Fl_Widget* focusBefore = Fl::focus();
    const int pointerX = places.x;
    const int lineHeight = places.lineHeight;
    const int secondLineY = places.firstLineY + lineHeight;
    movePointerTo(*window, pointerX, secondLineY);
    ASSERT_TRUE(runEventsUntil([&] { return list->previewShown(); })) << "no preview";
    EXPECT_EQ(list->hoveredLine(), 2);
    ThumbnailPopup& preview = *list->preview();
    // Beside the pointer, below and right of it, the whole picture on the screen.
    EXPECT_GT(preview.x(), window->x_root() + pointerX);
    EXPECT_GT(preview.y(), window->y_root() + secondLineY);
    EXPECT_LE(preview.x() - (window->x_root() + pointerX), 32);
    EXPECT_EQ(preview.w(), 258);
    EXPECT_NE(preview.override(), 0);
    EXPECT_EQ(Fl::focus(), focusBefore);
    drawNow(preview);
    {
        // The tetrahedron's picture: the model's orange in the middle, white at the corner.
        const WindowPixels pixels(preview);
        const ShownPicture large = thumbnails.largePicture(files[1].second);
        ASSERT_EQ(large.state, PictureState::Ready);
        int orange = 0;
        for (int y = 0; y < pixels.height(); y += 2) {
            for (int x = 0; x < pixels.width(); x += 2) {
                const Pixel seen = pixels.at(x, y);
                orange += seen.red > seen.green + 40 && seen.green > seen.blue + 20;
            }
        }
        EXPECT_GT(orange, 200);
        const Pixel corner = pixels.at(3, 3);
        EXPECT_EQ(corner.red + corner.green + corner.blue, 3 * 255);
    }

    // To the next line: gone at once; back and resting again: shown again, then leaving the list.
    movePointerTo(*window, pointerX, secondLineY + lineHeight);
    EXPECT_FALSE(list->previewShown());
    EXPECT_EQ(list->hoveredLine(), 0);
    movePointerTo(*window, pointerX, secondLineY);
    ASSERT_TRUE(runEventsUntil([&] { return list->previewShown(); }, 5.0));
    movePointerTo(*window, 315, 355, FL_MOVE);
    EXPECT_TRUE(runEventsUntil([&] { return !list->previewShown(); }, 5.0));

    // A scroll ends it as well.
    movePointerTo(*window, pointerX, secondLineY);
    ASSERT_TRUE(runEventsUntil([&] { return list->previewShown(); }, 5.0));
    list->handle(FL_MOUSEWHEEL);
    EXPECT_FALSE(list->previewShown());
}

TEST_F(ListWithThumbnails, AClickEndsThePreviewUntilThePointerRestsOnAnotherLine) {
    const HoverPlaces places = showForHovering();
    const int pointerX = places.x;
    const int firstLineY = places.firstLineY;
    const int secondLineY = firstLineY + places.lineHeight;
    movePointerTo(*window, pointerX, secondLineY);
    ASSERT_TRUE(runEventsUntil([&] { return list->previewShown(); })) << "no preview";

    // The toolkit follows a release with a move where the pointer is: the same line.
    testing_support::clickAt(*window, pointerX, secondLineY);
    movePointerTo(*window, pointerX + 1, secondLineY);
    EXPECT_FALSE(list->previewShown());
    pumpEvents(3 * FileListBrowser::kHoverDelay);
    EXPECT_FALSE(list->previewShown());
    EXPECT_EQ(list->hoveredLine(), 0);
    EXPECT_EQ(pool.running(BackgroundWork::Thumbnails) + pool.queued(BackgroundWork::Thumbnails),
              0u);

    movePointerTo(*window, pointerX, firstLineY);
    ASSERT_TRUE(runEventsUntil([&] { return list->previewShown(); })) << "no preview on line 1";
    EXPECT_EQ(list->hoveredLine(), 1);
}

TEST_F(ListWithThumbnails, AWindowClosingOverAStillPointerBringsNoPreviewAMoveAndRestDoes) {
    const HoverPlaces places = showForHovering();
    const int secondLineY = places.firstLineY + places.lineHeight;
    // On line 2, and before the rest is over a menu (from the keys) takes the pointer and
    // closes: the list is left, then entered again where the pointer was.
    movePointerTo(*window, places.x, secondLineY);
    movePointerTo(*window, places.x, secondLineY, FL_LEAVE);
    movePointerTo(*window, places.x, secondLineY, FL_ENTER);
    movePointerTo(*window, places.x, secondLineY, FL_MOVE);
    pumpEvents(3 * FileListBrowser::kHoverDelay);
    EXPECT_FALSE(list->previewShown());
    EXPECT_EQ(list->hoveredLine(), 0);

    // A real move to a line, then the rest: the preview comes.
    movePointerTo(*window, places.x, places.firstLineY);
    ASSERT_TRUE(runEventsUntil([&] { return list->previewShown(); }, 5.0));
    EXPECT_EQ(list->hoveredLine(), 1);
}

TEST_F(ListWithThumbnails, ANewListThatPutsAnotherFileUnderThePointerEndsThePreview) {
    const HoverPlaces places = showForHovering();
    movePointerTo(*window, places.x, places.firstLineY + places.lineHeight);
    ASSERT_TRUE(runEventsUntil([&] { return list->previewShown(); })) << "no preview";

    // As a filter refills the list: line 2 now stands for the first model.
    std::swap(files[0], files[1]);
    list->clear();
    for (const FileEntry& file : files) {
        list->add(file.first.c_str());
    }
    drawNow(*window);
    EXPECT_FALSE(list->previewShown());
    EXPECT_EQ(list->hoveredLine(), 0);
}

// A thumbnailer that draws nothing: it logs each file asked of it and answers that it failed,
// after a moment's work, so that a test sees every request the list makes of the pool.
std::string loggingThumbnailer(const TemporaryFolder& folder) {
    const fs::path script = folder.write("thumbnailer.sh",
                                         "#!/bin/bash\n"
                                         "while IFS= read -r -d '' input && IFS= read -r -d '' "
                                         "output; do\n"
                                         "  printf '%s\\n' \"$input\" >> '" +
                                             (folder / "asked.log").string() +
                                             "'\n"
                                             "  sleep 0.05\n"
                                             "  echo 'failed: not drawn here'\n"
                                             "done\n");
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

// The list's indexes of the files asked so far, in the order asked.
std::vector<std::size_t> askedLines(const TemporaryFolder& folder) {
    std::vector<std::size_t> lines;
    std::ifstream log(folder / "asked.log");
    std::string path;
    while (std::getline(log, path)) {
        const std::string name = fs::path(path).stem().string();
        lines.push_back(static_cast<std::size_t>(std::stoul(name.substr(name.find('-') + 1))));
    }
    return lines;
}

// A list of 10,000 models in a window that shows a few of them, with its pictures on.
class LongListWithThumbnails : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder / "models");
        for (std::size_t i = 0; i < kLines; ++i) {
            const std::string name = "part-" + std::to_string(i) + ".stl";
            const fs::path path = folder / "models" / name;
            std::ofstream(path) << "solid empty\nendsolid empty\n";
            files.emplace_back(name, path.string());
        }
        window = std::make_unique<Fl_Window>(320, 360, "Long list");
        list = new MeasuredList(10, 10, 300, 340);
        window->end();
        list->showFiles(files);
        // Every file fails: with no smaller address space to fall back from, each failure is
        // recorded at once and the requests counted are the list's alone.
        thumbnails.smallAddressSpace = kLoaderAddressSpaceLimit;
        list->useThumbnails(&thumbnails, true);
        showAndWait(*window);
    }

    void TearDown() override {
        list->useThumbnails(nullptr, false);
        window.reset();
    }

    // The lines wholly or partly in view, and the size of the window of lines served around
    // them: the screen itself and two more after it and before it.
    int linesInView() const {
        int boxX = 0;
        int boxY = 0;
        int boxW = 0;
        int boxH = 0;
        list->bbox(boxX, boxY, boxW, boxH);
        return (boxH + FileListBrowser::kPictureLineHeight - 1) /
               FileListBrowser::kPictureLineHeight;
    }

    static constexpr std::size_t kLines = 10000;
    TemporaryFolder folder;
    FileList files;
    BackgroundPool pool{3};
    ListThumbnails thumbnails{
        pool, ThumbnailCache((folder / "cache").string(), loggingThumbnailer(folder))};
    std::unique_ptr<Fl_Window> window;
    MeasuredList* list = nullptr;
};

TEST_F(LongListWithThumbnails, PicturesAreAskedForTheLinesInViewAndTwoScreensAroundThemOnly) {
    ASSERT_TRUE(runEventsUntil([&] { return thumbnails.settled(); }));
    const std::vector<std::size_t> atTop = askedLines(folder);
    const std::size_t screen = static_cast<std::size_t>(linesInView());
    // Every line in view, and the two screens after it; none before the top, none further.
    for (std::size_t line = 0; line < screen; ++line) {
        EXPECT_NE(std::find(atTop.begin(), atTop.end(), line), atTop.end()) << line;
    }
    EXPECT_GE(atTop.size(), 3 * screen);
    EXPECT_LE(atTop.size(), 3 * (screen + 2));
    for (const std::size_t line : atTop) {
        EXPECT_LT(line, 3 * (screen + 2)) << "asked far below the view";
    }
    // Each once: a failure is recorded, not asked again.
    EXPECT_EQ(std::set<std::size_t>(atTop.begin(), atTop.end()).size(), atTop.size());

    // Scrolled to the middle: the window moves with the view.
    list->topline(5001);
    drawNow(*window);
    ASSERT_TRUE(runEventsUntil([&] { return thumbnails.settled(); }));
    const std::vector<std::size_t> all = askedLines(folder);
    const std::vector<std::size_t> inMiddle(all.begin() + static_cast<long>(atTop.size()),
                                            all.end());
    EXPECT_GE(inMiddle.size(), 5 * screen);
    for (const std::size_t line : inMiddle) {
        EXPECT_GE(line + 2 * (screen + 2), std::size_t(5000)) << "asked far above the view";
        EXPECT_LT(line, 5000 + 3 * (screen + 2)) << "asked far below the view";
    }
    EXPECT_EQ(thumbnails.statusText(), "");
}

TEST_F(LongListWithThumbnails, AScrollDropsWhatWasQueuedForTheLinesLeftBehind) {
    // From place to place, each before its pictures are all made.
    list->topline(2001);
    drawNow(*window);
    ASSERT_TRUE(runEventsUntil([&] { return pool.running(BackgroundWork::Thumbnails) > 0; }));
    EXPECT_EQ(thumbnails.statusText().rfind("Making ", 0), 0u) << thumbnails.statusText();
    EXPECT_GT(thumbnails.picturesBeingMade(), 0u);
    for (const int top : {4001, 6001, 8001}) {
        list->topline(top);
        drawNow(*window);
        pumpEvents(0.05);
    }
    ASSERT_TRUE(runEventsUntil([&] { return thumbnails.settled(); }));
    const std::size_t reach = 3 * (static_cast<std::size_t>(linesInView()) + 2);
    std::size_t nearLastView = 0;
    for (const std::size_t line : askedLines(folder)) {
        // Near one of the places the list was shown at (the top by SetUp), never between them.
        const std::size_t fromPlace = line % 2000;
        EXPECT_TRUE(fromPlace < reach || fromPlace + reach > 2000) << line;
        nearLastView += line + reach >= 8000;
    }
    EXPECT_GE(nearLastView, reach / 3);
}

TEST_F(LongListWithThumbnails, TurningThePicturesOffStopsMakingThemAtOnce) {
    list->topline(1001);
    drawNow(*window);
    ASSERT_TRUE(runEventsUntil([&] { return pool.running(BackgroundWork::Thumbnails) > 0; }));
    list->showThumbnails(false);
    // Nothing queued, nothing drawing, no thumbnailer kept: before the event loop runs again.
    EXPECT_EQ(pool.queued(BackgroundWork::Thumbnails), 0u);
    EXPECT_EQ(pool.running(BackgroundWork::Thumbnails), 0u);
    EXPECT_EQ(pool.keptPrograms(), 0u);
    EXPECT_EQ(thumbnails.picturesBeingMade(), 0u);
    EXPECT_EQ(thumbnails.statusText(), "");
    const std::size_t asked = askedLines(folder).size();
    pumpEvents(0.5);
    list->topline(3001);
    drawNow(*window);
    pumpEvents(0.5);
    EXPECT_EQ(askedLines(folder).size(), asked);
    EXPECT_EQ(pool.running() + pool.queued(), 0u);
    EXPECT_TRUE(testing_support::noChildLeft());

    // On again: the lines in view are served where the list is now.
    list->showThumbnails(true);
    drawNow(*window);
    ASSERT_TRUE(runEventsUntil([&] { return thumbnails.settled(); }));
    const std::vector<std::size_t> all = askedLines(folder);
    ASSERT_GT(all.size(), asked);
    EXPECT_GE(all.back() + 2 * (static_cast<std::size_t>(linesInView()) + 2), std::size_t(3000));
}

}  // namespace
