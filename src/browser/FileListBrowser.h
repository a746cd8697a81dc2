// The file list: a multi-selection list whose navigation keys move the selection itself.
#pragma once

#include <FL/Fl_Multi_Browser.H>

// Up, Down, Page Up, Page Down, Home and End select one line, as a click on it does, and show
// its file once the keys have rested for `kKeyedLineDelay`; a key held down shows only the line
// it stops on. A right click offers the file menu and leaves the selection as it is. Clicks,
// Ctrl+click and the other keys are the list's own.
class FileListBrowser : public Fl_Multi_Browser {
public:
    FileListBrowser(int x, int y, int w, int h, const char* label = nullptr);
    ~FileListBrowser() override;

    int handle(int event) override;

    // The line a navigation key leads to from `current`, or 0 for a key that is none.
    int lineAfterKey(int key, int current) const;
    // The line whose file waits to be shown, 0 when none does.
    int pendingLine() const { return pendingLine_; }

    // Long enough to span the gap between two repeats of a held key.
    static constexpr double kKeyedLineDelay = 0.15;

private:
    // Lines fully in view, at least one.
    int linesPerPage() const;
    void selectKeyedLine(int line);
    void offerMenuOfLine(int line);
    static void showPendingLine(void* data);

    int pendingLine_ = 0;
    // A right click offered the menu; its drag and release are not the list's.
    bool menuClickHeld_ = false;
};
