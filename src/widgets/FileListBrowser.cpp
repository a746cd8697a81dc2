// The file list's columns, header and headings, flipping through it with the keys, and its
// pictures.
#include "widgets/FileListBrowser.h"

#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>
#include <cmath>

#include "text/ShortenedText.h"
#include "text/StoredLocation.h"
#include "text/TextConversions.h"
#include "thumbnails/ThumbnailCache.h"
#include "widgets/ListPictures.h"
#include "widgets/ThumbnailPopup.h"

const char* const kMissingSuffix = " (missing)";

namespace {

// The picture's distance from the line's left edge, and from the text after it.
constexpr int kPictureMargin = 2;
constexpr int kPictureGap = 4;
// How near an edge between two headers the pointer takes it to drag.
constexpr int kEdgeGrip = 3;
// The room above and below the header's titles and a heading's text.
constexpr int kHeaderPadding = 3;
// Must stay in the enumerators' order: widths are looked up by enumerator, while columnX adds them
// up by index, and drawing and hit testing walk this array from left to right.
constexpr FileColumn kColumns[] = {FileColumn::Name, FileColumn::Folder, FileColumn::Size,
                                   FileColumn::Triangles};
const char* const kHeaderTooltip = "Click to sort by this column, again to reverse the order";
// Numbers as wide as the columns are to show at first.
const char* const kWidestSize = "88.8\u2009\u00d7\u200988.8\u2009\u00d7\u200988.8";
const char* const kWidestTriangles = "8,888,888";

// The toolkit's box types are a table shared by every widget: the list's frame with the header's
// room above the lines is drawn in the slot furthest from the ones schemes and programs use
// first. The list being drawn says which frame that is.
const Fl_Boxtype kListBox = static_cast<Fl_Boxtype>(255);
// A box drawing function is told no widget, so draw() leaves its list's frame here just before the
// toolkit draws the box. All lists share this variable, hence it is set anew for each drawing.
Fl_Boxtype frameBeingDrawn = FL_DOWN_BOX;

void drawListBox(int x, int y, int w, int h, Fl_Color color) {
    if (Fl_Box_Draw_F* draw = Fl::get_boxtype(frameBeingDrawn)) {
        draw(x, y, w, h, color);
    }
}

std::size_t indexOf(FileColumn column) {
    return static_cast<std::size_t>(column);
}

bool rightAligned(FileColumn column) {
    return column == FileColumn::Size || column == FileColumn::Triangles;
}

// Measures in the current font, so callers must set fl_font first. Rounding up keeps a text from
// being taken for narrower than it is drawn.
int textWidth(std::string_view text) {
    return static_cast<int>(std::ceil(fl_width(text.data(), static_cast<int>(text.size()))));
}

// `text` drawn in the current font, shortened in its middle to fit in `width`.
std::string fitted(const std::string& text, int width) {
    return shortenedInTheMiddle(text, width, textWidth);
}

// What a column shows of `text` in `width`: a folder loses its first folders first, and a
// number is never shown cut, only as "…".
std::string fittedIn(FileColumn column, const std::string& text, int width) {
    if (column == FileColumn::Folder) {
        return shortenedFolder(text, width, textWidth);
    }
    if (!rightAligned(column) || textWidth(text) <= width) {
        return fitted(text, width);
    }
    // A column too narrow even for the ellipsis shows nothing.
    return textWidth(kEllipsis) <= width ? kEllipsis : "";
}

// Centres by the font's height, then goes up from the bottom by the descent: with h 24, a font
// height of 16 and a descent of 4, the baseline is y + 4 + 16 - 4 = y + 16.
void drawTextLine(const std::string& text, int x, int y, int h) {
    // Drawn as it is: no '@' symbols and no line breaks of the toolkit's label drawing.
    const int baseline = y + (h - fl_height()) / 2 + fl_height() - fl_descent();
    fl_draw(text.data(), static_cast<int>(text.size()), x, baseline);
}

}  // namespace

FileListBrowser::FileListBrowser(int x, int y, int w, int h, const char* label)
    : Fl_Multi_Browser(x, y, w, h, label) {
    // This is the class's own box, not the base class's: it records the frame and puts the list's
    // shared box type in place.
    box(FL_DOWN_BOX);
}

// Both timeouts carry a plain pointer to this list and would run on a destroyed object. The
// tooltip is let go too, because its text may lie in tooltips_.
FileListBrowser::~FileListBrowser() {
    Fl::remove_timeout(showPendingLine, this);
    Fl::remove_timeout(hoverRested, this);
    if (Fl_Tooltip::current() == this) {
        Fl_Tooltip::current(nullptr);
    }
}

// The real frame is kept in frame_ while the base class is given kListBox. Being handed kListBox
// itself must not change frame_: drawListBox would then look itself up as the frame to draw and
// call itself without end.
void FileListBrowser::box(Fl_Boxtype frame) {
    frame_ = frame == kListBox ? frame_ : frame;
    Fl_Multi_Browser::box(kListBox);
    makeRoomForHeader();
}

// Adds the header's height to the frame's top inset and to its total height, so the base class
// lays the lines out below the header. With a top inset of 2, a total of 4 and a header of 22,
// they become 24 and 26. The slot is shared by all lists, whose fonts and frames may differ, so
// this must run again before each use of the insets. They are stored as bytes and so must stay
// below 256.
void FileListBrowser::makeRoomForHeader() const {
    const int room = headerHeight();
    Fl::set_boxtype(kListBox, drawListBox, static_cast<uchar>(Fl::box_dx(frame_)),
                    static_cast<uchar>(Fl::box_dy(frame_) + room),
                    static_cast<uchar>(Fl::box_dw(frame_)),
                    static_cast<uchar>(Fl::box_dh(frame_) + room));
}

// Also leaves the list's font set as the current one. With a font height of 16 the header is 16 +
// 2 * 3 = 22 high.
int FileListBrowser::headerHeight() const {
    fl_font(textfont(), textsize());
    return fl_height() + 2 * kHeaderPadding;
}

int FileListBrowser::headingHeight() const {
    return headerHeight();
}

int FileListBrowser::rowHeight() const {
    fl_font(textfont(), textsize());
    const int text = fl_height();
    return thumbnailsShown() ? std::max(text, kPictureLineHeight) : text;
}

// Keeps only a pointer to `files`, so the caller's list must stay alive and in the same order
// while it is shown: line n is entry n - 1 throughout. `headings` must be sorted by firstFile,
// because they are found by binary search and the drawing stops at the first one below the view.
void FileListBrowser::showFiles(const FileList& files, std::vector<ListHeading> headings) {
    clear();
    for (const FileEntry& file : files) {
        // A whole library's names pass here: only those that need it are copied to be shown.
        if (showsAsStored(file.first)) {
            add(file.first.c_str());
        } else {
            add(textForDisplay(file.first).c_str());
        }
    }
    files_ = &files;
    headings_ = std::move(headings);
    // The same line number may now mean another file, so the tooltip's text has to be made again.
    tooltipLine_ = -1;
}

void FileListBrowser::showFoldersBelow(std::optional<std::string> top) {
    topFolder_ = std::move(top);
    redraw();
}

std::string FileListBrowser::folderOfLine(int line) const {
    const std::string* path = pathOfLine(line);
    if (path == nullptr) {
        return std::string();
    }
    const std::string_view folder = location::folderView(*path);
    // With a top folder set, only the part below it is shown; otherwise the whole folder.
    return std::string(topFolder_ ? location::folderBelow(folder, *topFolder_) : folder);
}

bool FileListBrowser::startsGroup(int line) const {
    return headingOf(line) != nullptr;
}

const ListHeading* FileListBrowser::headingOf(int line) const {
    if (line < 1 || headings_.empty()) {
        return nullptr;
    }
    const std::size_t file = static_cast<std::size_t>(line) - 1;
    const auto found = std::lower_bound(
        headings_.begin(), headings_.end(), file,
        [](const ListHeading& heading, std::size_t wanted) { return heading.firstFile < wanted; });
    return found != headings_.end() && found->firstFile == file ? &*found : nullptr;
}

std::size_t FileListBrowser::headingsBefore(int line) const {
    const std::size_t file = static_cast<std::size_t>(std::max(line, 1)) - 1;
    return static_cast<std::size_t>(
        std::lower_bound(headings_.begin(), headings_.end(), file,
                         [](const ListHeading& heading, std::size_t wanted) {
                             return heading.firstFile < wanted;
                         }) -
        headings_.begin());
}

// The room inside the real frame, header included; linesArea is the part of it below the header
// and beside any scroll bar.
FileListBrowser::ListArea FileListBrowser::insideArea() const {
    return {x() + Fl::box_dx(frame_), y() + Fl::box_dy(frame_), w() - Fl::box_dw(frame_),
            h() - Fl::box_dh(frame_)};
}

// bbox reads the insets of the shared box type, which another list may have set for itself since,
// so they are renewed first.
FileListBrowser::ListArea FileListBrowser::linesArea() const {
    makeRoomForHeader();
    ListArea area;
    bbox(area.x, area.y, area.w, area.h);
    return area;
}

int FileListBrowser::headerY() const {
    return y() + Fl::box_dy(frame_);
}

int FileListBrowser::columnMinimum() const {
    fl_font(textfont(), textsize());
    return textWidth(kEllipsis) + 2 * kCellPadding;
}

ColumnWidths FileListBrowser::columnWidths() const {
    const ListArea box = linesArea();
    ColumnWidths wanted = wantedWidths_;
    // A first width of 0 or less means that no widths have been set or dragged yet.
    if (wanted[0] <= 0) {
        // At first the numbers have room for the widest usual ones and the names share the rest.
        fl_font(textfont(), textsize());
        const int size = textWidth(kWidestSize) + 2 * kCellPadding;
        const int triangles =
            std::max(textWidth(kWidestTriangles), textWidth(columnTitle(FileColumn::Triangles)) +
                                                      headerHeight() / 2 + kCellPadding) +
            2 * kCellPadding;
        // At least 2, so that Name and Folder both get a positive share. With 210 left, Name gets
        // 210 * 11 / 20 = 115 and Folder the other 95.
        const int names = std::max(box.w - size - triangles, 2);
        wanted = {names * 11 / 20, names - names * 11 / 20, size, triangles};
    }
    // Only the result is fitted; wantedWidths_ stays as it was, so a list made narrow and then
    // wide again gets its old widths back.
    return fittedColumnWidths(wanted, box.w, columnMinimum());
}

void FileListBrowser::setColumnWidths(const ColumnWidths& wanted) {
    wantedWidths_ = wanted;
    redraw();
}

int FileListBrowser::columnX(FileColumn column) const {
    const ListArea box = linesArea();
    const ColumnWidths widths = columnWidths();
    int x = box.x;
    for (std::size_t i = 0; i < indexOf(column); ++i) {
        x += widths[i];
    }
    return x;
}

int FileListBrowser::lineTop(int line) const {
    const ListArea box = linesArea();
    const int above = (std::max(line, 1) - 1) * rowHeight() +
                      static_cast<int>(headingsBefore(line)) * headingHeight();
    return box.y + above - position();
}

void FileListBrowser::fileRowOfLine(int line, int& top, int& height) const {
    top = lineTop(line) + (startsGroup(line) ? headingHeight() : 0);
    height = rowHeight();
}

const std::string* FileListBrowser::pathOfLine(int line) const {
    if (files_ == nullptr || line < 1 || line > static_cast<int>(files_->size())) {
        return nullptr;
    }
    return &(*files_)[static_cast<std::size_t>(line) - 1].second;
}

void FileListBrowser::useThumbnails(ListPictures* thumbnails, bool inLines) {
    // The hover ends while the old source is still set, so that source is the one told that
    // nothing is hovered any more.
    endHover();
    const bool shownBefore = thumbnailsShown();
    thumbnails_ = thumbnails;
    picturesInLines_ = inLines;
    if (thumbnails_ != nullptr) {
        thumbnails_->changed = [this] { thumbnailsChanged(); };
    }
    if (thumbnailsShown() != shownBefore) {
        lineHeightsChanged();
    }
    redraw();
}

void FileListBrowser::showThumbnails(bool inLines) {
    const bool shownBefore = thumbnailsShown();
    picturesInLines_ = inLines;
    if (shownBefore && !inLines) {
        thumbnails_->stopListPictures();
    }
    // The lines are laid out again only when pictures really appeared or went, since that is what
    // changes their height.
    if (thumbnailsShown() != shownBefore) {
        lineHeightsChanged();
    }
    redraw();
}

// new_list makes the toolkit forget both the scroll place and the current line, so they are read
// before it and put back after it.
void FileListBrowser::lineHeightsChanged() {
    const int top = size() > 0 ? topline() : 0;
    const int current = value();
    // The list keeps the pixel place of its top line, which the new heights make wrong.
    new_list();
    if (current > 0) {
        // Selecting the line with the state it already has changes no selection; it only brings
        // the focus box back.
        select(current, selected(current));
    }
    if (top > 0) {
        topline(top);
    }
}

bool FileListBrowser::previewShown() const {
    return preview_ != nullptr && preview_->shown() && preview_->visible();
}

// A heading is not a line of its own: its height belongs to the line below it. The sum over all
// lines must equal full_height, which counts rows and headings directly, or the scroll bar would
// end in the wrong place.
int FileListBrowser::item_height(void* item) const {
    return rowHeight() + (startsGroup(lineno(item)) ? headingHeight() : 0);
}

int FileListBrowser::item_width(void*) const {
    return 0;
}

int FileListBrowser::full_height() const {
    return size() * rowHeight() + static_cast<int>(headings_.size()) * headingHeight();
}

int FileListBrowser::full_width() const {
    // The columns fill the lines' width: nothing to scroll sideways.
    return 0;
}

int FileListBrowser::incr_height() const {
    return rowHeight();
}

std::string FileListBrowser::measuredText(int line, FileColumn column) const {
    if (!measuredColumns || files_ == nullptr || line < 1 ||
        line > static_cast<int>(files_->size())) {
        return std::string();
    }
    const MeasuredColumns measured = measuredColumns((*files_)[static_cast<std::size_t>(line) - 1]);
    // Any column but Size gets the triangle count; columnText sends only Size and Triangles here.
    return column == FileColumn::Size ? measured.size : measured.triangles;
}

bool FileListBrowser::lineMissing(int line) const {
    // Without a fileMissing function no line counts as missing. The range checks stand before the
    // call because they guard the access to the entry.
    return fileMissing && files_ != nullptr && line >= 1 &&
           line <= static_cast<int>(files_->size()) &&
           fileMissing((*files_)[static_cast<std::size_t>(line) - 1]);
}

std::string FileListBrowser::columnText(int line, FileColumn column) const {
    switch (column) {
        case FileColumn::Name: {
            const char* name = text(line);
            return name != nullptr ? name : "";
        }
        case FileColumn::Folder:
            return textForDisplay(folderOfLine(line));
        default:
            return measuredText(line, column);
    }
}

std::string FileListBrowser::shownText(int line, FileColumn column) const {
    const ColumnWidths widths = columnWidths();
    int room = widths[indexOf(column)] - 2 * kCellPadding;
    if (column == FileColumn::Name && thumbnailsShown()) {
        // A picture takes the place of the left cell padding, which was already taken off, so that
        // is added back. item_draw works out the same room; the two must change together for this
        // to stay the text seen on screen.
        room -= kPictureMargin + kListPictureSide + kPictureGap - kCellPadding;
    }
    fl_font(textfont(), textsize());
    return cellText(line, column, room);
}

std::string FileListBrowser::cellText(int line, FileColumn column, int room) const {
    // Drawn only: the line's text, which sorting and the filters read, stays the name; the
    // name gives way so that "(missing)" is always whole.
    if (column == FileColumn::Name && lineMissing(line)) {
        // In a narrow column the name keeps half of it, and the grey tells the rest.
        const int nameRoom = std::max(room - textWidth(kMissingSuffix), room / 2);
        return fittedIn(column, columnText(line, column), nameRoom) + kMissingSuffix;
    }
    return fittedIn(column, columnText(line, column), room);
}

// Fits the text to the cell once more and clips it, so whatever a caller passes cannot run into
// the next column. A cell with no room between its paddings stays blank.
void FileListBrowser::drawCell(const std::string& text, FileColumn column, int x, int y, int w,
                               int h, Fl_Color color) const {
    if (w <= 2 * kCellPadding) {
        return;
    }
    fl_push_clip(x, y, w, h);
    fl_color(color);
    const std::string shown = fittedIn(column, text, w - 2 * kCellPadding);
    const int textX =
        rightAligned(column) ? x + w - kCellPadding - textWidth(shown) : x + kCellPadding;
    drawTextLine(shown, textX, y, h);
    fl_pop_clip();
}

// `w` is ignored: the cells take their widths from columnWidths, as the header does, so that
// titles and cells line up.
void FileListBrowser::item_draw(void* item, int x, int y, int w, int h) const {
    (void)w;
    const int line = lineno(item);
    // A heading's room is drawn by drawHeadings, over whatever the list put there.
    const int headingRoom = startsGroup(line) ? headingHeight() : 0;
    // Moves the row below its heading. Picture, text and their centring then work on the file's
    // own row only.
    y += headingRoom;
    h -= headingRoom;
    const bool selectedLine = item_selected(item) != 0;
    const Fl_Color background = selectedLine ? selection_color() : color();
    const Fl_Color ink = selectedLine ? fl_contrast(textcolor(), selection_color()) : textcolor();
    // fl_color_average gives its weight to the first colour: folders are 60% text colour and 40%
    // background. On a selected line they keep the full ink, which was chosen for contrast with
    // the selection.
    const Fl_Color mutedInk = selectedLine ? ink : fl_color_average(textcolor(), background, 0.6f);
    // A missing file's line is greyed whole, also when selected.
    const bool missing = lineMissing(line);
    const Fl_Color nameInk = missing ? fl_color_average(ink, background, 0.5f) : ink;
    const Fl_Color folderInk = missing ? fl_color_average(mutedInk, background, 0.6f) : mutedInk;
    const ColumnWidths widths = columnWidths();
    fl_font(textfont(), textsize());
    int cellX = x;
    for (const FileColumn column : kColumns) {
        const int cellW = widths[indexOf(column)];
        int textX = cellX;
        int textW = cellW;
        if (column == FileColumn::Name && thumbnailsShown()) {
            drawPicture(line, cellX + kPictureMargin, y + (h - kListPictureSide) / 2, background);
            fl_font(textfont(), textsize());
            const int pictureRoom = kPictureMargin + kListPictureSide + kPictureGap - kCellPadding;
            textX += pictureRoom;
            textW -= pictureRoom;
        }
        drawCell(cellText(line, column, textW - 2 * kCellPadding), column, textX, y, textW, h,
                 column == FileColumn::Folder ? folderInk : nameInk);
        cellX += cellW;
    }
}

// Needs thumbnails_ to be set. A ready picture of the exact list size is drawn, a file known to
// have none gets the crossed frame, and any other state, including a picture of another size, gets
// a plain grey square.
void FileListBrowser::drawPicture(int line, int pictureX, int pictureY, Fl_Color background) const {
    const std::string* path = pathOfLine(line);
    const ShownPicture shown =
        path != nullptr ? thumbnails_->smallPicture(*path) : ShownPicture{PictureState::NoPicture};
    if (shown.state == PictureState::Ready && shown.picture->width == kListPictureSide &&
        shown.picture->height == kListPictureSide) {
        // The buffer is sized for the list picture alone, which is why the size is checked above.
        // The picture is blended over the line's background here, since the image is then drawn as
        // three opaque channels.
        std::array<unsigned char, kListPictureSide * kListPictureSide * 3> rgb{};
        blendOver(*shown.picture, Fl::get_color(background), rgb.data());
        fl_draw_image(rgb.data(), pictureX, pictureY, kListPictureSide, kListPictureSide, 3);
    } else if (shown.state == PictureState::NoPicture) {
        // No picture: an empty frame, crossed.
        fl_color(fl_color_average(background, FL_DARK3, 0.5f));
        fl_rect(pictureX, pictureY, kListPictureSide, kListPictureSide);
        fl_line(pictureX, pictureY, pictureX + kListPictureSide - 1,
                pictureY + kListPictureSide - 1);
        fl_line(pictureX, pictureY + kListPictureSide - 1, pictureX + kListPictureSide - 1,
                pictureY);
    } else {
        fl_color(fl_color_average(background, FL_GRAY, 0.6f));
        fl_rectf(pictureX, pictureY, kListPictureSide, kListPictureSide);
    }
}

void FileListBrowser::drawHeader() const {
    const ListArea inside = insideArea();
    // In a list lower than its header, the header is cut to the room inside the frame.
    const int height = std::min(headerHeight(), std::max(inside.h, 0));
    if (inside.w <= 0 || height <= 0) {
        return;
    }
    fl_push_clip(inside.x, inside.y, inside.w, height);
    const Fl_Color background = fl_color_average(FL_BACKGROUND_COLOR, color(), 0.7f);
    const Fl_Color rule = fl_color_average(FL_DARK3, background, 0.5f);
    fl_color(background);
    fl_rectf(inside.x, inside.y, inside.w, height);
    fl_color(rule);
    fl_xyline(inside.x, inside.y + height - 1, inside.x + inside.w - 1);
    const ColumnWidths widths = columnWidths();
    // The groups of duplicates keep their own order.
    const std::optional<FileColumn> sorted =
        showsDuplicates ? std::nullopt : columnOfOrder(sorting.order);
    // Always odd, so the triangle has a middle pixel for its tip: a font height of 16 gives 8 | 1
    // = 9, and the tip lies 4 pixels from either side.
    const int markSide = std::max(5, (fl_height() / 2) | 1);
    fl_font(textfont(), textsize());
    int cellX = columnX(FileColumn::Name);
    for (const FileColumn column : kColumns) {
        const int cellW = widths[indexOf(column)];
        const bool marked = sorted == column;
        const int markRoom = marked ? markSide + kCellPadding : 0;
        // The clip leaves out the sort mark's room, so a long title cannot run under the mark.
        fl_push_clip(cellX, inside.y, std::max(cellW - markRoom, 0), height);
        fl_color(active_r() ? textcolor() : fl_inactive(textcolor()));
        const std::string title = fitted(columnTitle(column), cellW - markRoom - 2 * kCellPadding);
        drawTextLine(title, cellX + kCellPadding, inside.y, height - 1);
        fl_pop_clip();
        // In a column too narrow for it, the mark is left out.
        if (marked && cellW > markRoom + kCellPadding) {
            // ▲ for smallest first, ▼ for largest first, drawn rather than taken from a font.
            const int left = cellX + cellW - kCellPadding - markSide;
            const int top = inside.y + (height - 1 - markSide / 2 - 1) / 2;
            const int bottom = top + markSide / 2;
            const int middle = left + markSide / 2;
            fl_color(fl_color_average(textcolor(), background, 0.75f));
            if (sorting.reversed) {
                fl_polygon(left, top, left + markSide - 1, top, middle, bottom);
            } else {
                fl_polygon(middle, top, left + markSide - 1, bottom, left, bottom);
            }
        }
        cellX += cellW;
        if (column != FileColumn::Triangles) {
            fl_color(rule);
            fl_yxline(cellX - 1, inside.y + 2, inside.y + height - 3);
        }
    }
    fl_pop_clip();
}

// Runs after the lines are drawn and fills the room that item_draw left above the first file of
// each group. Headings are in file order, so the first one below the view ends the loop, while
// those scrolled out above are skipped.
void FileListBrowser::drawHeadings() const {
    if (headings_.empty() || size() == 0) {
        return;
    }
    const ListArea box = linesArea();
    fl_push_clip(box.x, box.y, box.w, box.h);
    const int height = headingHeight();
    const Fl_Color background = fl_color_average(FL_BACKGROUND_COLOR, color(), 0.45f);
    for (const ListHeading& heading : headings_) {
        const int line = static_cast<int>(heading.firstFile) + 1;
        const int top = lineTop(line);
        if (top >= box.y + box.h) {
            break;
        }
        if (top + height <= box.y) {
            continue;
        }
        fl_color(background);
        fl_rectf(box.x, top, box.w, height);
        fl_color(fl_color_average(FL_DARK3, background, 0.5f));
        fl_xyline(box.x, top, box.x + box.w - 1);
        fl_font(textfont(), textsize());
        fl_color(fl_color_average(textcolor(), background, 0.8f));
        drawTextLine(fitted(heading.text, box.w - 2 * kCellPadding), box.x + kCellPadding, top,
                     height);
    }
    fl_pop_clip();
}

void FileListBrowser::setEmptyText(const std::string& text) {
    if (text != emptyText_) {
        emptyText_ = text;
        redraw();
    }
}

// The last argument of fl_draw turns symbols off, so an '@' in the text is shown as it is.
void FileListBrowser::drawEmptyText() {
    if (size() != 0 || emptyText_.empty()) {
        return;
    }
    // Without lines there is no scroll bar: the text takes the whole room below the header.
    constexpr int kEmptyTextMargin = 6;
    const ListArea inside = linesArea();
    fl_push_clip(inside.x, inside.y, inside.w, inside.h);
    fl_font(textfont(), textsize());
    fl_color(fl_inactive(textcolor()));
    fl_draw(emptyText_.c_str(), inside.x + kEmptyTextMargin, inside.y + kEmptyTextMargin,
            inside.w - 2 * kEmptyTextMargin, inside.h - 2 * kEmptyTextMargin,
            FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP, nullptr, 0);
    fl_pop_clip();
}

// The toolkit draws the box and the lines first; headings, header and the empty text go on top, so
// their order matters. Afterwards an outdated hover is ended, and the picture source is told which
// files are in view.
void FileListBrowser::draw() {
    // A frame given through the toolkit's own widget type replaces the list's box: take it back.
    if (Fl_Multi_Browser::box() != kListBox) {
        box(Fl_Multi_Browser::box());
    }
    makeRoomForHeader();
    frameBeingDrawn = frame_;
    Fl_Multi_Browser::draw();
    drawHeadings();
    drawHeader();
    drawEmptyText();
    // A scroll, or a new list that puts another file under the pointer, ends the preview.
    const std::string* hoveredPath = pathOfLine(hoveredLine_);
    if ((previewShown() && position() != previewPosition_) ||
        (hoveredLine_ != 0 && (hoveredPath == nullptr || *hoveredPath != hoveredPath_))) {
        endHover();
    }
    if (!thumbnailsShown() || size() == 0) {
        return;
    }
    const ListArea box = linesArea();
    const int top = topline();
    // The two extra lines cover those partly visible at the top and the bottom: 210 pixels with
    // rows of 20 give 10 + 2 = 12. Headings only lower the number really in view.
    const int linesInView = box.h / std::max(1, incr_height()) + 2;
    std::vector<std::string> shownPaths;
    for (int line = top; line < top + linesInView && line <= size(); ++line) {
        if (const std::string* path = pathOfLine(line)) {
            shownPaths.push_back(*path);
        }
    }
    ThumbnailedList list;
    // Both functions read the list when they are called, not now, so they follow a later refill.
    // The smaller of the two counts is used so that no index goes past the files or the lines.
    list.size = [this] {
        return files_ == nullptr ? std::size_t(0)
                                 : std::min(files_->size(), static_cast<std::size_t>(size()));
    };
    list.pathAt = [this](std::size_t index) { return pathOfLine(static_cast<int>(index) + 1); };
    const void* identity = files_ != nullptr ? files_->data() : nullptr;
    // Lines count from 1 and the list's places from 0, hence the subtraction; the max keeps a top
    // line of 0 from going below zero.
    thumbnails_->showing(list, static_cast<std::size_t>(std::max(top, 1) - 1),
                         std::move(shownPaths), identity);
}

// Gives 0 outside the lines, on a heading and below the last line. The heading check is needed
// because the toolkit counts a heading's room as part of the line under it.
int FileListBrowser::lineUnderPointer() {
    const ListArea box = linesArea();
    const bool inside = Fl::event_inside(box.x, box.y, box.w, box.h) != 0;
    void* item = inside && headingAt(Fl::event_y()) == 0 ? find_item(Fl::event_y()) : nullptr;
    return item != nullptr ? lineno(item) : 0;
}

// Gives the line a heading stands above, or 0 when `y` is on no heading. Headings lie in ascending
// order, so the search ends at the first one that starts below `y`.
int FileListBrowser::headingAt(int y) const {
    const ListArea box = linesArea();
    if (headings_.empty() || y < box.y || y >= box.y + box.h) {
        return 0;
    }
    for (const ListHeading& heading : headings_) {
        const int line = static_cast<int>(heading.firstFile) + 1;
        const int top = lineTop(line);
        if (y < top) {
            break;
        }
        if (y < top + headingHeight()) {
            return line;
        }
    }
    return 0;
}

bool FileListBrowser::inHeader(int x, int y) const {
    const ListArea inside = insideArea();
    return x >= inside.x && x < inside.x + inside.w && y >= inside.y &&
           y < inside.y + headerHeight();
}

std::optional<FileColumn> FileListBrowser::columnAt(int x) const {
    const ColumnWidths widths = columnWidths();
    int left = columnX(FileColumn::Name);
    for (const FileColumn column : kColumns) {
        if (x >= left && x < left + widths[indexOf(column)]) {
            return column;
        }
        left += widths[indexOf(column)];
    }
    return std::nullopt;
}

// An edge is named by the column to its left. With a grip of 3, an edge at 128 is taken from 125
// to 131. The right side of Triangles is not offered, as no column follows it to give up the
// width.
std::optional<FileColumn> FileListBrowser::edgeNear(int x) const {
    const ColumnWidths widths = columnWidths();
    int edge = columnX(FileColumn::Name);
    for (const FileColumn column : {FileColumn::Name, FileColumn::Folder, FileColumn::Size}) {
        edge += widths[indexOf(column)];
        if (std::abs(x - edge) <= kEdgeGrip) {
            return column;
        }
    }
    return std::nullopt;
}

void FileListBrowser::headerClicked(FileColumn column) {
    const FileOrder order = orderOfColumn(column);
    // A click on the column already sorted by turns its order round; another column starts
    // smallest first. Nothing is sorted here: the new choice goes to sortingChosen.
    sorting = FileSorting(order, sorting.order == order && !sorting.reversed);
    redraw();
    if (sortingChosen) {
        sortingChosen(sorting);
    }
}

// Gives 1 for an event that belongs to the header and -1 for one that handle should pass on. A
// press takes either an edge to drag or a title to click, never both, and the drags and release
// that follow go by which it was, even when the pointer leaves the header.
int FileListBrowser::handleHeader(int event) {
    const int x = Fl::event_x();
    const bool overHeader = inHeader(x, Fl::event_y());
    switch (event) {
        case FL_PUSH:
            if (!overHeader || Fl::event_button() != FL_LEFT_MOUSE) {
                return -1;
            }
            draggedEdge_ = edgeNear(x);
            dragStartX_ = x;
            // A drag is measured from the press and applied to these widths, so rounding or a stop
            // at the limit does not add up from one move to the next.
            dragStartWidths_ = columnWidths();
            pressedHeader_ = draggedEdge_ ? std::nullopt : columnAt(x);
            return 1;
        case FL_DRAG:
            if (draggedEdge_) {
                // The width one column gains the next one gives up.
                ColumnWidths widths = dragStartWidths_;
                const std::size_t left = indexOf(*draggedEdge_);
                const int minimum = columnMinimum();
                const int moved =
                    std::clamp(x - dragStartX_, minimum - widths[left], widths[left + 1] - minimum);
                widths[left] += moved;
                widths[left + 1] -= moved;
                wantedWidths_ = widths;
                redraw();
                return 1;
            }
            return pressedHeader_ ? 1 : -1;
        case FL_RELEASE:
            if (draggedEdge_) {
                draggedEdge_.reset();
                // Told once, at the end of the drag, and not for every move.
                if (columnsResized) {
                    columnsResized();
                }
                return 1;
            }
            if (pressedHeader_) {
                const std::optional<FileColumn> released = overHeader ? columnAt(x) : std::nullopt;
                const FileColumn pressed = *pressedHeader_;
                pressedHeader_.reset();
                // Counts as a click only when released over the column that was pressed; moving
                // off the title before letting go cancels it.
                if (released == pressed) {
                    headerClicked(pressed);
                }
                return 1;
            }
            return -1;
        default:
            return -1;
    }
}

// The window's cursor is touched only on a change, not with every move of the pointer.
void FileListBrowser::showEdgeCursor(bool shown) {
    if (shown != edgeCursorShown_ && window() != nullptr) {
        window()->cursor(shown ? FL_CURSOR_WE : FL_CURSOR_DEFAULT);
    }
    edgeCursorShown_ = shown;
}

// tooltipLine_ tells what the pointer is over: a line's number, 0 for the header, -1 for neither.
void FileListBrowser::showTooltipAt(int x, int y) {
    // Over the header it tells what a click does; over a line it gives its file's whole path.
    int line = 0;
    const char* tip = nullptr;
    int areaY = y;
    int areaH = 1;
    if (inHeader(x, y)) {
        line = 0;
        tip = kHeaderTooltip;
        areaY = headerY();
        areaH = headerHeight();
    } else if ((line = lineUnderPointer()) != 0) {
        const std::string* path = pathOfLine(line);
        if (path != nullptr && line != tooltipLine_) {
            // Fl_Tooltip keeps the pointer it is given, so the text perhaps on screen must not be
            // overwritten. The new path goes into the other of two buffers, which also gives the
            // new tip an address of its own.
            tooltipIndex_ = 1 - tooltipIndex_;
            tooltips_[tooltipIndex_] = textForDisplay(*path);
        }
        tip = path != nullptr ? tooltips_[tooltipIndex_].c_str() : nullptr;
        fileRowOfLine(line, areaY, areaH);
    } else {
        line = -1;
    }
    // Within the same area the toolkit is not told again. This also keeps the path's tooltip away
    // after showPreviewIfReady has replaced it with the picture, until the pointer comes to
    // another line.
    if (line == tooltipLine_ && tip == shownTooltip_) {
        return;
    }
    tooltipLine_ = line;
    shownTooltip_ = tip;
    Fl_Tooltip::enter_area(this, this->x(), areaY, this->w(), areaH, tip);
}

void FileListBrowser::pointerMoved() {
    if (thumbnails_ == nullptr) {
        return;
    }
    const int line = lineUnderPointer();
    // A menu or dialog closing over the list sends an entry with the pointer where it was: only
    // a pointer that really moved starts the rest.
    const bool moved =
        !pointerSeen_ || Fl::event_x_root() != lastRootX_ || Fl::event_y_root() != lastRootY_;
    pointerSeen_ = true;
    lastRootX_ = Fl::event_x_root();
    lastRootY_ = Fl::event_y_root();
    // Moves within one line leave the timer alone, so the delay counts from when the pointer came
    // to the line, not from its last move.
    if (line == pointerLine_) {
        return;
    }
    // The line is remembered but no timer is started: the preview then waits until the pointer
    // comes to a different line.
    if (!moved) {
        endHover();
        pointerLine_ = line;
        return;
    }
    pointerRootX_ = Fl::event_x_root();
    pointerRootY_ = Fl::event_y_root();
    endHover();
    pointerLine_ = line;
    if (line != 0) {
        Fl::add_timeout(kHoverDelay, hoverRested, this);
    }
}

// The list may have been refilled since the timer was started, so the line is looked up again. Its
// path is kept for draw to notice a later change.
void FileListBrowser::hoverRested(void* data) {
    auto* list = static_cast<FileListBrowser*>(data);
    const std::string* path = list->pathOfLine(list->pointerLine_);
    if (path == nullptr || list->thumbnails_ == nullptr) {
        return;
    }
    list->hoveredLine_ = list->pointerLine_;
    list->hoveredPath_ = *path;
    list->thumbnails_->hovering(*path);
    // Shows the picture if it is there already; if not, thumbnailsChanged tries again whenever the
    // source reports a change.
    list->showPreviewIfReady();
}

void FileListBrowser::showPreviewIfReady() {
    const std::string* path = pathOfLine(hoveredLine_);
    if (path == nullptr || thumbnails_ == nullptr || previewShown()) {
        return;
    }
    const ShownPicture shown = thumbnails_->largePicture(*path);
    if (shown.state != PictureState::Ready) {
        return;
    }
    if (preview_ == nullptr) {
        // A window of its own, not a child of the window being built or drawn.
        Fl_Group* const building = Fl_Group::current();
        Fl_Group::current(nullptr);
        preview_ = std::make_unique<ThumbnailPopup>(thumbnailPixels(ThumbnailSize::Large));
        Fl_Group::current(building);
    }
    // The place is where the pointer was when it came to the line, saved by pointerMoved, and not
    // where it is now.
    preview_->showAt(*shown.picture, pointerRootX_, pointerRootY_);
    // The picture takes the place of the path's tooltip until the pointer comes to another line.
    Fl_Tooltip::enter_area(this, 0, 0, 0, 0, nullptr);
    // draw compares this with the scroll position and ends the preview once they differ.
    previewPosition_ = position();
}

void FileListBrowser::thumbnailsChanged() {
    redraw();
    showPreviewIfReady();
}

// Stops the timer, forgets the line, tells the source with an empty path that nothing is hovered,
// and hides the preview. With pointerLine_ at 0, the next real move over a line starts the delay
// afresh, unless the caller sets it again as dismissHover does.
void FileListBrowser::endHover() {
    Fl::remove_timeout(hoverRested, this);
    pointerLine_ = 0;
    hoveredLine_ = 0;
    hoveredPath_.clear();
    if (thumbnails_ != nullptr) {
        thumbnails_->hovering(std::string());
    }
    if (preview_ != nullptr) {
        preview_->hide();
    }
}

void FileListBrowser::dismissHover() {
    const int line = lineUnderPointer();
    endHover();
    // Resting on the same line again does not bring it back; another line does.
    pointerLine_ = line;
}

int FileListBrowser::linesPerPage() const {
    const ListArea box = linesArea();
    return std::max(1, box.h / std::max(1, rowHeight()));
}

// Gives the line a key leads to, or 0 when the list is empty or the key is not one of these, which
// leaves the key to the toolkit.
int FileListBrowser::lineAfterKey(int key, int current) const {
    const int lastLine = size();
    if (lastLine == 0) {
        return 0;
    }
    // Before any click the focus box rests on no line; a key then starts from the top.
    const int from = std::clamp(current, 1, lastLine);
    // A page moves by one line less than fits, so one line stays in sight: with 10 lines to a
    // page, Page Down goes from 5 to 14. Page Up from 5 gives -4, which the clamp below makes 1.
    const int page = std::max(1, linesPerPage() - 1);
    int line = 0;
    switch (key) {
        case FL_Up:
            line = current < 1 ? 1 : from - 1;
            break;
        case FL_Down:
            line = current < 1 ? 1 : from + 1;
            break;
        case FL_Page_Up:
            line = from - page;
            break;
        case FL_Page_Down:
            line = from + page;
            break;
        case FL_Home:
            line = 1;
            break;
        case FL_End:
            line = lastLine;
            break;
        default:
            return 0;
    }
    return std::clamp(line, 1, lastLine);
}

// The order of the checks matters: the header comes first, then the hover is brought up to date,
// then presses on headings, plain keys and right clicks are taken. What remains goes to the
// toolkit's own selection handling.
int FileListBrowser::handle(int event) {
    if (event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE) {
        const int header = handleHeader(event);
        if (header >= 0) {
            return header;
        }
    }
    switch (event) {
        case FL_ENTER:
        case FL_MOVE:
            pointerMoved();
            showEdgeCursor(!draggedEdge_ && inHeader(Fl::event_x(), Fl::event_y()) &&
                           edgeNear(Fl::event_x()).has_value());
            showTooltipAt(Fl::event_x(), Fl::event_y());
            // Taking the entry is what brings the moves that follow.
            Fl_Multi_Browser::handle(event);
            return 1;
        case FL_PUSH:
        case FL_KEYBOARD:
        case FL_MOUSEWHEEL:
            dismissHover();
            break;
        case FL_LEAVE:
            // Remembers where the pointer left, so that an entry at the very same place does not
            // count as a move in pointerMoved.
            lastRootX_ = Fl::event_x_root();
            lastRootY_ = Fl::event_y_root();
            showEdgeCursor(false);
            tooltipLine_ = -1;
            shownTooltip_ = nullptr;
            endHover();
            break;
        case FL_HIDE:
        case FL_DEACTIVATE:
            endHover();
            break;
        default:
            break;
    }
    // A heading is no line: a press on it chooses nothing.
    if (event == FL_PUSH && headingAt(Fl::event_y()) != 0) {
        // Marks the press as taken, so that its drags and release are swallowed further down too.
        pressTaken_ = true;
        return 1;
    }
    // With Shift or Ctrl the keys keep the list's own meaning (extending the selection).
    if (event == FL_KEYBOARD && (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT)) == 0) {
        const int line = lineAfterKey(Fl::event_key(), value());
        if (line != 0) {
            selectKeyedLine(line);
            return 1;
        }
    }
    // A new press ends any click before it, also a right click whose release the menu took.
    if (event == FL_PUSH) {
        pressTaken_ = false;
    }
    if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE &&
        (Fl::event_state() & FL_CTRL) == 0) {
        void* item = find_item(Fl::event_y());
        if (item != nullptr) {
            // Set before the menu is offered, so that it already holds for events arriving while
            // the menu is open.
            pressTaken_ = true;
            offerMenuOfLine(lineno(item));
            return 1;
        }
    }
    // The rest of a press the list took would change the selection after all.
    if (pressTaken_ && (event == FL_DRAG || event == FL_RELEASE)) {
        // A drag keeps the mark for what follows; the release ends the press and clears it.
        pressTaken_ = event == FL_DRAG;
        return 1;
    }
    if (event == FL_PUSH) {
        // A click shows its own line; a keyed line still waiting would follow it.
        Fl::remove_timeout(showPendingLine, this);
        // The number is cleared along with the timer, so no trace of the keyed line remains.
        pendingLine_ = 0;
    }
    return Fl_Multi_Browser::handle(event);
}

// lineChosen is given the toolkit's code for the right mouse button, by which a listener can tell
// this from selectKeyedLine, which reports its line as a left click.
void FileListBrowser::offerMenuOfLine(int line) {
    // The selection stays as it is seen: only the focus box moves to the line clicked.
    select(line, selected(line));
    redraw();
    if (lineChosen) {
        lineChosen(line, FL_Button + 3);
    }
}

void FileListBrowser::selectKeyedLine(int line) {
    // Only this line stays selected, and the list scrolls to it.
    select_only(find_line(line));
    if (lineChosen) {
        lineChosen(line, FL_Button + 1);
    }
    // lineChosen is told of every step, but showing waits: each key replaces the pending line and
    // restarts the delay. Holding Down through 20 lines faster than the delay tells lineChosen 20
    // times and lineToShow once, for the last line.
    pendingLine_ = line;
    Fl::remove_timeout(showPendingLine, this);
    Fl::add_timeout(kKeyedLineDelay, showPendingLine, this);
    redraw();
}

void FileListBrowser::showPendingLine(void* data) {
    auto* list = static_cast<FileListBrowser*>(data);
    const int line = list->pendingLine_;
    // Cleared before lineToShow is called, so a line set during that call is not wiped afterwards.
    list->pendingLine_ = 0;
    // A refill in the meantime has dropped the selection, and the line means another file.
    if (line >= 1 && line <= list->size() && list->selected(line) && list->lineToShow) {
        list->lineToShow(line, list->window());
    }
}
