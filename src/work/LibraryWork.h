// The background work on the open library that the main window owns: its measuring and the
// making of its pictures, and the status bar's account of both.
#pragma once

#include <memory>

#include "work/LibraryMeasuring.h"
#include "work/LibraryPictures.h"

class Fl_Widget;
class StatusBar;

class LibraryWork {
public:
    LibraryWork() = default;
    // Ends both, untold; what was measured is written.
    ~LibraryWork();
    LibraryWork(const LibraryWork&) = delete;
    LibraryWork& operator=(const LibraryWork&) = delete;

    // From now on tells `statusBar` (none when null) what is being done.
    void tellTo(StatusBar* statusBar) { statusBar_ = statusBar; }

    // The measuring of the open library, or null when none runs.
    LibraryMeasuring* measuring() const { return measuring_.get(); }
    // Ends the pass of the library measured before, then starts one for the library open now
    // when it is loaded and keeps facts, a moment later, once the window has drawn its lists.
    void startMeasuring();
    // Ends the pass, writing what it measured; the status bar's centre field empties.
    void stopMeasuring();

    // The pictures of the open library being made, from the command to their end, or null.
    LibraryPictures* pictures() const { return pictures_.get(); }
    // Makes the pictures of the open library's files, in the shared pool and the user's cache;
    // without a library it says so. Asked again while it runs, it goes on.
    void makePictures();
    // Ends the pass, untold; the status bar says so no more.
    void stopPictures();
    // Tells the status bar what pictures are being made: the library's and the file list's.
    void tellPictureWork() const;

private:
    static void beginMeasuringPass(void* data);
    static void endFinishedPictures(void* data);

    StatusBar* statusBar_ = nullptr;
    std::unique_ptr<LibraryMeasuring> measuring_;
    std::unique_ptr<LibraryPictures> pictures_;
};

// The library work of the window `widget` is in (its user data); null when it has none.
LibraryWork* libraryWorkOf(const Fl_Widget* widget);

// A click on the status bar's centre field pauses the measuring or lets it go on; the user
// data is the LibraryWork.
void measuringFieldCallback(Fl_Widget*, void* work);
// The menu command "Make Pictures for the Library", and the status bar's Pause (or Go On) and
// Stop buttons of it; the user data of each is the LibraryWork.
void makeLibraryPicturesCallback(Fl_Widget* widget, void* work);
void pauseLibraryPicturesCallback(Fl_Widget* widget, void* work);
void stopLibraryPicturesCallback(Fl_Widget* widget, void* work);
