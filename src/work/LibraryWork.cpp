// Starting and ending the open library's background work, and telling it in the status bar.
#include "work/LibraryWork.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <string>
#include <utility>
#include <vector>

#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "text/TextOrder.h"
#include "thumbnails/ThumbnailCache.h"
#include "widgets/Dialogs.h"
#include "widgets/ListPictures.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"

namespace {

// An open or an import draws its lists before the measuring's first page and loaders start.
constexpr double kPassStartDelay = 0.3;

}  // namespace

LibraryWork::~LibraryWork() {
    Fl::remove_timeout(beginMeasuringPass, this);
    Fl::remove_timeout(endFinishedPictures, this);
    if (measuring_) {
        // The pass's destructor writes what is left; its callback must not reach for the status
        // bar while this object is being destroyed.
        measuring_->changed = nullptr;
    }
    measuring_.reset();
    pictures_.reset();
}

void LibraryWork::beginMeasuringPass(void* data) {
    auto* work = static_cast<LibraryWork*>(data);
    if (work->measuring_) {
        work->measuring_->start();
    }
}

void LibraryWork::stopMeasuring() {
    // A start still waiting for the pass before would otherwise begin the next one ahead of its
    // delay.
    Fl::remove_timeout(beginMeasuringPass, this);
    if (!measuring_) {
        return;
    }
    measuring_.reset();
    if (statusBar_) {
        statusBar_->setWorkText(std::string());
    }
}

void LibraryWork::startMeasuring() {
    // Done before the checks below, so that the old pass ends even when the library open now gets
    // none.
    stopMeasuring();
    if (!databaseLoaded || !databaseCalls->factsKept()) {
        return;
    }
    measuring_ = std::make_unique<LibraryMeasuring>(loaderProgramPath(), sharedBackgroundPool());
    LibraryMeasuring* measuring = measuring_.get();
    // The pass is captured by its own pointer because unique_ptr::reset() empties measuring_
    // before the destructor runs, and a call coming from that destructor would find null there.
    // The function belongs to the pass, so the pointer does not outlive it.
    measuring->changed = [this, measuring] {
        if (statusBar_) {
            statusBar_->setWorkText(measuring->statusText());
        }
    };
    Fl::add_timeout(kPassStartDelay, beginMeasuringPass, this);
}

void LibraryWork::endFinishedPictures(void* data) {
    auto* work = static_cast<LibraryWork*>(data);
    // Checked again, since the timeout runs in a later turn than the call that asked for it.
    if (work->pictures_ && work->pictures_->finished()) {
        work->stopPictures();
    }
}

void LibraryWork::makePictures() {
    if (!databaseLoaded) {
        dialogs().alert("Please select or create a database before making its pictures.");
        return;
    }
    if (pictures_) {
        // One pass at a time: asking again wakes a paused one and leaves a running one as it is.
        if (pictures_->paused()) {
            pictures_->togglePause();
        }
        return;
    }
    std::vector<std::string> paths;
    paths.reserve(allFiles.size());
    for (const FileEntry& file : allFiles) {
        // The paths are copied, so the pass does not follow later changes of allFiles.
        paths.push_back(file.second);
    }
    pictures_ = std::make_unique<LibraryPictures>(std::move(paths), sharedBackgroundPool(),
                                                  ThumbnailCache());
    // Set before start(), which calls it at once; for an empty library that first call already
    // finds the pass finished.
    pictures_->changed = [this] {
        tellPictureWork();
        // Ended once its last job's handler has returned.
        if (pictures_->finished()) {
            // stopPictures() destroys the pass and with it the function running here, so it is
            // left to the event loop.
            Fl::add_timeout(0.0, endFinishedPictures, this);
        }
    };
    pictures_->start();
}

void LibraryWork::stopPictures() {
    Fl::remove_timeout(endFinishedPictures, this);
    pictures_.reset();
    // Told after the reset, so that the text falls back to the file list's pictures, if some are
    // being made.
    tellPictureWork();
}

void LibraryWork::tellPictureWork() const {
    if (!statusBar_) {
        return;
    }
    std::string text;
    WorkControls controls = WorkControls::Hidden;
    // A finished pass stays in pictures_ until its timeout runs, and is treated as none meanwhile.
    if (pictures_ && !pictures_->finished()) {
        text = pictures_->statusText();
        controls = pictures_->paused() ? WorkControls::Paused : WorkControls::Running;
    }
    const ListPictures* listPictures = fileBrowser ? fileBrowser->thumbnails() : nullptr;
    const std::size_t forList = listPictures ? listPictures->picturesBeingMade() : 0;
    if (text.empty()) {
        text = listPictures ? listPictures->statusText() : std::string();
    } else if (forList > 0) {
        // Both works share one field, for example "Making pictures: 120 of 500 · 12 for the list".
        // The buttons belong to the library's pass; for the list alone they stay hidden.
        text += " \u00b7 " + withThousandsSeparators(forList) + " for the list";
    }
    statusBar_->setPicturesText(text, controls);
}

LibraryWork* libraryWorkOf(const Fl_Widget* widget) {
    const Fl_Window* window = widget != nullptr ? widget->top_window() : nullptr;
    // The cast is unchecked: the user data of a top window asked about here has to be a
    // LibraryWork or null.
    return window != nullptr ? static_cast<LibraryWork*>(window->user_data()) : nullptr;
}

void measuringFieldCallback(Fl_Widget*, void* work) {
    LibraryMeasuring* measuring = static_cast<LibraryWork*>(work)->measuring();
    // Without a pass a click on the field does nothing.
    if (measuring) {
        measuring->togglePause();
    }
}

void makeLibraryPicturesCallback(Fl_Widget*, void* work) {
    static_cast<LibraryWork*>(work)->makePictures();
}

void pauseLibraryPicturesCallback(Fl_Widget*, void* work) {
    LibraryPictures* pictures = static_cast<LibraryWork*>(work)->pictures();
    if (pictures) {
        pictures->togglePause();
    }
}

void stopLibraryPicturesCallback(Fl_Widget*, void* work) {
    static_cast<LibraryWork*>(work)->stopPictures();
}
