#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "lists/ViewChoices.h"
#include "support/GuiSupport.h"
#include "support/SettingsInMemory.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/FileListBrowser.h"
#include "widgets/PaneDivider.h"
#include "widgets/WidgetHandles.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <FL/x.H>
#include <X11/Xutil.h>

namespace {

using testing_support::labelOf;

struct Box {
    int x, y, w, h;
    std::string what;
};

bool overlap(const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

std::string describe(const Box& box) {
    return box.what + " at " + std::to_string(box.x) + "," + std::to_string(box.y) + " " +
           std::to_string(box.w) + "x" + std::to_string(box.h);
}

// Every shown widget of the window and every label the window draws outside a widget, as
// drawn: the label measured in its own font and placed as its alignment places it. A label drawn
// inside its widget must fit the widget's width, unless the widget cuts it there.
std::vector<Box> drawnBoxes(const Fl_Window& window) {
    std::vector<Box> boxes;
    for (int i = 0; i < window.children(); ++i) {
        const Fl_Widget* child = window.child(i);
        if (!child->visible()) {
            continue;
        }
        const std::string name = labelOf(*child).empty() ? "unlabelled widget" : labelOf(*child);
        boxes.push_back({child->x(), child->y(), child->w(), child->h(), name});
        if (labelOf(*child).empty() || const_cast<Fl_Widget*>(child)->as_window() != nullptr) {
            continue;
        }
        int w = 0;
        int h = 0;
        child->measure_label(w, h);
        const Fl_Align align = child->align();
        if ((align & FL_ALIGN_INSIDE) != 0 || (align & 15) == 0) {
            if ((align & FL_ALIGN_CLIP) == 0) {
                EXPECT_LE(w, child->w()) << "the label of " << name << " leaves its widget";
            }
            continue;
        }
        const int centredX = child->x() + (child->w() - w) / 2;
        if ((align & FL_ALIGN_TOP) != 0) {
            boxes.push_back({centredX, child->y() - h, w, h, "label " + name});
        } else if ((align & FL_ALIGN_BOTTOM) != 0) {
            boxes.push_back({centredX, child->y() + child->h(), w, h, "label " + name});
        } else {
            ADD_FAILURE() << name << " has a label beside it, which this walk does not measure";
        }
    }
    return boxes;
}

// Nothing lies outside the window, and nothing drawn lies over anything else.
void expectNothingOverlaps(const Fl_Window& window, const std::string& when) {
    const std::vector<Box> boxes = drawnBoxes(window);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& box = boxes[i];
        EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.w <= window.w() &&
                    box.y + box.h <= window.h())
            << when << ": " << describe(box) << " lies outside the window";
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            EXPECT_FALSE(overlap(box, boxes[j]))
                << when << ": " << describe(box) << " overlaps " << describe(boxes[j]);
        }
    }
}

struct ListSizes {
    int tagsHeight, filesWidth, filesHeight, viewerWidth, viewerHeight;
};

ListSizes listSizes() {
    return {tagBrowser->h(), fileBrowser->w(), fileBrowser->h(), objectViewer->w(),
            objectViewer->h()};
}

class MainLayoutWalk : public ::testing::Test {
protected:
    void SetUp() override {
        WindowSettings shipped;
        shipped.width = 1010;
        shipped.height = 730;
        window = std::make_unique<MainWindow>(shipped);
        testing_support::showAndWait(*window->mainWindow);
    }

    // The window at a size, once it has been drawn there.
    void sizeTo(int width, int height) {
        window->mainWindow->size(width, height);
        testing_support::drawNow(*window->mainWindow);
        ASSERT_EQ(window->mainWindow->w(), width);
        ASSERT_EQ(window->mainWindow->h(), height);
    }

    // Where a bar is grabbed: its middle.
    static int middleX(const Fl_Widget& bar) { return bar.x() + bar.w() / 2; }
    static int middleY(const Fl_Widget& bar) { return bar.y() + bar.h() / 2; }

    testing_support::SettingsInMemory settings;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainLayoutWalk, AtEverySizeFromTheLeastUpNothingOverlapsAndAllLiesInTheWindow) {
    const struct {
        int width, height;
    } sizes[] = {{800, 560},  {1010, 730}, {1600, 1000}, {801, 561},  {857, 599},   {903, 647},
                 {1010, 560}, {800, 1000}, {1600, 560},  {1279, 811}, {1111, 1199}, {1597, 733}};
    for (const auto& size : sizes) {
        sizeTo(size.width, size.height);
        expectNothingOverlaps(*window->mainWindow,
                              std::to_string(size.width) + "x" + std::to_string(size.height));
    }
    // And with the fits-in input's label saying what it refuses, and a long library name.
    sizeTo(800, 560);
    testing_support::typeInto(*window->fitsInInput, "big");
    databaseNameBox->label("A library of printer parts with a very long name indeed.db");
    testing_support::drawNow(*window->mainWindow);
    ASSERT_STREQ(window->fitsInInput->label(), kFitsInRefusal);
    expectNothingOverlaps(*window->mainWindow, "800x560 with long labels");
}

TEST_F(MainLayoutWalk, TheListsAndTheRenderWindowTakeTheRoomTheWindowGains) {
    const ListSizes shipped = listSizes();
    EXPECT_GE(shipped.filesWidth, 360);
    sizeTo(1600, 1000);
    const ListSizes large = listSizes();
    EXPECT_EQ(large.tagsHeight, shipped.tagsHeight + 270);
    EXPECT_GT(large.filesWidth, shipped.filesWidth + 200);
    EXPECT_GT(large.viewerWidth, shipped.viewerWidth + 200);
    EXPECT_EQ(large.filesWidth + large.viewerWidth, shipped.filesWidth + shipped.viewerWidth + 590);
    EXPECT_EQ(large.filesHeight, shipped.filesHeight + 270);
    EXPECT_EQ(large.viewerHeight, shipped.viewerHeight + 270);
    // The left column keeps its width; back at the shipped size, everything is as it was.
    EXPECT_EQ(tagBrowser->w(), 200);
    sizeTo(1010, 730);
    const ListSizes again = listSizes();
    EXPECT_EQ(again.filesWidth, shipped.filesWidth);
    EXPECT_EQ(again.viewerWidth, shipped.viewerWidth);
    EXPECT_EQ(again.tagsHeight, shipped.tagsHeight);
}

TEST_F(MainLayoutWalk, TheWindowCannotBeMadeSmallerThanTheLeastUsableSize) {
    // What the window manager is told: it lets the user make the window no smaller.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(fl_display, fl_xid(window->mainWindow.get()), &hints, &supplied),
              0);
    EXPECT_NE(hints.flags & PMinSize, 0);
    EXPECT_EQ(hints.min_width, 800);
    EXPECT_EQ(hints.min_height, 560);
    EXPECT_EQ(kMinimumWindowWidth, 800);
    EXPECT_EQ(kMinimumWindowHeight, 560);
    // A configured size below it opens at the least size.
    WindowSettings tiny;
    tiny.width = 400;
    tiny.height = 300;
    window.reset();
    window = std::make_unique<MainWindow>(tiny);
    EXPECT_EQ(window->mainWindow->w(), 800);
    EXPECT_EQ(window->mainWindow->h(), 560);
}

TEST_F(MainLayoutWalk, DraggingTheBarsMovesOnlyTheirOwnEdgesAndLeavesNothingOverlapping) {
    const int tagsRight = tagBrowser->x() + tagBrowser->w();
    const int filesRight = fileBrowser->x() + fileBrowser->w();
    const int viewerRight = objectViewer->x() + objectViewer->w();
    const int fileTagsTop = fileTagsDisplay->y();

    // The bar between the left column and the file list, 60 pixels to the right.
    Fl_Window& frame = *window->mainWindow;
    testing_support::dragAt(frame, middleX(*window->tagsBar), middleY(*window->tagsBar),
                            middleX(*window->tagsBar) + 60, middleY(*window->tagsBar));
    testing_support::drawNow(frame);
    EXPECT_EQ(tagBrowser->x() + tagBrowser->w(), tagsRight + 60);
    EXPECT_EQ(tagFilterInput->w(), tagBrowser->w());
    EXPECT_EQ(fileBrowser->x() + fileBrowser->w(), filesRight);
    EXPECT_EQ(objectViewer->x() + objectViewer->w(), viewerRight);
    expectNothingOverlaps(frame, "left bar dragged");

    // The bar between the file list and the render window, 80 pixels to the left.
    testing_support::dragAt(frame, middleX(*window->viewerBar), middleY(*window->viewerBar),
                            middleX(*window->viewerBar) - 80, middleY(*window->viewerBar));
    testing_support::drawNow(frame);
    EXPECT_EQ(fileBrowser->x() + fileBrowser->w(), filesRight - 80);
    EXPECT_EQ(objectViewer->x() + objectViewer->w(), viewerRight);
    EXPECT_EQ(window->statusBar->w(), objectViewer->w());
    EXPECT_EQ(fileTagsDisplay->w(), fileBrowser->w());
    expectNothingOverlaps(frame, "middle bar dragged");

    // The bar above "Tags for File", 50 pixels up: the file list gives that height.
    const int filesHeight = fileBrowser->h();
    testing_support::dragAt(frame, middleX(*window->fileTagsBar), middleY(*window->fileTagsBar),
                            middleX(*window->fileTagsBar), middleY(*window->fileTagsBar) - 50);
    testing_support::drawNow(frame);
    EXPECT_EQ(fileTagsDisplay->y(), fileTagsTop - 50);
    EXPECT_EQ(fileBrowser->h(), filesHeight - 50);
    expectNothingOverlaps(frame, "file tags bar dragged");

    // Dragged far beyond what the window holds, every pane keeps a usable size.
    testing_support::dragAt(frame, middleX(*window->viewerBar), middleY(*window->viewerBar), 5,
                            middleY(*window->viewerBar));
    testing_support::dragAt(frame, middleX(*window->fileTagsBar), middleY(*window->fileTagsBar),
                            middleX(*window->fileTagsBar), 0);
    testing_support::drawNow(frame);
    EXPECT_GE(fileBrowser->w(), 200);
    EXPECT_GE(fileBrowser->h(), 120);
    expectNothingOverlaps(frame, "bars dragged to the ends");
    for (const auto& size : {std::pair{800, 560}, std::pair{1600, 1000}}) {
        sizeTo(size.first, size.second);
        expectNothingOverlaps(frame, "dragged, then " + std::to_string(size.first) + "x" +
                                         std::to_string(size.second));
    }
}

TEST_F(MainLayoutWalk, ABarShowsThePointerWhichWayItMoves) {
    Fl_Window& frame = *window->mainWindow;
    for (const PaneDivider* bar : {window->tagsBar, window->viewerBar, window->fileTagsBar}) {
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->parent(), &frame);
        EXPECT_NE(bar->tooltip(), nullptr);
    }
    EXPECT_EQ(window->tagsBar->direction(), PaneDivider::Direction::Across);
    EXPECT_EQ(window->viewerBar->direction(), PaneDivider::Direction::Across);
    EXPECT_EQ(window->fileTagsBar->direction(), PaneDivider::Direction::Down);
    // The pointer over a bar is what FLTK hands the bar: it takes the pointer's moves.
    Fl::e_x = middleX(*window->tagsBar);
    Fl::e_y = middleY(*window->tagsBar);
    Fl::e_x_root = frame.x_root() + Fl::e_x;
    Fl::e_y_root = frame.y_root() + Fl::e_y;
    Fl::handle(FL_MOVE, &frame);
    EXPECT_EQ(Fl::belowmouse(), window->tagsBar);
}

// The size, the place and the panes are kept when the window closes as Quit closes it, and a
// window built afterwards from the same configuration opens as the last one was left.
TEST_F(MainLayoutWalk, TheSizeAndPanesLeftAtQuitAreWhereTheNextWindowOpens) {
    sizeTo(1234, 801);
    Fl_Window& frame = *window->mainWindow;
    testing_support::dragAt(frame, middleX(*window->viewerBar), middleY(*window->viewerBar),
                            middleX(*window->viewerBar) + 45, middleY(*window->viewerBar));
    testing_support::dragAt(frame, middleX(*window->fileTagsBar), middleY(*window->fileTagsBar),
                            middleX(*window->fileTagsBar), middleY(*window->fileTagsBar) - 30);
    testing_support::drawNow(frame);
    const PaneSizes panes = window->panes();
    const ListSizes lists = listSizes();
    const int fileTagsHeight = fileTagsDisplay->h();
    const int x = frame.x();
    const int y = frame.y();

    quitCallback(nullptr, nullptr);
    EXPECT_FALSE(frame.shown());
    EXPECT_EQ((settings.values[{kMainWindowSection, kGeometryKey}]),
              std::to_string(x) + "," + std::to_string(y) + ",1234,801");
    EXPECT_EQ((settings.values[{kMainWindowSection, kPanesKey}]), paneSizesText(panes));

    window.reset();
    WindowSettings shipped;
    shipped.width = 1010;
    shipped.height = 730;
    window = std::make_unique<MainWindow>(shipped);
    testing_support::showAndWait(*window->mainWindow);
    EXPECT_EQ(window->mainWindow->w(), 1234);
    EXPECT_EQ(window->mainWindow->h(), 801);
    EXPECT_EQ(window->panes(), panes);
    const ListSizes restored = listSizes();
    EXPECT_EQ(restored.filesWidth, lists.filesWidth);
    EXPECT_EQ(restored.viewerWidth, lists.viewerWidth);
    EXPECT_EQ(restored.filesHeight, lists.filesHeight);
    EXPECT_EQ(fileTagsDisplay->h(), fileTagsHeight);
}

TEST_F(MainLayoutWalk, ARememberedGeometryOffTheScreenIsBroughtBackOntoIt) {
    window.reset();
    settings.values[{kMainWindowSection, kGeometryKey}] = "5000,-3000,20000,300";
    settings.values[{kMainWindowSection, kPanesKey}] = "not panes";
    WindowSettings shipped;
    shipped.width = 1010;
    shipped.height = 730;
    window = std::make_unique<MainWindow>(shipped);
    int screenX = 0;
    int screenY = 0;
    int screenW = 0;
    int screenH = 0;
    Fl::screen_work_area(screenX, screenY, screenW, screenH, 0, 0);
    EXPECT_EQ(window->mainWindow->w(), screenW);
    EXPECT_EQ(window->mainWindow->h(), kMinimumWindowHeight);
    EXPECT_EQ(window->mainWindow->x(), screenX);
    EXPECT_EQ(window->mainWindow->y(), screenY);
    EXPECT_EQ(window->panes(), PaneSizes());
}

}  // namespace
