// Looking files up in the thumbnail cache a few at a time, and asking the pool for the missing.
#include "work/ListThumbnails.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Menu_Item.H>

#include <algorithm>
#include <utility>

#include "text/TextOrder.h"
#include "widgets/RememberedSettings.h"
#include "widgets/WidgetHandles.h"

namespace {

// Files looked up or decoded in one turn of the event loop: a few milliseconds' work.
constexpr std::size_t kLooksPerTurn = 24;
// Lines of the list passed over in one turn, known files included.
constexpr std::size_t kStepsPerTurn = 4096;
// The lines near those in view wait while the list moves, so that scrolling pays for the lines
// in view alone; this long after the last move the feed goes on.
constexpr double kFeedPause = 0.1;

// The choice is stored under these two names; with other names the one remembered before would not
// be found.
const char* const kBrowserSection = "Browser";
const char* const kThumbnailsInListKey = "thumbnailsInList";

std::string decodedKey(const std::string& path, ThumbnailSize size) {
    // The letter in front keeps the two sizes of a file apart in decoded_: "l/a.stl" and "s/a.stl"
    // are separate pictures.
    return (size == ThumbnailSize::Large ? "l" : "s") + path;
}

}  // namespace

ListThumbnails::ListThumbnails(BackgroundPool& pool, ThumbnailCache cache, std::size_t byteLimit)
    : pool_(pool), cache_(std::move(cache)), decoded_(byteLimit) {}

ListThumbnails::~ListThumbnails() {
    // Both timeouts and the job handlers carry a bare `this`; the pool is shared and goes on after
    // this object, so its thumbnail work is stopped here.
    Fl::remove_timeout(serveSome, this);
    Fl::remove_timeout(resumeFeeding, this);
    pool_.stop(BackgroundWork::Thumbnails);
}

std::uint64_t ListThumbnails::keyOf(const std::string& path, ThumbnailSize size) {
    const auto hash = static_cast<std::uint64_t>(std::hash<std::string>()(path));
    // The lowest bit holds the size: a path with hash 5 has key 10 for the normal picture and 11
    // for the large one. For big hashes the product wraps, which unsigned arithmetic allows.
    return hash * 2 + (size == ThumbnailSize::Large ? 1 : 0);
}

ShownPicture ListThumbnails::smallPicture(const std::string& path) {
    return pictureOf(path, ThumbnailSize::Normal);
}

ShownPicture ListThumbnails::largePicture(const std::string& path) {
    return pictureOf(path, ThumbnailSize::Large);
}

// Answers from states_ and decoded_ alone and touches no file, so asking for a picture starts no
// work; serve() does the looking and decoding. A file without a state yet, or asked for and not
// yet made, gets the default answer.
ShownPicture ListThumbnails::pictureOf(const std::string& path, ThumbnailSize size) {
    ShownPicture shown;
    const auto found = states_.find(keyOf(path, size));
    if (found == states_.end()) {
        return shown;
    }
    if (found->second == FileState::NoPicture) {
        shown.state = PictureState::NoPicture;
    } else if (found->second == FileState::Found || found->second == FileState::Made) {
        shown.picture = decoded_.find(decodedKey(path, size));
        // The state can say there is a picture while decoded_ does not hold it; it is then waited
        // for until serve() has decoded it.
        shown.state = shown.picture != nullptr ? PictureState::Ready : PictureState::Waiting;
    }
    return shown;
}

void ListThumbnails::showing(const ThumbnailedList& list, std::size_t firstShown,
                             std::vector<std::string> shownPaths, const void* listIdentity) {
    const std::size_t size = list.size ? list.size() : 0;
    // An unchanged view returns here, so that repeated calls neither drop the queue nor put off
    // the feed.
    if (listIdentity == listIdentity_ && size == listSize_ && firstShown == firstShown_ &&
        shownPaths == shown_) {
        return;
    }
    // What was queued for the lines left behind is not made at all.
    forgetQueued();
    list_ = list;
    listIdentity_ = listIdentity;
    listSize_ = size;
    firstShown_ = std::min(firstShown, size);
    const std::size_t screen = std::max<std::size_t>(shownPaths.size(), 1);
    const std::size_t afterShown = std::min(size, firstShown_ + shownPaths.size());
    // afterShown is at most `size`, so the subtraction cannot wrap. With 50 lines and 20 in view
    // from index 10, at most 20 lines are fed after them and 10 before, fewer when kScreensAhead
    // screens are less.
    feedAfter_ = std::min(size - afterShown, kScreensAhead * screen);
    feedBefore_ = std::min(firstShown_, kScreensAhead * screen);
    fedSoFar_ = 0;
    shown_ = std::move(shownPaths);
    feedPaused_ = true;
    // Each move starts the wait over; an older timeout left in place would let the feed go on
    // while the list still moves.
    Fl::remove_timeout(resumeFeeding, this);
    Fl::add_timeout(kFeedPause, resumeFeeding, this);
    scheduleServing();
}

void ListThumbnails::stopListPictures() {
    Fl::remove_timeout(resumeFeeding, this);
    forgetQueued();
    list_ = ThumbnailedList();
    listIdentity_ = nullptr;
    listSize_ = 0;
    firstShown_ = 0;
    feedAfter_ = 0;
    feedBefore_ = 0;
    fedSoFar_ = 0;
    shown_.clear();
    feedPaused_ = false;
    // The thumbnailers end with their work untold: what they were drawing is asked again when
    // it is wanted.
    pool_.stop(BackgroundWork::Thumbnails);
    // The handlers of stopped jobs are not called, so the states are cleared here; left at Making,
    // these files would not be asked for again.
    for (const std::uint64_t key : makingFiles_) {
        states_.erase(key);
    }
    makingFiles_.clear();
    tellWork();
    // The stop ended the hovered file's job too, and the hover preview does not depend on the
    // list.
    if (!hovered_.empty()) {
        scheduleServing();
    }
}

void ListThumbnails::resumeFeeding(void* data) {
    auto* thumbnails = static_cast<ListThumbnails*>(data);
    thumbnails->feedPaused_ = false;
    thumbnails->scheduleServing();
}

void ListThumbnails::hovering(const std::string& path) {
    if (path == hovered_) {
        return;
    }
    hovered_ = path;
    // When the pointer leaves, what was asked for stays in the queue and nothing new is needed.
    if (path.empty()) {
        return;
    }
    // A file waiting in the queue is asked for again, before all.
    if (queuedFiles_.count(keyOf(path, ThumbnailSize::Large)) != 0 ||
        queuedFiles_.count(keyOf(path, ThumbnailSize::Normal)) != 0) {
        // The whole queue goes, not this file alone. The lines in view lose their queued states
        // with it, and serve() asks for them again behind the hovered file.
        forgetQueued();
    }
    scheduleServing();
}

bool ListThumbnails::settled() const {
    // A running job has left the queue, and a scheduled turn may still find work, so both are
    // checked besides the feed.
    return !feedPaused_ && fedSoFar_ >= feedAfter_ + feedBefore_ &&
           pool_.queued(BackgroundWork::Thumbnails) == 0 &&
           pool_.running(BackgroundWork::Thumbnails) == 0 && !serving_;
}

std::string ListThumbnails::statusText() const {
    const std::size_t making = picturesBeingMade();
    if (making == 0) {
        return std::string();
    }
    return "Making " + withThousandsSeparators(making) + (making == 1 ? " picture" : " pictures") +
           "\u2026";
}

void ListThumbnails::tellWork() const {
    if (workChanged) {
        workChanged();
    }
}

void ListThumbnails::forgetQueued() {
    // A dropped job runs neither its `starting` nor its handler, so the states of its files are
    // erased here and they count as unknown again. Files already being drawn have moved to
    // makingFiles_ and are not touched.
    pool_.dropQueued(BackgroundWork::Thumbnails);
    for (const std::uint64_t key : queuedFiles_) {
        states_.erase(key);
    }
    if (!queuedFiles_.empty()) {
        queuedFiles_.clear();
        tellWork();
    }
}

void ListThumbnails::scheduleServing() {
    if (!serving_) {
        serving_ = true;
        Fl::add_timeout(0.0, serveSome, this);
    }
}

void ListThumbnails::serveSome(void* data) {
    static_cast<ListThumbnails*>(data)->serve();
}

// One turn of work, in order of urgency: the hovered file, the lines in view, then the lines near
// them with what is left of the turn's looks. The missing files are gathered first and asked for
// together, so that ask() can spread them over batches.
void ListThumbnails::serve() {
    // Cleared first, so that scheduleServing() below can set the next turn.
    serving_ = false;
    std::size_t looks = 0;
    bool anyChanged = false;
    Missing hoverMissing;
    Missing shownMissing;
    if (!hovered_.empty()) {
        serveWanted(hovered_, ThumbnailSize::Large, hoverMissing, looks, anyChanged);
    }
    for (const std::string& path : shown_) {
        // Files already known and decoded cost no look, so the next turn passes over them and goes
        // on where this one broke off. One file can take two looks, a lookup and a decoding, so a
        // turn may end at 25 instead of 24.
        if (looks >= kLooksPerTurn) {
            break;
        }
        serveWanted(path, ThumbnailSize::Normal, shownMissing, looks, anyChanged);
    }
    // Each asked before the one that is to stand before it in the queue.
    ask(std::move(shownMissing.normal), ThumbnailSize::Normal, true);
    ask(std::move(hoverMissing.normal), ThumbnailSize::Normal, true);
    // Asked last, so it stands first: the large picture of the hovered file, then its normal one,
    // then the lines in view.
    ask(std::move(hoverMissing.large), ThumbnailSize::Large, true);
    if (!feedPaused_) {
        feedSome(looks);
    }
    // With as many jobs queued as the pool has workers the feed rests; took() schedules the next
    // turn when a job ends.
    const bool feedGoesOn = !feedPaused_ && fedSoFar_ < feedAfter_ + feedBefore_ &&
                            pool_.queued(BackgroundWork::Thumbnails) < pool_.size();
    if (looks >= kLooksPerTurn || feedGoesOn) {
        scheduleServing();
    }
    if (anyChanged && changed) {
        changed();
    }
}

void ListThumbnails::serveWanted(const std::string& path, ThumbnailSize size, Missing& missing,
                                 std::size_t& looks, bool& anyChanged) {
    const std::uint64_t key = keyOf(path, size);
    auto found = states_.find(key);
    if (found == states_.end()) {
        ++looks;
        lookAt(path, size, missing);
        // Looked up again, because `found` still marks the end from before lookAt() added the
        // state.
        found = states_.find(key);
        // Of the outcomes of a lookup only NoPicture changes what is shown now; a found picture
        // counts once it is decoded below.
        anyChanged =
            anyChanged || (found != states_.end() && found->second == FileState::NoPicture);
    }
    // Reached for a picture just found or made, and for one that decoded_ holds no longer.
    if (found != states_.end() &&
        (found->second == FileState::Found || found->second == FileState::Made) &&
        decoded_.find(decodedKey(path, size)) == nullptr) {
        ++looks;
        if (decode(path, size) == nullptr) {
            // A picture found in the cache may be damaged whoever wrote it: it is made again,
            // once.
            if (found->second == FileState::Found) {
                found->second = FileState::Asked;
                missing.of(size).push_back({path, thumbnailSourceOf(path)});
            } else {
                // A picture made by a thumbnailer that still cannot be read ends the attempts;
                // asking once more would go round without end.
                found->second = FileState::NoPicture;
            }
        }
        anyChanged = true;
    }
    // The hover preview's line shows in the list as well.
    if (size == ThumbnailSize::Large) {
        // The inner call has the normal size, so it goes one level deep.
        serveWanted(path, ThumbnailSize::Normal, missing, looks, anyChanged);
    }
}

std::size_t ListThumbnails::fedIndex(std::size_t step) const {
    const std::size_t afterShown = firstShown_ + shown_.size();
    // Steps go down the list from the line after those in view, then up from the line before them.
    // With 20 lines in view from index 10, feedAfter_ 20 and feedBefore_ 10, steps 0 to 19 give 30
    // to 49 and steps 20 to 29 give 9 down to 0. `step` must stay below the sum of both, or the
    // subtraction wraps.
    return step < feedAfter_ ? afterShown + step : firstShown_ - 1 - (step - feedAfter_);
}

void ListThumbnails::feedSome(std::size_t& looks) {
    // After stopListPictures() there is no list to ask.
    if (!list_.pathAt) {
        return;
    }
    Missing missing;
    std::size_t steps = 0;
    // `looks` comes from serve(), so the feed gets what the wanted files left over. The bound on
    // the queue keeps few jobs waiting, which a move of the list would drop again.
    while (fedSoFar_ < feedAfter_ + feedBefore_ && looks < kLooksPerTurn && steps < kStepsPerTurn &&
           pool_.queued(BackgroundWork::Thumbnails) < pool_.size()) {
        const std::string* path = list_.pathAt(fedIndex(fedSoFar_));
        ++fedSoFar_;
        ++steps;
        // Passing over a known file costs a step and no look; kStepsPerTurn bounds a long run of
        // them.
        if (path == nullptr || states_.count(keyOf(*path, ThumbnailSize::Normal)) != 0) {
            continue;
        }
        ++looks;
        lookAt(*path, ThumbnailSize::Normal, missing);
        // Full batches go out during the loop, so that the queue's length in its condition is
        // current; the rest follows after it.
        if (missing.normal.size() == kThumbnailBatchFiles) {
            ask(std::move(missing.normal), ThumbnailSize::Normal, false);
            missing.normal.clear();
        }
    }
    ask(std::move(missing.normal), ThumbnailSize::Normal, false);
}

// Gives the file its first state from the cache's answer. One marked Asked is also put into
// `missing`, which the caller has to hand to ask(); otherwise it would stay Asked with no job
// behind it.
void ListThumbnails::lookAt(const std::string& path, ThumbnailSize size, Missing& missing) {
    const std::uint64_t key = keyOf(path, size);
    ThumbnailSource source = thumbnailSourceOf(path);
    switch (cache_.lookupSource(source, size).state) {
        case ThumbnailState::Current:
            // Nothing is decoded yet: a fed file waits in this state until it comes into view.
            states_[key] = FileState::Found;
            break;
        case ThumbnailState::Missing:
            states_[key] = FileState::Asked;
            missing.of(size).push_back({path, std::move(source)});
            break;
        case ThumbnailState::Failed:
        case ThumbnailState::Unavailable:
            states_[key] = FileState::NoPicture;
            break;
    }
}

void ListThumbnails::ask(std::vector<MissingFile> files, ThumbnailSize size, bool first,
                         AddressSpace::Kind addressSpace) {
    if (files.empty()) {
        return;
    }
    // Files a person waits for are spread over the pool; the rest fill whole batches.
    const std::size_t perBatch =
        addressSpace == AddressSpace::Full ? 1
        : first ? std::clamp<std::size_t>((files.size() + pool_.size() - 1) / pool_.size(), 1,
                                          kThumbnailBatchFiles)
                : kThumbnailBatchFiles;
    std::vector<BackgroundJob> jobs;
    for (std::size_t start = 0; start < files.size(); start += perBatch) {
        // Shared by the job's `starting` and its handler, and filled in step with `sources`, so
        // that an outcome's index finds its path.
        auto paths = std::make_shared<std::vector<std::string>>();
        std::vector<ThumbnailSource> sources;
        std::vector<std::string> pictures;
        for (std::size_t i = start; i < std::min(files.size(), start + perBatch); ++i) {
            std::string picture = cache_.pictureToMake(files[i].source, size);
            // No picture can be asked for, so the file is settled without a job.
            if (picture.empty()) {
                states_[keyOf(files[i].listed, size)] = FileState::NoPicture;
                continue;
            }
            // The key is taken before `listed` is moved away below.
            queuedFiles_.insert(keyOf(files[i].listed, size));
            pictures.push_back(std::move(picture));
            sources.push_back(std::move(files[i].source));
            paths->push_back(std::move(files[i].listed));
        }
        if (sources.empty()) {
            continue;
        }
        BackgroundJob job = thumbnailerJob(
            cache_, size, BackgroundWork::Thumbnails, std::move(sources), pictures,
            [this, paths, size](const std::vector<PictureOutcome>& outcomes) {
                took(*paths, size, outcomes);
            },
            AddressSpace{addressSpace, smallAddressSpace});
        // From here on the files are no longer the queue's: forgetQueued() leaves them alone and
        // stopListPictures() clears them.
        job.starting = [this, paths, size] {
            for (const std::string& path : *paths) {
                const std::uint64_t key = keyOf(path, size);
                queuedFiles_.erase(key);
                makingFiles_.insert(key);
                states_[key] = FileState::Making;
            }
        };
        jobs.push_back(std::move(job));
    }
    if (first) {
        // Added from the last to the first, so that they stand in their own order at the front: C,
        // B, A added one by one reads A, B, C.
        for (auto job = jobs.rbegin(); job != jobs.rend(); ++job) {
            pool_.addFirst(std::move(*job));
        }
    } else {
        for (BackgroundJob& job : jobs) {
            pool_.add(std::move(job));
        }
    }
    tellWork();
}

void ListThumbnails::took(const std::vector<std::string>& paths, ThumbnailSize size,
                          const std::vector<PictureOutcome>& outcomes) {
    std::vector<MissingFile> retries;
    for (std::size_t i = 0; i < paths.size() && i < outcomes.size(); ++i) {
        const std::uint64_t key = keyOf(paths[i], size);
        // Whatever the outcome, the thumbnailer is done with the file.
        makingFiles_.erase(key);
        switch (outcomes[i]) {
            case PictureOutcome::RetryAlone:
                // Marked before the retry is queued, so that serve() does not take the file for an
                // unknown one.
                states_[key] = FileState::Asked;
                retries.push_back({paths[i], thumbnailSourceOf(paths[i])});
                break;
            case PictureOutcome::Made:
                states_[key] = FileState::Made;
                // An image decoded from an earlier picture would otherwise go on being shown;
                // serve() decodes the new one.
                decoded_.forget(decodedKey(paths[i], size));
                break;
            case PictureOutcome::NoPicture:
                states_[key] = FileState::NoPicture;
                break;
            case PictureOutcome::NotReached:
                // Asked for again when wanted.
                states_.erase(key);
                break;
        }
    }
    // Each retry gets a job of its own, ahead of what is queued.
    ask(std::move(retries), size, true, AddressSpace::Full);
    // The feed starts over, so that the files never reached are asked for again.
    if (fedSoFar_ >= feedAfter_ + feedBefore_) {
        // Files that kept their state cost the new round a step each, not a look.
        fedSoFar_ = 0;
    }
    tellWork();
    scheduleServing();
    if (changed) {
        changed();
    }
}

// Reads the cache's picture of the file into decoded_ and returns null when the file is gone or
// the picture unreadable or empty. Normal pictures are scaled to the list's size before they are
// kept, so decoded_ holds no more than is drawn; large ones are kept as read.
const RgbaImage* ListThumbnails::decode(const std::string& path, ThumbnailSize size) {
    const ThumbnailSource source = thumbnailSourceOf(path);
    if (!source.found) {
        return nullptr;
    }
    PngFile file = cache_.readPicture(source.uri, size);
    if (!file.read || file.image.width <= 0) {
        return nullptr;
    }
    if (size == ThumbnailSize::Large) {
        return decoded_.keep(decodedKey(path, size), std::move(file.image));
    }
    return decoded_.keep(decodedKey(path, size), scaledPicture(file.image, kListPictureSide));
}

std::unique_ptr<ListThumbnails> startListThumbnails(std::function<void()> workChanged) {
    auto thumbnails = std::make_unique<ListThumbnails>(sharedBackgroundPool(), ThumbnailCache());
    thumbnails->workChanged = std::move(workChanged);
    if (fileBrowser != nullptr) {
        // The browser gets a bare pointer while the caller owns the object, so the caller has to
        // end it with endListThumbnails().
        fileBrowser->useThumbnails(thumbnails.get(), thumbnailsInListChosen());
    }
    return thumbnails;
}

void endListThumbnails(std::unique_ptr<ListThumbnails>& thumbnails) {
    if (fileBrowser != nullptr) {
        // Taken back before the reset, or the browser would be left with a pointer to a destroyed
        // object.
        fileBrowser->useThumbnails(nullptr, false);
    }
    thumbnails.reset();
}

bool thumbnailsInListChosen() {
    // A setting not yet stored reads as "false", and a text other than "true" counts as off.
    return rememberedSetting(kBrowserSection, kThumbnailsInListKey, "false") == "true";
}

void thumbnailsInListCallback(Fl_Widget* widget, void*) {
    auto* menu = dynamic_cast<Fl_Menu_*>(widget);
    const Fl_Menu_Item* item = menu != nullptr ? menu->mvalue() : nullptr;
    if (item == nullptr || fileBrowser == nullptr) {
        return;
    }
    // FLTK switches a toggle item before it calls back, so this is already the new choice.
    const bool on = item->value() != 0;
    fileBrowser->showThumbnails(on);
    rememberSetting(kBrowserSection, kThumbnailsInListKey, on ? "true" : "false");
}
