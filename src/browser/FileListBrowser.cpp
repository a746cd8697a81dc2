// Flipping through the file list with the keys.
#include "browser/FileListBrowser.h"

#include <FL/Fl.H>

#include <algorithm>

#include "browser/FileListCallbacks.h"

FileListBrowser::FileListBrowser(int x, int y, int w, int h, const char* label)
    : Fl_Multi_Browser(x, y, w, h, label) {}

FileListBrowser::~FileListBrowser() {
    Fl::remove_timeout(showPendingLine, this);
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
    selectFileLine(line, false, FL_Button + 3);
}

void FileListBrowser::selectKeyedLine(int line) {
    // Only this line stays selected, and the list scrolls to it.
    select_only(find_line(line));
    selectFileLine(line, false, FL_Button + 1);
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
    if (line >= 1 && line <= list->size() && list->selected(line)) {
        showFileOfLine(line, list->window());
    }
}
