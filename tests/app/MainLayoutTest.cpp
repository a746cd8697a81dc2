/*
 * Checks the arithmetic that places the main window's widgets, and the texts that remember pane
 * sizes and window geometry. The tests hand layOutMainWindow a window size, pane sizes and label
 * sizes and compare the places it returns as plain numbers, so they open no window themselves. The
 * shipped size is compared place by place. Other sizes are held to relations between neighbours by
 * expectRoomForTheLabels and expectColumnsInTheWindow. The remembered texts are written, read back
 * and compared, and a refused text must leave its target untouched.
 */
#include "app/MainLayout.h"

#include <gtest/gtest.h>

#include <string>

#include "app/WindowSettings.h"

namespace {

// Gives "20,70 200x200" for x 20, y 70, w 200 and h 200. Comparing one text instead of four
// numbers makes a single failure show both whole places.
std::string text(const WidgetPlace& place) {
    return std::to_string(place.x) + "," + std::to_string(place.y) + " " + std::to_string(place.w) +
           "x" + std::to_string(place.h);
}

void expectPlace(const WidgetPlace& place, const WidgetPlace& expected, const std::string& what) {
    EXPECT_EQ(text(place), text(expected)) << what;
}

// The edge is exclusive: y 70 and h 200 give 270, the first row below the widget. A neighbour may
// therefore begin at exactly that row without overlapping, which is why the checks on labels
// accept equality.
int bottom(const WidgetPlace& place) {
    return place.y + place.h;
}

int right(const WidgetPlace& place) {
    return place.x + place.w;
}

// Labels as two fonts draw them at the toolkit's size (DejaVu Sans, Noto Sans), and as a larger
// font does.
LabelSizes labelsOfHeight(int lineHeight) {
    LabelSizes labels;
    labels.lineHeight = lineHeight;
    // Grows with the font: 9 * 20 = 180 fits the shipped column of 200 pixels, while 9 * 26 = 234
    // asks for more than it.
    labels.leftColumnWidth = 9 * lineHeight;
    // 155 and 40 lie below the 160 and 100 pixels that the caption and the name get at the shipped
    // size, so these two labels widen nothing unless a test sets larger values.
    labels.captionWidth = 155;
    labels.databaseNameWidth = 40;
    labels.middleColumnWidth = 5 * lineHeight;
    return labels;
}

TEST(MainLayout, TheShippedSizeKeepsTheLeftColumnsPlacesInEitherFont) {
    for (const int lineHeight : {17, 19, 20}) {
        const MainLayout layout =
            layOutMainWindow(1010, 730, PaneSizes(), labelsOfHeight(lineHeight));
        const std::string font = "line height " + std::to_string(lineHeight);
        expectPlace(layout.tags, {20, 70, 200, 200}, font);
        expectPlace(layout.selectedTags, {20, 300, 200, 100}, font);
        expectPlace(layout.tagFilter, {20, 450, 200, 20}, font);
        expectPlace(layout.fileFilter, {20, 500, 200, 20}, font);
        expectPlace(layout.fitsIn, {20, 545, 200, 20}, font);
        expectPlace(layout.databaseCaption, {20, 30, 160, 30}, font);
        expectPlace(layout.databaseName, {180, 30, 100, 30}, font);
        // Both heights of the middle column depend on the two labels in it. At line height 20 the
        // list ends at 70 + 498 = 568, "Tags for File" runs from 600 to 700 and its label reaches
        // 720, ten pixels above the window's foot. At 17 the list is 6 pixels taller.
        expectPlace(layout.files, {270, 70, 430, 538 - 2 * lineHeight}, font);
        expectPlace(layout.fileTags, {270, 620 - lineHeight, 430, 100}, font);
        expectPlace(layout.viewer, {730, 30, 270, 616}, font);
        expectPlace(layout.statusBar, {730, 648, 270, 72}, font);
        expectPlace(layout.menuBar, {0, 0, 1010, 25}, font);
        // The layout reports the panes it really used. The default ones fit the shipped size, so
        // they must come back unchanged.
        EXPECT_EQ(layout.panes, PaneSizes()) << font;
    }
}

// Each label has the room it takes between the widgets above and below it.
void expectRoomForTheLabels(const MainLayout& layout, int lineHeight, const std::string& when) {
    EXPECT_GE(layout.selectedTags.y, bottom(layout.tags) + lineHeight) << when;
    // Two labels share this gap, one under the selected tags and one above the filter. The shipped
    // gap of 50 pixels holds two lines of 20 but not two of 26, which need 52, so a large font has
    // to move the widgets below.
    EXPECT_GE(layout.tagFilter.y - lineHeight, bottom(layout.selectedTags) + lineHeight) << when;
    EXPECT_GE(layout.fileFilter.y - lineHeight, bottom(layout.tagFilter)) << when;
    EXPECT_GE(layout.fitsIn.y - lineHeight, bottom(layout.fileFilter)) << when;
    EXPECT_GE(layout.fileTagsBar.y, bottom(layout.files) + lineHeight) << when;
    EXPECT_GE(layout.fileTags.y, bottom(layout.fileTagsBar)) << when;
    EXPECT_GE(layout.statusBar.y, bottom(layout.viewer)) << when;
    // "Tags for File" has its label below it, above the bars' foot at the window's margin.
    EXPECT_LE(bottom(layout.fileTags) + lineHeight, bottom(layout.tagsBar)) << when;
}

// Everything inside the window, the columns side by side with their bars between them.
void expectColumnsInTheWindow(const MainLayout& layout, int width, int height,
                              const std::string& when) {
    // fitsIn ends the left column and statusBar the right one, so their feet bound what is stacked
    // above them.
    for (const WidgetPlace& place :
         {layout.fitsIn, layout.statusBar, layout.fileTags, layout.tagsBar, layout.viewerBar}) {
        EXPECT_LE(bottom(place), height) << when << " " << text(place);
        EXPECT_LE(right(place), width) << when << " " << text(place);
    }
    // The strict comparisons leave at least one free pixel between neighbours, going from the tag
    // list over the bars and markers to the render window.
    EXPECT_LT(right(layout.tags), layout.tagsBar.x) << when;
    EXPECT_LT(right(layout.tagsBar), layout.filesMarker.x) << when;
    EXPECT_LT(right(layout.files), layout.viewerBar.x) << when;
    EXPECT_LT(right(layout.viewerBar), layout.viewerMarker.x) << when;
    EXPECT_LT(right(layout.viewerMarker), layout.viewer.x) << when;
    EXPECT_LT(right(layout.databaseName), layout.viewerBar.x) << when;
    // The name box may reach across the tags bar: at the shipped size it runs from 180 to 280,
    // while the bar stands between 220 and 270. It must therefore end above the bar, not beside
    // it.
    EXPECT_LT(bottom(layout.databaseName), layout.tagsBar.y) << when;
    EXPECT_EQ(layout.fileTags.x, layout.files.x) << when;
    EXPECT_EQ(layout.fileTags.w, layout.files.w) << when;
    EXPECT_EQ(layout.fileTagsBar.w, layout.files.w) << when;
}

TEST(MainLayout, EveryLabelHasItsRoomAndEverythingLiesInTheWindowAtEverySize) {
    // The least size, the shipped one and a large one, then two with just one side at its least,
    // and one with odd numbers, where divisions leave a remainder.
    const struct {
        int width, height;
    } sizes[] = {{800, 560}, {1010, 730}, {1600, 1000}, {800, 1200}, {1920, 560}, {913, 611}};
    for (const auto& size : sizes) {
        for (const int lineHeight : {17, 20, 26}) {
            const MainLayout layout =
                layOutMainWindow(size.width, size.height, PaneSizes(), labelsOfHeight(lineHeight));
            const std::string when = std::to_string(size.width) + "x" +
                                     std::to_string(size.height) + ", line height " +
                                     std::to_string(lineHeight);
            expectRoomForTheLabels(layout, lineHeight, when);
            expectColumnsInTheWindow(layout, size.width, size.height, when);
            EXPECT_GE(layout.tags.h, 60) << when;
            EXPECT_GE(layout.files.w, 200) << when;
            EXPECT_GE(layout.viewer.w, 200) << when;
        }
    }
}

TEST(MainLayout, TheRoomGainedGoesToTheListsAndTheRenderWindowInTheRatioOfThePanes) {
    const LabelSizes labels = labelsOfHeight(20);
    const MainLayout shipped = layOutMainWindow(1010, 730, PaneSizes(), labels);
    const MainLayout large = layOutMainWindow(1600, 1000, PaneSizes(), labels);
    EXPECT_EQ(large.tags.h, shipped.tags.h + 270);
    EXPECT_EQ(large.tags.w, shipped.tags.w);
    EXPECT_EQ(large.files.h, shipped.files.h + 270);
    EXPECT_EQ(large.viewer.h, shipped.viewer.h + 270);
    // 1600 - 1010 = 590 pixels are gained, which makes 700 + 590 = 1290 to share. The file list
    // gets 1290 * 430 / 700 = 792.4, taken as 792, and the render window the other 498. The sum
    // shows whether rounding lost a pixel.
    EXPECT_EQ(large.files.w + large.viewer.w, shipped.files.w + shipped.viewer.w + 590);
    // 430 : 270 of 1290 pixels.
    EXPECT_EQ(large.files.w, 792);
    EXPECT_EQ(large.fileTags.h, 100);
    // Smaller than the shipped height, the tag list gives up height only once the column's
    // foot would leave the window.
    EXPECT_EQ(layOutMainWindow(1010, 600, PaneSizes(), labels).tags.h, 200);
    // The column ends at 565 with a tag list of 200. That is within the margin of a window 600
    // high, which lies at 590, but not of one 560 high, where it lies at 550.
    const MainLayout least = layOutMainWindow(800, 560, PaneSizes(), labels);
    EXPECT_LT(least.tags.h, 200);
    EXPECT_EQ(bottom(least.fitsIn), 550);
}

TEST(MainLayout, ASizeBelowTheLeastIsLaidOutAsTheLeast) {
    const LabelSizes labels = labelsOfHeight(20);
    const MainLayout least = layOutMainWindow(800, 560, PaneSizes(), labels);
    // Both sides are below the least, so the places reach beyond a window of 400x300: the last
    // filter still ends at 550. Widgets are cut off rather than pushed into each other.
    const MainLayout tiny = layOutMainWindow(400, 300, PaneSizes(), labels);
    for (const auto& [a, b] :
         {std::pair{least.files, tiny.files}, std::pair{least.fitsIn, tiny.fitsIn},
          std::pair{least.viewer, tiny.viewer}, std::pair{least.menuBar, tiny.menuBar}}) {
        EXPECT_EQ(text(a), text(b));
    }
}

TEST(MainLayout, PanesBeyondWhatTheWindowHoldsAreKeptToUsableSizes) {
    const LabelSizes labels = labelsOfHeight(20);
    const struct {
        const char* name;
        // In order: width of the left column, shares of the file list and the render window,
        // height of "Tags for File".
        PaneSizes panes;
    } cases[] = {
        {"narrow left column", {5, 430, 270, 100}},
        {"wide left column", {5000, 430, 270, 100}},
        {"all to the file list", {200, 100000, 1, 100}},
        {"all to the render window", {200, 1, 100000, 100}},
        {"tall tags for file", {200, 430, 270, 5000}},
        {"flat tags for file", {200, 430, 270, 1}},
    };
    for (const auto& shape : cases) {
        for (const auto& size : {std::pair{800, 560}, std::pair{1600, 1000}}) {
            const MainLayout layout =
                layOutMainWindow(size.first, size.second, shape.panes, labels);
            const std::string when = std::string(shape.name) + " at " + std::to_string(size.first) +
                                     "x" + std::to_string(size.second);
            // The label asks for 9 * 20 = 180 here, more than the fixed least of 160, so a pane of
            // 5 pixels becomes at least 180.
            EXPECT_GE(layout.tags.w, std::max(160, labels.leftColumnWidth)) << when;
            EXPECT_GE(layout.files.w, 200) << when;
            EXPECT_GE(layout.viewer.w, 200) << when;
            EXPECT_GE(layout.files.h, 120) << when;
            EXPECT_GE(layout.fileTags.h, 40) << when;
            // Whatever the panes ask for, the render window ends at the right margin: 790 or 1590.
            EXPECT_EQ(right(layout.viewer), size.first - 10) << when;
            expectColumnsInTheWindow(layout, size.first, size.second, when);
            expectRoomForTheLabels(layout, labels.lineHeight, when);
            // What the window made of the panes gives the same places again.
            const MainLayout again =
                layOutMainWindow(size.first, size.second, layout.panes, labels);
            EXPECT_EQ(text(again.files), text(layout.files)) << when;
            EXPECT_EQ(text(again.fileTags), text(layout.fileTags)) << when;
            EXPECT_EQ(text(again.tags), text(layout.tags)) << when;
        }
    }
}

TEST(MainLayout, AWideLabelWidensItsColumn) {
    LabelSizes labels = labelsOfHeight(20);
    labels.leftColumnWidth = 230;
    labels.captionWidth = 190;
    labels.databaseNameWidth = 5000;
    const MainLayout layout = layOutMainWindow(1010, 730, PaneSizes(), labels);
    EXPECT_EQ(layout.tags.w, 230);
    EXPECT_EQ(layout.fitsIn.w, 230);
    EXPECT_EQ(layout.databaseCaption.w, 190);
    // The name follows its caption directly: 20 + 190 = 210.
    EXPECT_EQ(layout.databaseName.x, 210);
    // The library's name has at most the room up to the file list's right edge.
    EXPECT_EQ(right(layout.databaseName), right(layout.files));
}

TEST(RememberedPanes, ReadBackAsWrittenAndNothingElse) {
    const PaneSizes panes{210, 400, 350, 90};
    PaneSizes read;
    // The four values differ from one another, so two fields swapped in reading or writing would
    // show.
    ASSERT_TRUE(parsePaneSizes(paneSizesText(panes), read));
    EXPECT_EQ(read, panes);
    EXPECT_EQ(paneSizesText(panes), "210,400,350,90");
    for (const char* refused :
         {"", "210,400,350", "210,400,350,90,1", "210,400,350,0", "210,-400,350,90",
          "210, 400,350,90", "a,b,c,d", "210,400,350,99999999999", "210;400;350;90"}) {
        // Several refused texts begin with good numbers, such as "210,400,350,0". The target must
        // keep its old values even then, so nothing may be stored before the whole text is
        // accepted.
        PaneSizes kept{1, 2, 3, 4};
        EXPECT_FALSE(parsePaneSizes(refused, kept)) << refused;
        EXPECT_EQ(kept, (PaneSizes{1, 2, 3, 4})) << refused;
    }
}

TEST(RememberedGeometry, ReadBackAsWrittenWithPlacesLeftOrAboveTheScreen) {
    // x and y may be negative, as on a screen left of the main one. Width and height must be above
    // zero, and a trailing blank is refused too.
    for (const WindowGeometry& geometry :
         {WindowGeometry{120, 80, 1010, 730}, WindowGeometry{-1600, -20, 800, 560}}) {
        WindowGeometry read;
        ASSERT_TRUE(parseWindowGeometry(windowGeometryText(geometry), read));
        EXPECT_EQ(windowGeometryText(read), windowGeometryText(geometry));
    }
    EXPECT_EQ(windowGeometryText({120, 80, 1010, 730}), "120,80,1010,730");
    for (const char* refused : {"", "1,2,3", "1,2,0,4", "1,2,3,-4", "1x2+3+4", "1,2,3,4 "}) {
        WindowGeometry kept{1, 2, 3, 4};
        EXPECT_FALSE(parseWindowGeometry(refused, kept)) << refused;
        EXPECT_EQ(windowGeometryText(kept), "1,2,3,4") << refused;
    }
}

TEST(RememberedGeometry, IsBroughtWhollyOntoTheScreen) {
    const struct {
        WindowGeometry remembered;
        WindowGeometry screen;
        WindowGeometry expected;
    } cases[] = {
        // On the screen: as it was.
        {{120, 80, 1010, 730}, {0, 0, 1600, 1200}, {120, 80, 1010, 730}},
        // Beyond the right and bottom edges, left of and above the screen.
        {{1000, 900, 1010, 730}, {0, 0, 1600, 1200}, {590, 470, 1010, 730}},
        {{-300, -50, 1010, 730}, {0, 0, 1600, 1200}, {0, 0, 1010, 730}},
        // Larger than the screen: the screen's size; smaller than the least: the least.
        {{10, 10, 4000, 3000}, {0, 0, 1600, 1200}, {0, 0, 1600, 1200}},
        {{10, 10, 300, 200}, {0, 0, 1600, 1200}, {10, 10, 800, 560}},
        // A second screen right of the first, and one smaller than the least size.
        {{2000, 100, 1010, 730}, {1600, 0, 1280, 1024}, {1870, 100, 1010, 730}},
        {{10, 10, 1010, 730}, {0, 0, 640, 480}, {0, 0, 640, 480}},
    };
    // Size is settled before place. A window of 1010x730 at 1000,900 would end at 2010,1630, so on
    // a screen of 1600x1200 it moves to 1600 - 1010 = 590 and 1200 - 730 = 470. On the second
    // screen the right edge is 1600 + 1280 = 2880, which gives 1870. Where the screen is smaller
    // than the least size, the screen's size wins.
    for (const auto& shape : cases) {
        EXPECT_EQ(windowGeometryText(placedOnScreen(shape.remembered, shape.screen, 800, 560)),
                  windowGeometryText(shape.expected))
            << windowGeometryText(shape.remembered) << " on " << windowGeometryText(shape.screen);
    }
}

}  // namespace
