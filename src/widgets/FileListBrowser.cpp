// Flipping through the file list with the keys, and its pictures.
#include "widgets/FileListBrowser.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>

#include "text/TextConversions.h"
#include "thumbnails/ThumbnailCache.h"
#include "widgets/ListPictures.h"
#include "widgets/ThumbnailPopup.h"

namespace {

// The picture's distance from the line's left edge, and from the text after it.
constexpr int kPictureMargin = 2;
constexpr int kPictureGap = 4;

}  // namespace

FileListBrowser::FileListBrowser(int x, int y, int w, int h, const char* label)
    : Fl_Multi_Browser(x, y, w, h, label) {}

FileListBrowser::~FileListBrowser() {
    Fl::remove_timeout(showPendingLine, this);
    Fl::remove_timeout(hoverRested, this);
}

void FileListBrowser::showFiles(const FileList& files) {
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
}

const std::string* FileListBrowser::pathOfLine(int line) const {
    if (files_ == nullptr || line < 1 || line > static_cast<int>(files_->size())) {
        return nullptr;
    }
    return &(*files_)[static_cast<std::size_t>(line) - 1].second;
}

void FileListBrowser::useThumbnails(ListPictures* thumbnails, bool inLines) {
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
    if (thumbnailsShown() != shownBefore) {
        lineHeightsChanged();
    }
    redraw();
}

void FileListBrowser::lineHeightsChanged() {
    const int top = size() > 0 ? topline() : 0;
    const int current = value();
    // The list keeps the pixel place of its top line, which the new heights make wrong.
    new_list();
    if (current > 0) {
        select(current, selected(current));
    }
    if (top > 0) {
        topline(top);
    }
}

bool FileListBrowser::previewShown() const {
    return preview_ != nullptr && preview_->shown() && preview_->visible();
}

int FileListBrowser::plainLineHeight() const {
    void* topItem = item_first();
    return topItem != nullptr ? Fl_Multi_Browser::item_height(topItem)
                              : Fl_Multi_Browser::incr_height();
}

int FileListBrowser::item_height(void* item) const {
    const int plain = Fl_Multi_Browser::item_height(item);
    return thumbnailsShown() && plain > 0 ? std::max(plain, kPictureLineHeight) : plain;
}

int FileListBrowser::full_height() const {
    // Every line is one line of text, so every line has the same height.
    return thumbnailsShown() ? size() * std::max(plainLineHeight(), kPictureLineHeight)
                             : size() * plainLineHeight();
}

int FileListBrowser::incr_height() const {
    return thumbnailsShown() ? std::max(plainLineHeight(), kPictureLineHeight)
                             : Fl_Multi_Browser::incr_height();
}

void FileListBrowser::item_draw(void* item, int x, int y, int w, int h) const {
    if (!thumbnailsShown()) {
        Fl_Multi_Browser::item_draw(item, x, y, w, h);
        return;
    }
    const int pictureX = x + kPictureMargin;
    const int pictureY = y + (h - kListPictureSide) / 2;
    const std::string* path = pathOfLine(lineno(item));
    const ShownPicture shown =
        path != nullptr ? thumbnails_->smallPicture(*path) : ShownPicture{PictureState::NoPicture};
    const Fl_Color background = item_selected(item) ? selection_color() : color();
    if (shown.state == PictureState::Ready && shown.picture->width == kListPictureSide &&
        shown.picture->height == kListPictureSide) {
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
    const int textX = kPictureMargin + kListPictureSide + kPictureGap;
    Fl_Multi_Browser::item_draw(item, x + textX, y, w - textX, h);
}

void FileListBrowser::setEmptyText(const std::string& text) {
    if (text != emptyText_) {
        emptyText_ = text;
        redraw();
    }
}

void FileListBrowser::drawEmptyText() {
    if (size() != 0 || emptyText_.empty()) {
        return;
    }
    // Without lines there is no scroll bar: the text takes the whole inside of the frame.
    constexpr int kEmptyTextMargin = 6;
    const int insideX = x() + Fl::box_dx(box());
    const int insideY = y() + Fl::box_dy(box());
    const int insideW = w() - Fl::box_dw(box());
    const int insideH = h() - Fl::box_dh(box());
    fl_push_clip(insideX, insideY, insideW, insideH);
    fl_font(textfont(), textsize());
    fl_color(fl_inactive(textcolor()));
    fl_draw(emptyText_.c_str(), insideX + kEmptyTextMargin, insideY + kEmptyTextMargin,
            insideW - 2 * kEmptyTextMargin, insideH - 2 * kEmptyTextMargin,
            FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP, nullptr, 0);
    fl_pop_clip();
}

void FileListBrowser::draw() {
    Fl_Multi_Browser::draw();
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
    int boxX = 0;
    int boxY = 0;
    int boxW = 0;
    int boxH = 0;
    bbox(boxX, boxY, boxW, boxH);
    const int top = topline();
    const int linesInView = boxH / std::max(1, incr_height()) + 2;
    std::vector<std::string> shownPaths;
    for (int line = top; line < top + linesInView && line <= size(); ++line) {
        if (const std::string* path = pathOfLine(line)) {
            shownPaths.push_back(*path);
        }
    }
    ThumbnailedList list;
    list.size = [this] {
        return files_ == nullptr ? std::size_t(0)
                                 : std::min(files_->size(), static_cast<std::size_t>(size()));
    };
    list.pathAt = [this](std::size_t index) { return pathOfLine(static_cast<int>(index) + 1); };
    const void* identity = files_ != nullptr ? files_->data() : nullptr;
    thumbnails_->showing(list, static_cast<std::size_t>(std::max(top, 1) - 1),
                         std::move(shownPaths), identity);
}

int FileListBrowser::lineUnderPointer() {
    int boxX = 0;
    int boxY = 0;
    int boxW = 0;
    int boxH = 0;
    bbox(boxX, boxY, boxW, boxH);
    const bool inside = Fl::event_inside(boxX, boxY, boxW, boxH) != 0;
    void* item = inside ? find_item(Fl::event_y()) : nullptr;
    return item != nullptr ? lineno(item) : 0;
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
    if (line == pointerLine_) {
        return;
    }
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

void FileListBrowser::hoverRested(void* data) {
    auto* list = static_cast<FileListBrowser*>(data);
    const std::string* path = list->pathOfLine(list->pointerLine_);
    if (path == nullptr || list->thumbnails_ == nullptr) {
        return;
    }
    list->hoveredLine_ = list->pointerLine_;
    list->hoveredPath_ = *path;
    list->thumbnails_->hovering(*path);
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
    preview_->showAt(*shown.picture, pointerRootX_, pointerRootY_);
    previewPosition_ = position();
}

void FileListBrowser::thumbnailsChanged() {
    redraw();
    showPreviewIfReady();
}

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
    int boxX = 0;
    int boxY = 0;
    int boxW = 0;
    int boxH = 0;
    bbox(boxX, boxY, boxW, boxH);
    // The lines' own height: the list's average guess is a pixel or two short of it.
    void* topItem = item_first();
    const int lineHeight = std::max(1, topItem != nullptr ? item_height(topItem) : incr_height());
    return std::max(1, boxH / lineHeight);
}

int FileListBrowser::lineAfterKey(int key, int current) const {
    const int lastLine = size();
    if (lastLine == 0) {
        return 0;
    }
    // Before any click the focus box rests on no line; a key then starts from the top.
    const int from = std::clamp(current, 1, lastLine);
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

int FileListBrowser::handle(int event) {
    switch (event) {
        case FL_ENTER:
        case FL_MOVE:
            pointerMoved();
            // Taking the entry is what brings the moves that follow.
            Fl_Multi_Browser::handle(event);
            return 1;
        case FL_PUSH:
        case FL_KEYBOARD:
        case FL_MOUSEWHEEL:
            dismissHover();
            break;
        case FL_LEAVE:
            lastRootX_ = Fl::event_x_root();
            lastRootY_ = Fl::event_y_root();
            endHover();
            break;
        case FL_HIDE:
        case FL_DEACTIVATE:
            endHover();
            break;
        default:
            break;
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
        menuClickHeld_ = false;
    }
    if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE &&
        (Fl::event_state() & FL_CTRL) == 0) {
        void* item = find_item(Fl::event_y());
        if (item != nullptr) {
            menuClickHeld_ = true;
            offerMenuOfLine(lineno(item));
            return 1;
        }
    }
    // The rest of a right click that offered the menu would change the selection after all.
    if (menuClickHeld_ && (event == FL_DRAG || event == FL_RELEASE)) {
        menuClickHeld_ = event == FL_DRAG;
        return 1;
    }
    if (event == FL_PUSH) {
        // A click shows its own line; a keyed line still waiting would follow it.
        Fl::remove_timeout(showPendingLine, this);
        pendingLine_ = 0;
    }
    return Fl_Multi_Browser::handle(event);
}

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
    pendingLine_ = line;
    Fl::remove_timeout(showPendingLine, this);
    Fl::add_timeout(kKeyedLineDelay, showPendingLine, this);
    redraw();
}

void FileListBrowser::showPendingLine(void* data) {
    auto* list = static_cast<FileListBrowser*>(data);
    const int line = list->pendingLine_;
    list->pendingLine_ = 0;
    // A refill in the meantime has dropped the selection, and the line means another file.
    if (line >= 1 && line <= list->size() && list->selected(line) && list->lineToShow) {
        list->lineToShow(line, list->window());
    }
}
