// View / "Make Pictures for the Library": the desktop cache's pictures of every file of the
// library open now, made in the background on request.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "background/BackgroundPool.h"
#include "thumbnails/ThumbnailCache.h"
#include "work/ThumbnailJobs.h"

// One pass over `paths`: each file without a current normal (128-pixel) picture, the size the
// file list shows, is drawn by a kept thumbnailer of the pool (its library-pictures work, beside
// whatever else the pool does), a few files to a job and at most two jobs for each worker of the
// pool out at a time. A turn of the event loop looks at a bounded number of files in the cache.
class LibraryPictures {
public:
    LibraryPictures(std::vector<std::string> paths, BackgroundPool& pool, ThumbnailCache cache);
    // Ends its thumbnailers, untold.
    ~LibraryPictures();
    LibraryPictures(const LibraryPictures&) = delete;
    LibraryPictures& operator=(const LibraryPictures&) = delete;

    void start();
    // While paused nothing new is asked for; the pictures being drawn are finished.
    void togglePause();
    bool paused() const { return pool_.paused(BackgroundWork::LibraryPictures); }
    // Every file looked at and none being drawn.
    bool finished() const;

    // Of this pass: the files, those with a picture or found unable to have one so far, and
    // those the thumbnailer drew.
    std::size_t total() const { return paths_.size(); }
    std::size_t done() const { return done_; }
    std::size_t made() const { return made_; }

    // "Making pictures: N of M", "Pictures paused at N of M"; empty once finished.
    std::string statusText() const;

    // Told from the event loop when the numbers above or the pause changed.
    std::function<void()> changed;
    // The address space of a thumbnailer of small files only (AddressSpace::small).
    std::size_t smallAddressSpace = kSmallModelAddressSpaceLimit;

private:
    static void lookSome(void* data);
    void scheduleLooking();
    void look();
    // Under AddressSpace::Full each file goes to a job of its own.
    void ask(std::vector<ThumbnailSource> sources,
             AddressSpace::Kind addressSpace = AddressSpace::BySizes);
    void took(const std::vector<ThumbnailSource>& sources,
              const std::vector<PictureOutcome>& outcomes);
    void tell() const;

    std::vector<std::string> paths_;
    BackgroundPool& pool_;
    ThumbnailCache cache_;
    std::size_t next_ = 0;
    // Files a thumbnailer ended before: looked at again before the next of `paths_`.
    std::deque<std::string> again_;
    std::size_t done_ = 0;
    std::size_t made_ = 0;
    std::size_t jobsOut_ = 0;
    bool begun_ = false;
    bool looking_ = false;
};
