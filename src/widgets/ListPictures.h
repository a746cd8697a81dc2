// What the file list asks of the maker of its pictures.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "thumbnails/PngFiles.h"

// The side of the picture at the start of a file line.
constexpr int kListPictureSide = 48;

enum class PictureState {
    Waiting,    // not known yet, or being made
    Ready,      // `picture` holds it
    NoPicture,  // the thumbnailer failed on the file, or it cannot be read
};

struct ShownPicture {
    PictureState state = PictureState::Waiting;
    const RgbaImage* picture = nullptr;
};

// The list whose lines near those in view are fed to the pool after them: its length and the
// path of its element `index`, null past its end.
struct ThumbnailedList {
    std::function<std::size_t()> size;
    std::function<const std::string*(std::size_t index)> pathAt;
};

// The pictures of the file list's lines and of its hover preview, as the list draws them.
class ListPictures {
public:
    virtual ~ListPictures() = default;

    // From memory alone, for drawing: a file not known yet is looked at in a later turn.
    virtual ShownPicture smallPicture(const std::string& path) = 0;
    virtual ShownPicture largePicture(const std::string& path) = 0;

    // The files of the lines in view, top first, and where the first of them is in `list`; a
    // change of list or of place drops what was queued and asks for these before all else.
    virtual void showing(const ThumbnailedList& list, std::size_t firstShown,
                         std::vector<std::string> shownPaths, const void* listIdentity) = 0;
    // The list's lines show no pictures any more: what is queued for them is dropped; the file
    // under the pointer is still served.
    virtual void stopListPictures() = 0;
    // The file under the pointer, before all others; empty for none.
    virtual void hovering(const std::string& path) = 0;

    // The pictures queued or being drawn, and the status bar's words for them (empty when none).
    virtual std::size_t picturesBeingMade() const = 0;
    virtual std::string statusText() const = 0;

    // Told from the event loop when a picture became ready or failed.
    std::function<void()> changed;
};
