// The file list: a multi-selection list whose navigation keys move the selection itself.
#pragma once

#include <FL/Fl_Multi_Browser.H>

#include <functional>
#include <memory>
#include <string>

#include "database/FileEntry.h"
#include "widgets/FileOrder.h"

class Fl_Input;
class Fl_Window;
class ListPictures;
class ThumbnailPopup;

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

    // Shows the name of every file of `files`, in order, and makes them the files the lines
    // stand for: line n for element n - 1. The list is read, not copied, while it is shown.
    void showFiles(const FileList& files);
    // The files the lines stand for; null before any were shown.
    const FileList* shownFiles() const { return files_; }

    // The order its files are to be shown in, and whether it shows the groups of duplicates
    // instead of the files the filters let through.
    FileOrder order = FileOrder::Library;
    bool showsDuplicates = false;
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
    static constexpr double kHoverDelay = 0.35;
    // A line with a picture: the picture and a gap above and below it.
    static constexpr int kPictureLineHeight = 52;

protected:
    int item_height(void* item) const override;
    void item_draw(void* item, int x, int y, int w, int h) const override;
    int full_height() const override;
    int incr_height() const override;

private:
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
    // The height the list itself gives a line, without a picture.
    int plainLineHeight() const;

    void drawEmptyText();

    std::string emptyText_;
    int pendingLine_ = 0;
    const FileList* files_ = nullptr;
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
    // A right click offered the menu; its drag and release are not the list's.
    bool menuClickHeld_ = false;
};
