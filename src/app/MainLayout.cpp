// The main window's places: fixed margins, the panes the user chose and the measured labels.
#include "app/MainLayout.h"

#include "app/WindowSettings.h"

#include <algorithm>

namespace {

constexpr int kMenuHeight = 25;
// The database's row and the render window begin here; the lists below the database's row.
constexpr int kTopRow = 30;
constexpr int kRowHeight = 30;
constexpr int kListsTop = 70;
constexpr int kLeftColumnX = 20;
constexpr int kMarkerSize = 10;
constexpr int kMargin = 10;
constexpr int kBarThickness = 8;
// The bars between the columns are as wide as the gaps between the columns leave room for, so
// that they are easy to take hold of.
constexpr int kTagsBarWidth = 14;
constexpr int kViewerBarWidth = 10;
// From the left column's right edge to the file list, which has its "?" and a bar in between.
constexpr int kFilesGap = 50;
// From the file list's right edge to the render window: a bar and the render window's "?".
constexpr int kViewerGap = 30;
constexpr int kInputHeight = 20;
// The status bar's three rows and the gap above them.
constexpr int kStatusBarRoom = 3 * 24 + 2;

constexpr int kShippedHeight = 730;
constexpr int kShippedTagsHeight = 200;
constexpr int kSelectedTagsHeight = 100;
constexpr int kCaptionWidth = 160;
constexpr int kDatabaseNameWidth = 100;

constexpr int kMinimumTagsWidth = 160;
constexpr int kMinimumTagsHeight = 60;
constexpr int kMinimumFilesWidth = 200;
constexpr int kMinimumViewerWidth = 200;
constexpr int kMinimumFilesHeight = 120;
constexpr int kMinimumFileTagsHeight = 40;

// `room` shared in the ratio first : second, the first's part rounded.
int shareOf(int room, int first, int second) {
    const long long whole = static_cast<long long>(std::max(first, 1)) + std::max(second, 1);
    return static_cast<int>((2LL * room * std::max(first, 1) + whole) / (2 * whole));
}

// A value kept between a low and a high end; where they cross, the low end wins.
int keptWithin(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

// The left column from the top of the tag list down: each label has the room it takes, and at
// least the room of the shipped places.
struct LeftColumnSteps {
    int belowTags;
    int belowSelectedTags;
    int tagFilterToFileFilter;
    int fileFilterToFitsIn;

    explicit LeftColumnSteps(int lineHeight)
        : belowTags(std::max(30, lineHeight + 6)),
          belowSelectedTags(std::max(50, 2 * lineHeight + 10)),
          tagFilterToFileFilter(std::max(50, kInputHeight + lineHeight + 10)),
          fileFilterToFitsIn(std::max(45, kInputHeight + lineHeight + 4)) {}

    int belowTagList() const {
        return belowTags + kSelectedTagsHeight + belowSelectedTags + tagFilterToFileFilter +
               fileFilterToFitsIn + kInputHeight;
    }
};

void layOutLeftColumn(int height, int tagsWidth, int lineHeight, MainLayout& layout) {
    const LeftColumnSteps steps(lineHeight);
    // The tag list grows with the window beyond the shipped height, and gives up height only
    // where the column would otherwise not fit.
    const int tallest = height - kMargin - kListsTop - steps.belowTagList();
    const int tagsHeight =
        std::max(kMinimumTagsHeight,
                 std::min(kShippedTagsHeight + std::max(0, height - kShippedHeight), tallest));
    layout.tags = {kLeftColumnX, kListsTop, tagsWidth, tagsHeight};
    const int selectedTop = kListsTop + tagsHeight + steps.belowTags;
    layout.selectedTags = {kLeftColumnX, selectedTop, tagsWidth, kSelectedTagsHeight};
    const int tagFilterTop = selectedTop + kSelectedTagsHeight + steps.belowSelectedTags;
    layout.tagFilter = {kLeftColumnX, tagFilterTop, tagsWidth, kInputHeight};
    const int fileFilterTop = tagFilterTop + steps.tagFilterToFileFilter;
    layout.fileFilter = {kLeftColumnX, fileFilterTop, tagsWidth, kInputHeight};
    layout.fitsIn = {kLeftColumnX, fileFilterTop + steps.fileFilterToFitsIn, tagsWidth,
                     kInputHeight};
    const int markerX = kLeftColumnX - kMarkerSize;
    layout.tagsMarker = {markerX, kListsTop, kMarkerSize, kMarkerSize};
    layout.fileFilterMarker = {markerX, layout.fileFilter.y, kMarkerSize, kMarkerSize};
    layout.fitsInMarker = {markerX, layout.fitsIn.y, kMarkerSize, kMarkerSize};
}

void layOutMiddleColumn(int height, int filesX, int filesWidth, int fileTagsHeight, int lineHeight,
                        MainLayout& layout) {
    // From the top: the file list, its label, the bar, "Tags for File" and its label.
    const int fixedHeight = kListsTop + 2 * lineHeight + kBarThickness + 4 + kMargin;
    const int tagsForFileHeight = keptWithin(fileTagsHeight, kMinimumFileTagsHeight,
                                             height - fixedHeight - kMinimumFilesHeight);
    const int fileTagsTop = height - kMargin - lineHeight - tagsForFileHeight;
    layout.fileTags = {filesX, fileTagsTop, filesWidth, tagsForFileHeight};
    layout.fileTagsBar = {filesX, fileTagsTop - kBarThickness - 2, filesWidth, kBarThickness};
    const int filesBottom = layout.fileTagsBar.y - 2 - lineHeight;
    layout.files = {filesX, kListsTop, filesWidth, filesBottom - kListsTop};
    layout.filesMarker = {filesX - kMarkerSize, kListsTop, kMarkerSize, kMarkerSize};
    layout.panes.fileTagsHeight = tagsForFileHeight;
}

}  // namespace

bool operator==(const PaneSizes& a, const PaneSizes& b) {
    return a.tagsWidth == b.tagsWidth && a.filesWidth == b.filesWidth &&
           a.viewerWidth == b.viewerWidth && a.fileTagsHeight == b.fileTagsHeight;
}

MainLayout layOutMainWindow(int width, int height, const PaneSizes& panes,
                            const LabelSizes& labels) {
    width = std::max(width, kMinimumWindowWidth);
    height = std::max(height, kMinimumWindowHeight);
    MainLayout layout;
    layout.menuBar = {0, 0, width, kMenuHeight};

    // Across: the left column, the file list and the render window share what the margins,
    // gaps and the other columns' least widths leave.
    const int widestTags = width - kMargin - kLeftColumnX - kFilesGap - kViewerGap -
                           kMinimumFilesWidth - kMinimumViewerWidth;
    const int tagsWidth = keptWithin(
        panes.tagsWidth, std::max(kMinimumTagsWidth, labels.leftColumnWidth), widestTags);
    const int filesX = kLeftColumnX + tagsWidth + kFilesGap;
    const int room = width - kMargin - kViewerGap - filesX;
    const int filesWidth = keptWithin(shareOf(room, panes.filesWidth, panes.viewerWidth),
                                      std::max(kMinimumFilesWidth, labels.middleColumnWidth),
                                      room - kMinimumViewerWidth);
    const int filesRight = filesX + filesWidth;
    layout.panes = {tagsWidth, filesWidth, room - filesWidth, panes.fileTagsHeight};

    layOutLeftColumn(height, tagsWidth, labels.lineHeight, layout);
    layOutMiddleColumn(height, filesX, filesWidth, panes.fileTagsHeight, labels.lineHeight, layout);

    layout.databaseMarker = {kLeftColumnX - kMarkerSize, kTopRow, kMarkerSize, kMarkerSize};
    layout.databaseCaption = {kLeftColumnX, kTopRow, std::max(kCaptionWidth, labels.captionWidth),
                              kRowHeight};
    const int nameX = layout.databaseCaption.x + layout.databaseCaption.w;
    layout.databaseName = {
        nameX, kTopRow,
        std::min(std::max(kDatabaseNameWidth, labels.databaseNameWidth), filesRight - nameX),
        kRowHeight};

    const int viewerX = filesRight + kViewerGap;
    layout.viewer = {viewerX, kTopRow, width - kMargin - viewerX,
                     height - kMargin - kStatusBarRoom - kTopRow};
    layout.statusBar = statusBarPlace(layout.viewer, width, height);
    layout.viewerMarker = {viewerX - kMarkerSize - 5, kTopRow, kMarkerSize, kMarkerSize};

    const int barsBottom = height - kMargin;
    layout.tagsBar = {kLeftColumnX + tagsWidth + 8, kListsTop, kTagsBarWidth,
                      barsBottom - kListsTop};
    layout.viewerBar = {filesRight + 3, kTopRow, kViewerBarWidth, barsBottom - kTopRow};
    return layout;
}

bool parsePaneSizes(const std::string& text, PaneSizes& panes) {
    int values[4] = {};
    if (!readIntegers(text, values, 4) || *std::min_element(values, values + 4) < 1) {
        return false;
    }
    panes = {values[0], values[1], values[2], values[3]};
    return true;
}

std::string paneSizesText(const PaneSizes& panes) {
    return integersText(
        {panes.tagsWidth, panes.filesWidth, panes.viewerWidth, panes.fileTagsHeight});
}
