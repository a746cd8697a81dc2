#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/GuiSupport.h"
#include "text/ShortenedText.h"
#include "widgets/FileListBrowser.h"

namespace {

using testing_support::clickAt;
using testing_support::clickBrowserLine;
using testing_support::drawNow;
using testing_support::Pixel;
using testing_support::pressKey;
using testing_support::runEventsUntil;
using testing_support::showAndWait;
using testing_support::WindowPixels;

const std::string kLongName = "Voron_Design_Rear_Skirt_Multibody_With_Cable_Cover_x1_Rev3.stl";

void sendPointer(Fl_Window& window, int event, int x, int y, int state = 0) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window.x_root() + x;
    Fl::e_y_root = window.y_root() + y;
    Fl::e_keysym = FL_Button + 1;
    Fl::e_state = state;
    Fl::handle(event, &window);
    Fl::e_state = 0;
}

// Pixels of a box of the window that are not `background`, nearly.
int inkIn(const WindowPixels& pixels, int x, int y, int w, int h, Fl_Color background) {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    Fl::get_color(background, red, green, blue);
    int ink = 0;
    for (int row = y; row < y + h; ++row) {
        for (int column = x; column < x + w; ++column) {
            const Pixel seen = pixels.at(column, row);
            ink += std::abs(seen.red - red) + std::abs(seen.green - green) +
                       std::abs(seen.blue - blue) >
                   60;
        }
    }
    return ink;
}

// The file list alone in a window, its files in two folders below /m/Models, measured.
class FileListColumns : public ::testing::Test {
protected:
    void SetUp() override {
        files = {{"cube.stl", "/m/Models/Voron/Skirts/cube.stl", 1},
                 {kLongName, "/m/Models/" + kLongName, 2},
                 {"knob.stl", "/m/Models/Prusa/knob.stl", 3},
                 {"cube.stl", "/m/Models/Backup/cube.stl", 4},
                 {"plate.stl", "/m/Models/Prusa/plate.stl", 5}};
        window = std::make_unique<Fl_Window>(520, 320, "File list");
        list = new FileListBrowser(10, 10, 500, 300);
        list->color(FL_WHITE);
        list->measuredColumns = [](const FileEntry& file) {
            return MeasuredColumns{std::to_string(file.fileUid * 10) + " \u00d7 20 \u00d7 30",
                                   std::to_string(file.fileUid * 1000)};
        };
        window->end();
        list->showFoldersBelow(std::string("/m/Models"));
        list->showFiles(files);
        window->position(100, 100);
        showAndWait(*window);
    }

    // The middle of a header's cell.
    int headerMiddleY() const { return list->headerY() + list->headerHeight() / 2; }
    int columnMiddleX(FileColumn column) const {
        const ColumnWidths widths = list->columnWidths();
        return list->columnX(column) + widths[static_cast<std::size_t>(column)] / 2;
    }

    ::FileList files;
    std::unique_ptr<Fl_Window> window;
    FileListBrowser* list = nullptr;
};

TEST_F(FileListColumns, EveryLineShowsNameFolderSizeAndTrianglesInTheirColumns) {
    EXPECT_EQ(list->shownText(1, FileColumn::Name), "cube.stl");
    EXPECT_EQ(list->shownText(1, FileColumn::Folder), "Voron/Skirts");
    EXPECT_EQ(list->shownText(4, FileColumn::Folder), "Backup");
    EXPECT_EQ(list->shownText(2, FileColumn::Folder), "");
    EXPECT_EQ(list->shownText(3, FileColumn::Size), "30 \u00d7 20 \u00d7 30");
    EXPECT_EQ(list->shownText(3, FileColumn::Triangles), "3000");
    // The columns fill the lines' width, each wider than nothing.
    const ColumnWidths widths = list->columnWidths();
    int sum = 0;
    for (const int width : widths) {
        EXPECT_GT(width, 0);
        sum += width;
    }
    EXPECT_EQ(list->columnX(FileColumn::Triangles) + widths[3],
              list->columnX(FileColumn::Name) + sum);
    // Each column's text is drawn inside it: the first line's name in the Name column, its
    // triangles at the right end of the Triangles column.
    drawNow(*window);
    const WindowPixels pixels(*window);
    int top = 0;
    int height = 0;
    list->fileRowOfLine(1, top, height);
    EXPECT_GT(inkIn(pixels, list->columnX(FileColumn::Name), top, widths[0], height, FL_WHITE), 0);
    const int trianglesX = list->columnX(FileColumn::Triangles);
    EXPECT_GT(inkIn(pixels, trianglesX + widths[3] / 2, top, widths[3] / 2, height, FL_WHITE), 0);
    testing_support::saveScreenshot(*window, "file-list-columns");
}

TEST_F(FileListColumns, ALongNameIsShortenedInTheMiddleAndItsLineGivesTheWholePathAsTooltip) {
    const std::string shown = list->shownText(2, FileColumn::Name);
    const std::size_t ellipsis = shown.find(kEllipsis);
    ASSERT_NE(ellipsis, std::string::npos) << shown;
    EXPECT_GT(ellipsis, 4u);
    EXPECT_EQ(kLongName.compare(0, ellipsis, shown, 0, ellipsis), 0) << shown;
    const std::string tail = shown.substr(ellipsis + 3);
    EXPECT_GT(tail.size(), 4u);
    EXPECT_EQ(kLongName.compare(kLongName.size() - tail.size(), tail.size(), tail), 0) << shown;
    // Measured in the list's own font, it fits in its column beside the padding.
    fl_font(list->textfont(), list->textsize());
    const int nameWidth = list->columnWidths()[0];
    EXPECT_LE(fl_width(shown.c_str()), nameWidth - 2 * FileListBrowser::kCellPadding);
    EXPECT_GT(fl_width(kLongName.c_str()), nameWidth);
    // Drawn: ink up to the column's end, none in the empty Folder column beside it.
    drawNow(*window);
    const WindowPixels pixels(*window);
    int top = 0;
    int height = 0;
    list->fileRowOfLine(2, top, height);
    const int folderX = list->columnX(FileColumn::Folder);
    EXPECT_GT(inkIn(pixels, folderX - nameWidth / 4, top, nameWidth / 4, height, FL_WHITE), 0);
    EXPECT_EQ(inkIn(pixels, folderX + 1, top, list->columnWidths()[1] - 2, height, FL_WHITE), 0);

    // Resting on the line, its tooltip is the whole path.
    Fl_Tooltip::delay(0.05f);
    sendPointer(*window, FL_MOVE, columnMiddleX(FileColumn::Name), top + height / 2);
    ASSERT_NE(list->shownTooltip(), nullptr);
    EXPECT_EQ(std::string(list->shownTooltip()), files[1].second);
    EXPECT_EQ(Fl_Tooltip::current(), list);
    // The toolkit's tooltip window carries the tip as its label.
    const auto tooltipShown = [&] {
        for (Fl_Window* shownWindow = Fl::first_window(); shownWindow != nullptr;
             shownWindow = Fl::next_window(shownWindow)) {
            if (shownWindow != window.get() && shownWindow->visible() &&
                shownWindow->label() != nullptr && shownWindow->label() == files[1].second) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(runEventsUntil(tooltipShown, 10.0)) << "no tooltip shown";
    // Another line: its own path.
    list->fileRowOfLine(3, top, height);
    sendPointer(*window, FL_MOVE, columnMiddleX(FileColumn::Name), top + height / 2);
    ASSERT_NE(list->shownTooltip(), nullptr);
    EXPECT_EQ(std::string(list->shownTooltip()), files[2].second);
}

TEST_F(FileListColumns, AHeaderClickChoosesItsOrderASecondReversesItAndTheMarkShowsWhich) {
    std::vector<FileSorting> chosen;
    list->sortingChosen = [&](FileSorting sorting) { chosen.push_back(sorting); };
    // The mark's ink in the right part of a header's cell, by rows: wider at the bottom is ▲.
    const auto markRows = [&](FileColumn column) {
        drawNow(*window);
        const WindowPixels pixels(*window);
        const int right =
            list->columnX(column) + list->columnWidths()[static_cast<std::size_t>(column)];
        const int markX = right - FileListBrowser::kCellPadding - list->headerHeight();
        std::vector<int> rows;
        for (int y = list->headerY(); y < list->headerY() + list->headerHeight() - 1; ++y) {
            const int ink = inkIn(pixels, markX, y, list->headerHeight(), 1,
                                  fl_color_average(FL_BACKGROUND_COLOR, FL_WHITE, 0.7f));
            if (ink > 0) {
                rows.push_back(ink);
            }
        }
        return rows;
    };
    EXPECT_TRUE(markRows(FileColumn::Size).empty());

    clickAt(*window, columnMiddleX(FileColumn::Size), headerMiddleY());
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].order, FileOrder::Size);
    EXPECT_FALSE(chosen[0].reversed);
    std::vector<int> rows = markRows(FileColumn::Size);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_LT(rows.front(), rows.back()) << "an upward triangle";
    EXPECT_TRUE(markRows(FileColumn::Name).empty());

    clickAt(*window, columnMiddleX(FileColumn::Size), headerMiddleY());
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1].order, FileOrder::Size);
    EXPECT_TRUE(chosen[1].reversed);
    rows = markRows(FileColumn::Size);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_GT(rows.front(), rows.back()) << "a downward triangle";

    // Another column starts smallest first; each header sorts by its own order.
    const std::pair<FileColumn, FileOrder> headers[] = {
        {FileColumn::Name, FileOrder::Name},
        {FileColumn::Folder, FileOrder::Folder},
        {FileColumn::Triangles, FileOrder::Triangles}};
    for (const auto& [column, order] : headers) {
        clickAt(*window, columnMiddleX(column), headerMiddleY());
        EXPECT_EQ(chosen.back().order, order);
        EXPECT_FALSE(chosen.back().reversed);
    }
    // No line was chosen by the clicks on the header.
    EXPECT_EQ(list->value(), 0);
}

TEST_F(FileListColumns, DraggingTheEdgeBetweenTwoHeadersMovesWidthFromOneColumnToTheNext) {
    int resized = 0;
    list->columnsResized = [&] { ++resized; };
    const ColumnWidths before = list->columnWidths();
    const int edge = list->columnX(FileColumn::Folder);
    sendPointer(*window, FL_PUSH, edge, headerMiddleY(), FL_BUTTON1);
    sendPointer(*window, FL_DRAG, edge + 20, headerMiddleY(), FL_BUTTON1);
    sendPointer(*window, FL_DRAG, edge + 40, headerMiddleY(), FL_BUTTON1);
    sendPointer(*window, FL_RELEASE, edge + 40, headerMiddleY());
    const ColumnWidths after = list->columnWidths();
    EXPECT_EQ(after[0], before[0] + 40);
    EXPECT_EQ(after[1], before[1] - 40);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[3], before[3]);
    EXPECT_EQ(resized, 1);
    // A wider Name column shows more of the long name.
    EXPECT_GT(list->shownText(2, FileColumn::Name).size(), 10u);

    // The window growing gives the names the room; the numbers keep their widths.
    window->size(720, 320);
    list->size(700, 300);
    const ColumnWidths wider = list->columnWidths();
    EXPECT_EQ(wider[2], after[2]);
    EXPECT_EQ(wider[3], after[3]);
    EXPECT_EQ(wider[0] + wider[1], after[0] + after[1] + 200);
    EXPECT_GT(wider[0], wider[1]);
}

TEST_F(FileListColumns, HeadingsAreNoLinesClicksAndKeysPassOverThem) {
    list->showFiles(files, {{0, "2 copies \u00b7 10 \u00d7 20 \u00d7 30 mm \u00b7 1,000 triangles"},
                            {2, "3 copies"}});
    drawNow(*window);
    // The heading's strip lies above line 1's row and carries its text.
    int rowTop = 0;
    int rowHeight = 0;
    list->fileRowOfLine(1, rowTop, rowHeight);
    const int headingTop = list->lineTop(1);
    EXPECT_EQ(rowTop - headingTop, list->headerHeight());
    {
        const WindowPixels pixels(*window);
        EXPECT_GT(
            inkIn(pixels, list->columnX(FileColumn::Name), headingTop + 2, 120,
                  rowTop - headingTop - 4, fl_color_average(FL_BACKGROUND_COLOR, FL_WHITE, 0.45f)),
            20);
    }
    // A click on a heading chooses nothing; on a line, that line.
    clickAt(*window, columnMiddleX(FileColumn::Name), headingTop + 2);
    EXPECT_EQ(list->value(), 0);
    for (int line = 1; line <= 5; ++line) {
        EXPECT_TRUE(clickBrowserLine(*list, line)) << line;
        EXPECT_TRUE(list->selected(line));
    }
    const int thirdHeadingTop = list->lineTop(3);
    clickAt(*window, columnMiddleX(FileColumn::Name), thirdHeadingTop + 2, 3);
    EXPECT_EQ(list->value(), 5);
    // Ctrl and Shift extend the selection across the heading.
    ASSERT_TRUE(clickBrowserLine(*list, 2));
    clickBrowserLine(*list, 4, 1, FL_CTRL);
    EXPECT_TRUE(list->selected(2));
    EXPECT_TRUE(list->selected(4));
    EXPECT_FALSE(list->selected(3));
    clickBrowserLine(*list, 5, 1, FL_SHIFT);
    // The keys go from the last line of a group to the first of the next.
    std::vector<int> chosen;
    list->lineChosen = [&](int line, int) { chosen.push_back(line); };
    ASSERT_TRUE(clickBrowserLine(*list, 2));
    Fl::focus(list);
    pressKey(*window, FL_Down);
    EXPECT_EQ(list->value(), 3);
    EXPECT_TRUE(list->selected(3));
    EXPECT_FALSE(list->selected(2));
    pressKey(*window, FL_Up);
    pressKey(*window, FL_Up);
    EXPECT_EQ(list->value(), 1);
    EXPECT_EQ(chosen, (std::vector<int>{3, 2, 1}));
    testing_support::saveScreenshot(*window, "file-list-headings");
}

}  // namespace
