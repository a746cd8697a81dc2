// Making the pictures of a whole library a bounded number at a time.
#include "work/LibraryPictures.h"

#include <FL/Fl.H>

#include <algorithm>
#include <utility>

#include "text/TextOrder.h"
#include "work/ListThumbnails.h"

namespace {

// Files looked up in the cache in one turn of the event loop: a few milliseconds' work.
constexpr std::size_t kLooksPerTurn = 64;
constexpr ThumbnailSize kLibraryPictureSize = ThumbnailSize::Normal;
// A job waits for each worker as it finishes the one before, so that none stands idle until the
// next turn of the event loop; no more, so that a pause or a stop has little to drop.
constexpr std::size_t kJobsPerWorker = 2;

}  // namespace

LibraryPictures::LibraryPictures(std::vector<std::string> paths, BackgroundPool& pool,
                                 ThumbnailCache cache)
    : paths_(std::move(paths)), pool_(pool), cache_(std::move(cache)) {
    // A pause belongs to the pass it was made in.
    pool_.resume(BackgroundWork::LibraryPictures);
}

LibraryPictures::~LibraryPictures() {
    // The timeout and the handlers of the jobs hold a bare pointer to this object, so both are
    // taken back before its members go.
    Fl::remove_timeout(lookSome, this);
    pool_.stop(BackgroundWork::LibraryPictures);
    // The pause is kept in the pool, which this object only refers to, so it would otherwise
    // outlive the pass.
    pool_.resume(BackgroundWork::LibraryPictures);
}

void LibraryPictures::start() {
    begun_ = true;
    scheduleLooking();
    tell();
}

bool LibraryPictures::finished() const {
    // next_ reaches the end when the last path is looked at, not when its picture is drawn, so the
    // files to look at again and the jobs still out count too. An empty library is finished as
    // soon as start() was called.
    return begun_ && next_ >= paths_.size() && again_.empty() && jobsOut_ == 0;
}

void LibraryPictures::togglePause() {
    if (paused()) {
        pool_.resume(BackgroundWork::LibraryPictures);
        // look() does not schedule itself again while paused, so going on has to.
        scheduleLooking();
    } else {
        pool_.pause(BackgroundWork::LibraryPictures);
    }
    tell();
}

std::string LibraryPictures::statusText() const {
    if (finished()) {
        return std::string();
    }
    const std::string ofTotal =
        withThousandsSeparators(done_) + " of " + withThousandsSeparators(paths_.size());
    return (paused() ? "Pictures paused at " : "Making pictures: ") + ofTotal;
}

void LibraryPictures::scheduleLooking() {
    if (!looking_) {
        // Several methods ask for a turn, some of them in a row; the flag keeps one timeout
        // waiting at most.
        looking_ = true;
        Fl::add_timeout(0.0, lookSome, this);
    }
}

void LibraryPictures::lookSome(void* data) {
    static_cast<LibraryPictures*>(data)->look();
}

void LibraryPictures::look() {
    // Cleared first, or scheduleLooking() further down would do nothing.
    looking_ = false;
    std::vector<ThumbnailSource> missing;
    std::size_t looks = 0;
    bool anyDone = false;
    // ask() raises jobsOut_ inside the loop, so the limit is checked again before each file: with
    // a pool of 4 workers looking stops at 8 jobs.
    while (!paused() && jobsOut_ < kJobsPerWorker * pool_.size() && looks < kLooksPerTurn &&
           (!again_.empty() || next_ < paths_.size())) {
        std::string path;
        if (!again_.empty()) {
            path = std::move(again_.front());
            again_.pop_front();
        } else {
            path = paths_[next_++];
        }
        ++looks;
        ThumbnailSource source = thumbnailSourceOf(path);
        // A file in another state than Missing needs no job and counts as done at once.
        if (cache_.lookupSource(source, kLibraryPictureSize).state == ThumbnailState::Missing) {
            missing.push_back(std::move(source));
        } else {
            ++done_;
            anyDone = true;
        }
        if (missing.size() == kThumbnailBatchFiles) {
            ask(std::move(missing));
            missing.clear();
        }
    }
    ask(std::move(missing));
    // With the jobs at their limit no turn is scheduled here; took() does it when one of them
    // ends.
    if (!paused() && jobsOut_ < kJobsPerWorker * pool_.size() &&
        (!again_.empty() || next_ < paths_.size())) {
        scheduleLooking();
    }
    // ask() may count the last files as done without a job and leave anyDone false, so the end of
    // the pass is checked for as well.
    if (anyDone || finished()) {
        tell();
    }
}

void LibraryPictures::ask(std::vector<ThumbnailSource> sources, AddressSpace::Kind addressSpace) {
    if (sources.empty()) {
        return;
    }
    // The calls made here have one file each and go past this branch, so three files become three
    // jobs.
    if (addressSpace == AddressSpace::Full && sources.size() > 1) {
        for (ThumbnailSource& source : sources) {
            ask({std::move(source)}, addressSpace);
        }
        return;
    }
    std::vector<std::string> pictures;
    std::vector<ThumbnailSource> asked;
    for (ThumbnailSource& source : sources) {
        std::string picture = cache_.pictureToMake(source, kLibraryPictureSize);
        if (picture.empty()) {
            ++done_;
            continue;
        }
        pictures.push_back(std::move(picture));
        asked.push_back(std::move(source));
    }
    if (asked.empty()) {
        return;
    }
    ++jobsOut_;
    // `asked` is moved into the job, so the handler gets its own copy, in the order of the
    // outcomes.
    auto paths = std::make_shared<std::vector<ThumbnailSource>>(asked);
    pool_.add(thumbnailerJob(
        cache_, kLibraryPictureSize, BackgroundWork::LibraryPictures, std::move(asked), pictures,
        [this, paths](const std::vector<PictureOutcome>& outcomes) { took(*paths, outcomes); },
        AddressSpace{addressSpace, smallAddressSpace}));
}

void LibraryPictures::took(const std::vector<ThumbnailSource>& sources,
                           const std::vector<PictureOutcome>& outcomes) {
    --jobsOut_;
    // A thumbnailer that ended before its first file would be asked for it for ever.
    const bool anyReached = std::any_of(outcomes.begin(), outcomes.end(), [](PictureOutcome o) {
        return o != PictureOutcome::NotReached;
    });
    std::vector<ThumbnailSource> retries;
    for (std::size_t i = 0; i < sources.size() && i < outcomes.size(); ++i) {
        // After Made, NotReached, NotReached the last two files are looked at again; after
        // NotReached alone, for the whole job, its files count as done.
        if (outcomes[i] == PictureOutcome::NotReached && anyReached) {
            again_.push_back(sources[i].path);
            continue;
        }
        if (outcomes[i] == PictureOutcome::RetryAlone) {
            // Not counted in done_ until the job of its own has reported.
            retries.push_back(sources[i]);
            continue;
        }
        ++done_;
        made_ += outcomes[i] == PictureOutcome::Made;
    }
    // The retries go out before tell(), so that jobsOut_ counts them and finished() is not true
    // too early.
    ask(std::move(retries), AddressSpace::Full);
    scheduleLooking();
    tell();
}

void LibraryPictures::tell() const {
    if (changed) {
        changed();
    }
}
