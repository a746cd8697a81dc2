// The pictures the file list and its hover preview show, made by the background pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "background/BackgroundPool.h"
#include "thumbnails/DecodedPictures.h"
#include "thumbnails/ThumbnailCache.h"
#include "widgets/ListPictures.h"
#include "work/ThumbnailJobs.h"

// Files asked of a thumbnailer in one job of the pool, beyond those a person waits for; the
// thumbnailer stays running between jobs, so that its start-up is paid once for many.
constexpr std::size_t kThumbnailBatchFiles = 4;
// Screens of lines before and after the lines in view whose pictures are made ahead.
constexpr std::size_t kScreensAhead = 2;

// Keeps the desktop cache's pictures current for the files shown: the large (256-pixel) one of
// the file under the pointer first, then the normal (128-pixel) ones of the lines in view, then
// of the lines up to kScreensAhead screens after and before them, a few batches at a time; the
// rest of the list is never asked for. The window never waits: a turn of the event loop looks at
// a bounded number of files, the thumbnailer runs in the pool, and decoded pictures stay within
// the bound of memory.
class ListThumbnails : public ListPictures {
public:
    ListThumbnails(BackgroundPool& pool, ThumbnailCache cache,
                   std::size_t byteLimit = kDecodedPicturesLimit);
    // Ends the pictures still being made, untold.
    ~ListThumbnails() override;
    ListThumbnails(const ListThumbnails&) = delete;
    ListThumbnails& operator=(const ListThumbnails&) = delete;

    ShownPicture smallPicture(const std::string& path) override;
    ShownPicture largePicture(const std::string& path) override;

    void showing(const ThumbnailedList& list, std::size_t firstShown,
                 std::vector<std::string> shownPaths, const void* listIdentity) override;
    // Also ends the thumbnailers drawing the list's lines.
    void stopListPictures() override;
    void hovering(const std::string& path) override;

    // Told when the number of pictures being made changes.
    std::function<void()> workChanged;
    // The address space of a thumbnailer of small files only (AddressSpace::small).
    std::size_t smallAddressSpace = kSmallModelAddressSpaceLimit;
    // Of this object's asking.
    std::size_t picturesBeingMade() const override {
        return queuedFiles_.size() + makingFiles_.size();
    }

    const DecodedPictures& decoded() const { return decoded_; }
    // Batches queued in the pool and running, of this object's making.
    std::size_t batchesQueued() const { return pool_.queued(BackgroundWork::Thumbnails); }
    // Every file near the lines in view looked at and none being made.
    bool settled() const;
    // "Making 12 pictures…", or empty when none is being made.
    std::string statusText() const override;

private:
    // Found: a current picture was in the cache when the file was looked at; Made: one of our
    // thumbnailers made it since.
    enum class FileState : std::uint8_t { Asked, Making, Found, Made, NoPicture };
    // A file of the list as listed, and as the cache knows it.
    struct MissingFile {
        std::string listed;
        ThumbnailSource source;
    };
    // The files looked at in one turn whose pictures of each size are missing.
    struct Missing {
        std::vector<MissingFile> normal;
        std::vector<MissingFile> large;
        std::vector<MissingFile>& of(ThumbnailSize size) {
            return size == ThumbnailSize::Large ? large : normal;
        }
    };

    static void serveSome(void* data);
    static void resumeFeeding(void* data);
    void scheduleServing();
    void serve();
    void serveWanted(const std::string& path, ThumbnailSize size, Missing& missing,
                     std::size_t& looks, bool& anyChanged);
    void feedSome(std::size_t& looks);
    // The list's index of step `step` of the feed: the lines after those in view, then before.
    std::size_t fedIndex(std::size_t step) const;
    ShownPicture pictureOf(const std::string& path, ThumbnailSize size);
    // Looks at the file in the cache; a missing picture goes to `missing`.
    void lookAt(const std::string& path, ThumbnailSize size, Missing& missing);
    // Under AddressSpace::Full each file goes to a job of its own.
    void ask(std::vector<MissingFile> files, ThumbnailSize size, bool first,
             AddressSpace::Kind addressSpace = AddressSpace::BySizes);
    void took(const std::vector<std::string>& paths, ThumbnailSize size,
              const std::vector<PictureOutcome>& outcomes);
    void forgetQueued();
    void tellWork() const;
    const RgbaImage* decode(const std::string& path, ThumbnailSize size);
    static std::uint64_t keyOf(const std::string& path, ThumbnailSize size);

    BackgroundPool& pool_;
    ThumbnailCache cache_;
    DecodedPictures decoded_;
    // Hashes of the paths and sizes stand for them: a 100,000-file list costs a few megabytes.
    std::unordered_map<std::uint64_t, FileState> states_;
    std::unordered_set<std::uint64_t> queuedFiles_;
    std::unordered_set<std::uint64_t> makingFiles_;
    std::string hovered_;
    std::vector<std::string> shown_;
    ThumbnailedList list_;
    const void* listIdentity_ = nullptr;
    std::size_t listSize_ = 0;
    std::size_t firstShown_ = 0;
    // The lines fed after and before those in view, and the steps of the feed taken so far.
    std::size_t feedAfter_ = 0;
    std::size_t feedBefore_ = 0;
    std::size_t fedSoFar_ = 0;
    bool serving_ = false;
    // The list moved a moment ago: only the lines in view and the hovered file are served.
    bool feedPaused_ = false;
};

// Makes the pictures of the window's file list, in the shared pool and the user's cache, and
// gives them to the list to draw; `workChanged` is told when the pictures being made change.
std::unique_ptr<ListThumbnails> startListThumbnails(std::function<void()> workChanged);
// Ends them before the pool goes; the file list then draws no pictures.
void endListThumbnails(std::unique_ptr<ListThumbnails>& thumbnails);

// View / "Thumbnails in List": the pictures at the start of the file lines, remembered.
bool thumbnailsInListChosen();
void thumbnailsInListCallback(class Fl_Widget* widget, void*);
