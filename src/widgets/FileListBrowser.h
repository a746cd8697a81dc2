// The file list: a multi-selection list of files in columns under a header that sorts them,
// whose navigation keys move the selection itself.
#pragma once

#include <FL/Fl_Multi_Browser.H>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/FileEntry.h"
#include "widgets/FileColumns.h"
#include "widgets/FileOrder.h"

class Fl_Input;
class Fl_Window;
class ListPictures;
class ThumbnailPopup;

// What follows the name of a file that was not found on disk: " (missing)".
extern const char* const kMissingSuffix;

// A heading over a group of lines: the first file of the group (from 0) and what it says.
struct ListHeading {
    std::size_t firstFile = 0;
    std::string text;
};

// What the Size and Triangles columns say of a file; empty for a file not measured.
struct MeasuredColumns {
    std::string size;
    std::string triangles;
};

// Every line shows a file's name, its folder (below the top folder), its size and its triangles;
// a name or folder too long for its column is shortened in the middle, and the pointer resting
// on a line gives the file's whole path as the tooltip. A click on a column's header sorts by
// it, a second click reverses the order; dragging an edge between two headers moves width from
// one column to the other. A heading shown over a group of lines is no line: it takes no
// click, and the keys pass over it.
// Up, Down, Page Up, Page Down, Home and End select one line, as a click on it does, and show
// its file once the keys have rested for `kKeyedLineDelay`; a key held down shows only the line
// it stops on. A right click offers the file menu and leaves the selection as it is. Clicks,
// Ctrl+click and the other keys are the list's own.
class FileListBrowser : public Fl_Multi_Browser {
public:
    FileListBrowser(int x, int y, int w, int h, const char* label = nullptr);
    ~FileListBrowser() override;

    int handle(int event) override;
    void draw() override;

    // The frame drawn around the list; the list keeps the room for its header inside it.
    using Fl_Multi_Browser::box;
    void box(Fl_Boxtype frame);
    Fl_Boxtype frame() const { return frame_; }

    // Shows every file of `files`, in order, and makes them the files the lines stand for: line
    // n for element n - 1; `headings` (by their first file, in order) go over their groups. The
    // list is read, not copied, while it is shown.
    void showFiles(const FileList& files, std::vector<ListHeading> headings = {});
    // The files the lines stand for; null before any were shown.
    const FileList* shownFiles() const { return files_; }

    // The Folder column shows a file's folder below `top` (found once for the list's files);
    // with none, each folder whole.
    void showFoldersBelow(std::optional<std::string> top);
    // What the Folder column shows for line `line`, as stored (empty for none).
    std::string folderOfLine(int line) const;
    // What a line's Size and Triangles columns say of its file; nothing when unset.
    std::function<MeasuredColumns(const FileEntry& file)> measuredColumns;

    // Whether a file was not found on disk: its line is drawn greyed, its name followed by
    // "(missing)". Nothing is missing when unset.
    std::function<bool(const FileEntry& file)> fileMissing;
    bool lineMissing(int line) const;
    // Whether it shows the missing files alone.
    bool showsMissingFiles = false;

    // The order its files are to be shown in, and whether it shows the groups of duplicates
    // instead of the files the filters let through. The header marks the sorted column.
    FileSorting sorting;
    bool showsDuplicates = false;
    // A click on a header chose `chosen` (already in `sorting`); the list is to be filled so.
    std::function<void(FileSorting chosen)> sortingChosen;

    // The columns' widths now (they fill the lines' width), and the widths wanted, which the
    // list fits to its width; a drag of a header's edge changes them and says so.
    ColumnWidths columnWidths() const;
    void setColumnWidths(const ColumnWidths& wanted);
    std::function<void()> columnsResized;
    // Where column `column` begins, in the window, and the header's top and height.
    int columnX(FileColumn column) const;
    int headerY() const;
    int headerHeight() const;

    // The top of line `line` in the window as the list is scrolled now (a heading over it
    // included), and its file's row: where the file's name is drawn and a click chooses it.
    int lineTop(int line) const;
    void fileRowOfLine(int line, int& top, int& height) const;
    // The tooltip the pointer was last given over a line or header; null for none.
    const char* shownTooltip() const { return shownTooltip_; }
    // The text shown in a column of line `line`, as drawn (shortened to fit).
    std::string shownText(int line, FileColumn column) const;
    // The "Fits in (mm):" input whose build volume narrows the files it shows; none when null.
    Fl_Input* fitsInInput = nullptr;

    // A line chosen with the keys or offered its menu by a right click, with the mouse button
    // that stands for the choice (FL_Button + 1 or + 3); and a line whose file is to be shown.
    std::function<void(int line, int button)> lineChosen;
    std::function<void(int line, Fl_Window* window)> lineToShow;

    // The pictures to draw and preview; null for none. `inLines` shows them at the lines' start.
    void useThumbnails(ListPictures* thumbnails, bool inLines);
    ListPictures* thumbnails() const { return thumbnails_; }
    void showThumbnails(bool inLines);
    bool thumbnailsShown() const { return thumbnails_ != nullptr && picturesInLines_; }
    // The line whose large picture the pointer rests on, 0 for none; and whether it shows.
    int hoveredLine() const { return hoveredLine_; }
    bool previewShown() const;
    ThumbnailPopup* preview() const { return preview_.get(); }
    // The path of line `line`'s file, null when the line stands for none.
    const std::string* pathOfLine(int line) const;

    // What the list says in its empty area while it has no lines (what to do first), wrapped
    // to its width in a muted colour; empty says nothing. It is drawn, never a line.
    void setEmptyText(const std::string& text);
    const std::string& emptyText() const { return emptyText_; }

    // The line a navigation key leads to from `current`, or 0 for a key that is none.
    int lineAfterKey(int key, int current) const;
    // The line whose file waits to be shown, 0 when none does.
    int pendingLine() const { return pendingLine_; }

    // Long enough to span the gap between two repeats of a held key.
    static constexpr double kKeyedLineDelay = 0.15;
    // How long the pointer rests on a line before its picture is asked for and shown.
    static constexpr double kHoverDelay = 0.5;
    // A line with a picture: the picture and a gap above and below it.
    static constexpr int kPictureLineHeight = 52;
    // The room between a column's edge and its text.
    static constexpr int kCellPadding = 6;

protected:
    int item_height(void* item) const override;
    int item_width(void* item) const override;
    void item_draw(void* item, int x, int y, int w, int h) const override;
    int full_height() const override;
    int full_width() const override;
    int incr_height() const override;

private:
    // The height of a file's row, and of a heading over one.
    int rowHeight() const;
    int headingHeight() const;
    bool startsGroup(int line) const;
    // Headings over the lines before line `line`.
    std::size_t headingsBefore(int line) const;
    // The heading over line `line`; null when it has none.
    const ListHeading* headingOf(int line) const;
    // The frame's inside, and the lines' box below the header.
    struct ListArea {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
    };
    ListArea insideArea() const;
    ListArea linesArea() const;
    // Keeps the header's room in the list's box type for the frame and font of now.
    void makeRoomForHeader() const;
    int columnMinimum() const;
    // The column under window point `x`, and the edge between two headers near it (the column
    // left of it), if any.
    std::optional<FileColumn> columnAt(int x) const;
    std::optional<FileColumn> edgeNear(int x) const;
    bool inHeader(int x, int y) const;
    // The line whose heading lies under window point `y`, 0 for none.
    int headingAt(int y) const;
    int handleHeader(int event);
    void headerClicked(FileColumn column);
    void showTooltipAt(int x, int y);
    void showEdgeCursor(bool shown);
    std::string measuredText(int line, FileColumn column) const;
    std::string columnText(int line, FileColumn column) const;
    // What a cell of `line` shows in `room` pixels of text.
    std::string cellText(int line, FileColumn column, int room) const;

    void drawPicture(int line, int pictureX, int pictureY, Fl_Color background) const;
    void drawHeader() const;
    void drawHeadings() const;
    void drawCell(const std::string& text, FileColumn column, int x, int y, int w, int h,
                  Fl_Color color) const;

    // Lines fully in view, at least one.
    int linesPerPage() const;
    void selectKeyedLine(int line);
    void offerMenuOfLine(int line);
    static void showPendingLine(void* data);

    void pointerMoved();
    void endHover();
    // A click, key or scroll: the preview goes until the pointer comes to another line.
    void dismissHover();
    int lineUnderPointer();
    void showPreviewIfReady();
    void thumbnailsChanged();
    static void hoverRested(void* data);
    // Keeps the top line and the current line when the lines gain or lose their pictures.
    void lineHeightsChanged();

    void drawEmptyText();

    std::string emptyText_;
    int pendingLine_ = 0;
    const FileList* files_ = nullptr;
    std::vector<ListHeading> headings_;
    std::optional<std::string> topFolder_;
    Fl_Boxtype frame_ = FL_DOWN_BOX;
    ColumnWidths wantedWidths_{};
    // The edge being dragged (the column left of it) and where the drag began.
    std::optional<FileColumn> draggedEdge_;
    int dragStartX_ = 0;
    ColumnWidths dragStartWidths_{};
    // The header pressed, which sorts when released over it.
    std::optional<FileColumn> pressedHeader_;
    bool edgeCursorShown_ = false;
    // The tooltip texts alternate, so that the next line's is never the same text pointer.
    std::string tooltips_[2];
    int tooltipIndex_ = 0;
    const char* shownTooltip_ = nullptr;
    int tooltipLine_ = -1;
    ListPictures* thumbnails_ = nullptr;
    bool picturesInLines_ = false;
    // The line under the pointer, and the one whose rest has been long enough to preview.
    int pointerLine_ = 0;
    int hoveredLine_ = 0;
    std::string hoveredPath_;
    // Where on the screen the pointer came to the line.
    int pointerRootX_ = 0;
    int pointerRootY_ = 0;
    std::unique_ptr<ThumbnailPopup> preview_;
    // The pointer's last screen point seen by the list, to tell a move from a re-entry.
    bool pointerSeen_ = false;
    int lastRootX_ = 0;
    int lastRootY_ = 0;
    // The list's scroll position when the preview showed: a scroll ends it.
    int previewPosition_ = 0;
    // A press on a heading, or a right click that offered the menu: its drag and release are not
    // the list's.
    bool pressTaken_ = false;
};
