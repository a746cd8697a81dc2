// Where every widget of the main window goes, from the window's size, the panes the user chose
// and the sizes of the labels as drawn.
#pragma once

#include <string>

#include "widgets/StatusBar.h"

// The smallest main window in which every list, input and label is still whole and usable.
constexpr int kMinimumWindowWidth = 800;
constexpr int kMinimumWindowHeight = 560;

// What the user chose by dragging the bars: the width of the left column (tags, selected tags,
// filters), the widths of the file list and the render window, whose ratio shares out the room
// the window gives them both, and the height of "Tags for File".
struct PaneSizes {
    int tagsWidth = 200;
    int filesWidth = 430;
    int viewerWidth = 270;
    int fileTagsHeight = 100;
};

bool operator==(const PaneSizes& a, const PaneSizes& b);

// The sizes of the labels in the fonts they are drawn with.
struct LabelSizes {
    // The tallest label line of the lists and inputs.
    int lineHeight = 0;
    // The widest label of the left column's lists and inputs, in each of its states.
    int leftColumnWidth = 0;
    // "Database Currently Loaded: " and the library's name.
    int captionWidth = 0;
    int databaseNameWidth = 0;
    // The widest of "Files" and "Tags for File".
    int middleColumnWidth = 0;
};

struct MainLayout {
    WidgetPlace menuBar;
    WidgetPlace databaseMarker, databaseCaption, databaseName;
    WidgetPlace tagsMarker, tags, selectedTags, tagFilter;
    WidgetPlace fileFilterMarker, fileFilter, fitsInMarker, fitsIn;
    WidgetPlace filesMarker, files, fileTags;
    WidgetPlace viewerMarker, viewer, statusBar;
    // The bars the user drags: between the left column and the file list, between the file list
    // and the render window, and between the file list and "Tags for File".
    WidgetPlace tagsBar, viewerBar, fileTagsBar;
    // The panes as laid out: what was chosen, kept within what the window can hold.
    PaneSizes panes;
};

// The places in a window of `width` × `height` (taken as at least the minimum). At the shipped
// 1010 × 730 with the shipped panes, the left column has its fixed places; the height the window
// gains goes to the tag list and the file list, the width to the file list and the render window
// in the ratio of `panes`. Labels above or below a widget get the room `labels` says they take.
MainLayout layOutMainWindow(int width, int height, const PaneSizes& panes,
                            const LabelSizes& labels);

// The panes as remembered in the settings ("200,430,270,100"); false for any other text.
bool parsePaneSizes(const std::string& text, PaneSizes& panes);
std::string paneSizesText(const PaneSizes& panes);
