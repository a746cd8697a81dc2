// Looking files up in the thumbnail cache a few at a time, and asking the pool for the missing.
#include "browser/ListThumbnails.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Menu_Item.H>

#include <algorithm>
#include <utility>

#include "browser/FileListBrowser.h"
#include "browser/RememberedSettings.h"
#include "browser/WidgetHandles.h"

// Supplies thumbnails for the file list and the hovered file in small turns of the event loop.
// showing() and hovering() only note what is wanted; serve() later runs from a timeout, looks
// files up in the cache, decodes what is there and hands the missing to ask(), whose pool jobs
// report back to took(). states_ records how far a file has come and decoded_ holds the pictures,
// so asking for a picture merely reads both and never waits. startListThumbnails() creates the
// shared object, and endListThumbnails() detaches it from the list before freeing it.
std::unique_ptr<ListThumbnails> listThumbnails;

namespace {

// Files looked up or decoded in one turn of the event loop: a few milliseconds' work.
constexpr std::size_t kLooksPerTurn = 24;
// Lines of the list passed over in one turn, known files included.
constexpr std::size_t kStepsPerTurn = 4096;
// The rest of the list waits while the list moves, so that scrolling pays for the lines in view
// alone; this long after the last move the feed goes on.
constexpr double kFeedPause = 0.1;

// Reading and writing the choice share this section and key; under a changed name the remembered
// choice would go unread and the default would hold.
const char* const kBrowserSection = "Browser";
const char* const kThumbnailsInListKey = "thumbnailsInList";

// Text after the last newline is left out, so an answer cut off midway does not count: "ok\nfa"
// gives the single line "ok".
std::vector<std::string> completeLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = output.find('\n'); end != std::string::npos;
         end = output.find('\n', start)) {
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Both sizes of a picture lie in the one store decoded_; the leading letter keeps them apart, as
// "s/a" and "l/a" for the path "/a".
std::string smallKey(const std::string& path) {
    return "s" + path;
}

std::string largeKey(const std::string& path) {
    return "l" + path;
}

}  // namespace

// What a job's callbacks need to know of its files. The two vectors run in step: index i is one
// file in both, and line i of the program's output is its answer.
struct ListThumbnails::Batch {
    std::vector<ThumbnailSource> sources;
    std::vector<std::string> paths;
};

// The pool is held by reference, so it has to outlive this object.
ListThumbnails::ListThumbnails(BackgroundPool& pool, ThumbnailCache cache, std::size_t byteLimit)
    : pool_(pool), cache_(std::move(cache)), decoded_(byteLimit) {}

// The timeouts and the jobs' callbacks carry this object's address, so both are withdrawn before
// the members go.
ListThumbnails::~ListThumbnails() {
    Fl::remove_timeout(serveSome, this);
    Fl::remove_timeout(resumeFeeding, this);
    pool_.stop(BackgroundWork::Thumbnails);
}

// states_ and queuedFiles_ are indexed by this number instead of the path. std::hash promises
// equal results only within one run, so the key must not be stored.
std::uint64_t ListThumbnails::keyOf(const std::string& path) {
    return static_cast<std::uint64_t>(std::hash<std::string>()(path));
}

ShownPicture ListThumbnails::smallPicture(const std::string& path) {
    return pictureOf(path, false);
}

ShownPicture ListThumbnails::largePicture(const std::string& path) {
    return pictureOf(path, true);
}

// Looks nothing up and starts no work. A file that is unknown, asked for or being made gets the
// default ShownPicture.
ShownPicture ListThumbnails::pictureOf(const std::string& path, bool large) {
    ShownPicture shown;
    const auto found = states_.find(keyOf(path));
    if (found == states_.end()) {
        return shown;
    }
    if (found->second == FileState::NoPicture) {
        shown.state = PictureState::NoPicture;
    } else if (found->second == FileState::Found || found->second == FileState::Made) {
        shown.picture = decoded_.find(large ? largeKey(path) : smallKey(path));
        // A picture in the cache that is not decoded at the moment counts as waiting, not as
        // absent; serveWanted() decodes it if it is in view or hovered.
        shown.state = shown.picture != nullptr ? PictureState::Ready : PictureState::Waiting;
    }
    return shown;
}

// Called with the same view again, it returns early, which keeps the queue and the feed's position
// and does not prolong the pause. The list is compared by its identity, size, first line and shown
// paths.
void ListThumbnails::showing(const ThumbnailedList& list, std::size_t firstShown,
                             std::vector<std::string> shownPaths, const void* listIdentity) {
    const std::size_t size = list.size ? list.size() : 0;
    if (listIdentity == listIdentity_ && size == listSize_ && firstShown == firstShown_ &&
        shownPaths == shown_) {
        return;
    }
    // What was queued for the lines left behind waits behind these now.
    forgetQueued();
    list_ = list;
    listIdentity_ = listIdentity;
    listSize_ = size;
    firstShown_ = firstShown;
    // The feed counts from the first line shown, so a new view starts it afresh; files with a
    // state are then passed over cheaply.
    fedSoFar_ = 0;
    shown_ = std::move(shownPaths);
    feedPaused_ = true;
    // Dropping the earlier timeout makes the pause count from the last move: moves at 0 and 0.05
    // seconds let the feed go on at 0.15.
    Fl::remove_timeout(resumeFeeding, this);
    Fl::add_timeout(kFeedPause, resumeFeeding, this);
    scheduleServing();
}

void ListThumbnails::resumeFeeding(void* data) {
    auto* thumbnails = static_cast<ListThumbnails*>(data);
    thumbnails->feedPaused_ = false;
    thumbnails->scheduleServing();
}

// An empty path means that no file is hovered; it is remembered, but there is nothing to serve for
// it.
void ListThumbnails::hovering(const std::string& path) {
    if (path == hovered_) {
        return;
    }
    hovered_ = path;
    if (path.empty()) {
        return;
    }
    // A file waiting in the queue is asked for again, before all.
    if (queuedFiles_.count(keyOf(path)) != 0) {
        // This drops the whole queue, not just the hovered file's job. The other files lose their
        // state too, so serve() asks again for those in view and puts the hovered one before them.
        forgetQueued();
    }
    scheduleServing();
}

// True only when no work is left at any stage: the feed has passed the whole list, the pool has no
// thumbnail job queued or running, and no turn is pending.
bool ListThumbnails::settled() const {
    return !feedPaused_ && fedSoFar_ >= listSize_ &&
           pool_.queued(BackgroundWork::Thumbnails) == 0 &&
           pool_.running(BackgroundWork::Thumbnails) == 0 && !serving_;
}

// Jobs and states must go together: a file left as asked for, with its job dropped, would never be
// looked at again. Files of running jobs have already left queuedFiles_ and keep their state.
void ListThumbnails::forgetQueued() {
    pool_.dropQueued(BackgroundWork::Thumbnails);
    for (const std::uint64_t key : queuedFiles_) {
        states_.erase(key);
    }
    queuedFiles_.clear();
}

// serving_ is true while a timeout is pending, so many calls in a row lead to one turn. The zero
// delay leaves the work to the event loop instead of doing it inside the caller.
void ListThumbnails::scheduleServing() {
    if (!serving_) {
        serving_ = true;
        Fl::add_timeout(0.0, serveSome, this);
    }
}

void ListThumbnails::serveSome(void* data) {
    static_cast<ListThumbnails*>(data)->serve();
}

// One turn: the hovered file first, then the lines in view, then the rest of the list with
// whatever looks remain.
void ListThumbnails::serve() {
    // Cleared before the work, so that scheduleServing() below can arm the next turn.
    serving_ = false;
    std::size_t looks = 0;
    bool anyChanged = false;
    std::vector<MissingFile> hoverMissing;
    std::vector<MissingFile> shownMissing;
    if (!hovered_.empty()) {
        serveWanted(hovered_, true, hoverMissing, looks, anyChanged);
    }
    for (const std::string& path : shown_) {
        // Checked between files, so a turn can run slightly over: at 23 looks, a file that is both
        // looked up and decoded brings it to 25.
        if (looks >= kLooksPerTurn) {
            break;
        }
        serveWanted(path, false, shownMissing, looks, anyChanged);
    }
    ask(std::move(shownMissing), true);
    // Asked last, so that it stands before the lines in view.
    ask(std::move(hoverMissing), true);
    if (!feedPaused_) {
        feedSome(looks);
    }
    // With enough jobs queued the feed rests instead of spinning through empty turns; took()
    // schedules serving again when a job ends.
    const bool feedGoesOn = !feedPaused_ && fedSoFar_ < listSize_ &&
                            pool_.queued(BackgroundWork::Thumbnails) < pool_.size();
    if (looks >= kLooksPerTurn || feedGoesOn) {
        scheduleServing();
    }
    if (anyChanged && changed) {
        changed();
    }
}

// Brings one file as far as it can get now: looked up if unknown, decoded if its picture exists,
// or added to missing for the caller to ask for.
void ListThumbnails::serveWanted(const std::string& path, bool large,
                                 std::vector<MissingFile>& missing, std::size_t& looks,
                                 bool& anyChanged) {
    const std::uint64_t key = keyOf(path);
    auto found = states_.find(key);
    if (found == states_.end()) {
        ++looks;
        lookAt(path, key, missing);
        found = states_.find(key);
        // Of the lookup's results only "no picture" changes what is shown; a file just asked for
        // looks the same as an unknown one.
        anyChanged =
            anyChanged || (found != states_.end() && found->second == FileState::NoPicture);
    }
    if (found == states_.end() ||
        (found->second != FileState::Found && found->second != FileState::Made)) {
        return;
    }
    if (decoded_.find(large ? largeKey(path) : smallKey(path)) == nullptr) {
        ++looks;
        if (decode(path, large) == nullptr) {
            // A picture found in the cache may be damaged whoever wrote it: it is made again,
            // once.
            if (found->second == FileState::Found) {
                // The remade picture comes back as Made, not Found, so a second failure to decode
                // falls through to NoPicture and the remaking cannot go round forever.
                found->second = FileState::Asked;
                missing.push_back({path, thumbnailSourceOf(path)});
                return;
            }
            found->second = FileState::NoPicture;
        }
        anyChanged = true;
    }
    // The hover preview's line shows in the list as well.
    if (large) {
        // Recurses one level at most, since this call passes false.
        serveWanted(path, false, missing, looks, anyChanged);
    }
}

// Looks up the files outside the view ahead of need, without decoding them, and asks for the
// missing behind the urgent jobs.
void ListThumbnails::feedSome(std::size_t& looks) {
    if (!list_.pathAt) {
        return;
    }
    std::vector<MissingFile> missing;
    std::size_t steps = 0;
    while (fedSoFar_ < listSize_ && looks < kLooksPerTurn && steps < kStepsPerTurn &&
           pool_.queued(BackgroundWork::Thumbnails) < pool_.size()) {
        // Wraps round the end of the list: with 10 lines and the first shown at 7, the order is 7,
        // 8, 9, 0 and on to 6. The loop's condition rules out a size of zero here.
        const std::size_t index = (firstShown_ + fedSoFar_) % listSize_;
        ++fedSoFar_;
        ++steps;
        const std::string* path = list_.pathAt(index);
        if (path == nullptr) {
            continue;
        }
        const std::uint64_t key = keyOf(*path);
        // A known file costs a step but no look, so a list of 10000 known files is passed over in
        // three turns.
        if (states_.count(key) != 0) {
            continue;
        }
        ++looks;
        lookAt(*path, key, missing);
        if (missing.size() == kThumbnailBatchFiles) {
            ask(std::move(missing), false);
            // A moved-from vector has no promised content, so it is emptied before it is filled
            // again.
            missing.clear();
        }
    }
    ask(std::move(missing), false);
}

// Gives an unknown file its first state. Only a missing picture leads to a job; failed and
// unavailable ones are settled as having none.
void ListThumbnails::lookAt(const std::string& path, std::uint64_t key,
                            std::vector<MissingFile>& missing) {
    ThumbnailSource source = thumbnailSourceOf(path);
    switch (cache_.lookupSource(source, ThumbnailSize::Large).state) {
        case ThumbnailState::Current:
            states_[key] = FileState::Found;
            break;
        case ThumbnailState::Missing:
            states_[key] = FileState::Asked;
            missing.push_back({path, std::move(source)});
            break;
        case ThumbnailState::Failed:
        case ThumbnailState::Unavailable:
            states_[key] = FileState::NoPicture;
            break;
    }
}

// Turns files into jobs of one batch each, at the front of the queue when first is true and at its
// end otherwise.
void ListThumbnails::ask(std::vector<MissingFile> files, bool first) {
    if (files.empty()) {
        return;
    }
    // Files a person waits for are spread over the pool; the rest fill whole batches.
    const std::size_t perBatch =
        first ? std::clamp<std::size_t>((files.size() + pool_.size() - 1) / pool_.size(), 1,
                                        kThumbnailBatchFiles)
              : kThumbnailBatchFiles;
    std::vector<BackgroundJob> jobs;
    for (std::size_t start = 0; start < files.size(); start += perBatch) {
        auto batch = std::make_shared<Batch>();
        std::vector<std::string> pictures;
        for (std::size_t i = start; i < std::min(files.size(), start + perBatch); ++i) {
            // An empty name means that no picture can be made for this file, so it is left out of
            // the job and settled at once.
            std::string picture = cache_.pictureToMake(files[i].source, ThumbnailSize::Large);
            if (picture.empty()) {
                states_[keyOf(files[i].listed)] = FileState::NoPicture;
                continue;
            }
            queuedFiles_.insert(keyOf(files[i].listed));
            pictures.push_back(std::move(picture));
            batch->sources.push_back(std::move(files[i].source));
            batch->paths.push_back(std::move(files[i].listed));
        }
        if (batch->sources.empty()) {
            continue;
        }
        BackgroundJob job;
        job.work = BackgroundWork::Thumbnails;
        job.program = cache_.thumbnailer();
        job.arguments = ThumbnailCache::servingArguments(ThumbnailSize::Large);
        job.input = ThumbnailCache::servingRequest(batch->sources, pictures);
        job.keepProgram = true;
        // Each file has the whole limit: every answer starts it again.
        job.timeLimit = kThumbnailerTimeLimit;
        // Counts the answers in the output so far. With 3 files asked, a first newline is
        // Advanced, the same count again Unchanged, the third Done, and a fourth Refused.
        job.progress = [asked = batch->sources.size(),
                        answered = std::size_t(0)](const std::string& output) mutable {
            const auto lines =
                static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
            if (lines > asked) {
                return OutputProgress::Refused;
            }
            if (lines == asked) {
                return OutputProgress::Done;
            }
            const bool advanced = lines > answered;
            answered = lines;
            return advanced ? OutputProgress::Advanced : OutputProgress::Unchanged;
        };
        // From here on the file is no longer queued, so forgetQueued() leaves it alone and it is
        // not asked for twice while it is being made.
        job.starting = [this, batch] {
            for (const std::string& path : batch->paths) {
                queuedFiles_.erase(keyOf(path));
                states_[keyOf(path)] = FileState::Making;
            }
        };
        job.finished = [this, batch](platform::ChildOutcome outcome) { took(*batch, outcome); };
        jobs.push_back(std::move(job));
    }
    if (first) {
        // Each addFirst() goes before the last one, so adding from the back keeps the batches in
        // the order of the lines.
        for (auto job = jobs.rbegin(); job != jobs.rend(); ++job) {
            pool_.addFirst(std::move(*job));
        }
    } else {
        for (BackgroundJob& job : jobs) {
            pool_.add(std::move(job));
        }
    }
}

// Matches answers to files by position. With 5 files and 2 lines before a crash, files 0 and 1 are
// judged by their lines, file 2 is failed, and files 3 and 4 are forgotten.
void ListThumbnails::took(const Batch& batch, const platform::ChildOutcome& outcome) {
    using platform::ChildEnding;
    const std::vector<std::string> lines = completeLines(outcome.output);
    // Exit codes 0 and 1 count as an orderly end, after which an unanswered file is not blamed.
    const bool endedByItself =
        outcome.ending == ChildEnding::Exited && (outcome.exitCode == 0 || outcome.exitCode == 1);
    for (std::size_t i = 0; i < batch.sources.size(); ++i) {
        const std::uint64_t key = keyOf(batch.paths[i]);
        bool failed = false;
        if (outcome.ending == ChildEnding::NotStarted) {
            // No thumbnailer says nothing about the file: no picture, and nothing recorded.
            states_[key] = FileState::NoPicture;
            continue;
        }
        if (i < lines.size()) {
            failed = lines[i] != "ok";
        } else if (i == lines.size() && !endedByItself) {
            // The file it was drawing when it crashed or ran out of time.
            failed = true;
        } else {
            // Never reached: asked for again when wanted.
            states_.erase(key);
            continue;
        }
        // The cache has the last word: if it accepts the result the file is Made, and without that
        // an "ok" only sends the file back to unknown.
        if (cache_.tookPicture(batch.sources[i], ThumbnailSize::Large, failed)) {
            states_[key] = FileState::Made;
            // Pictures decoded from the earlier file would otherwise go on being shown in place of
            // the new one.
            decoded_.forget(smallKey(batch.paths[i]));
            decoded_.forget(largeKey(batch.paths[i]));
        } else if (failed) {
            states_[key] = FileState::NoPicture;
        } else {
            states_.erase(key);
        }
    }
    // The feed starts over, so that the files never reached are asked for again.
    if (fedSoFar_ >= listSize_) {
        fedSoFar_ = 0;
    }
    scheduleServing();
    if (changed) {
        changed();
    }
}

// Returns null when the file is not found or its cached picture cannot be read or is empty;
// serveWanted() decides whether that means making it again.
const RgbaImage* ListThumbnails::decode(const std::string& path, bool large) {
    const ThumbnailSource source = thumbnailSourceOf(path);
    if (!source.found) {
        return nullptr;
    }
    PngFile file = cache_.readPicture(source.uri, ThumbnailSize::Large);
    if (!file.read || file.image.width <= 0) {
        return nullptr;
    }
    if (large) {
        return decoded_.keep(largeKey(path), std::move(file.image));
    }
    // The cache is used at its large size alone, so the list's picture is scaled down from it and
    // one made file serves both uses.
    return decoded_.keep(smallKey(path), scaledPicture(file.image, kListPictureSide));
}

void startListThumbnails() {
    listThumbnails = std::make_unique<ListThumbnails>(sharedBackgroundPool(), ThumbnailCache());
    auto* list = dynamic_cast<FileListBrowser*>(fileBrowser.get());
    if (list != nullptr) {
        // The list receives a bare pointer; the object stays owned by listThumbnails.
        list->useThumbnails(listThumbnails.get(), thumbnailsInListChosen());
    }
}

void endListThumbnails() {
    auto* list = dynamic_cast<FileListBrowser*>(fileBrowser.get());
    if (list != nullptr) {
        // Has to come before the reset below, or the list would keep a pointer to a freed object.
        list->useThumbnails(nullptr, false);
    }
    listThumbnails.reset();
}

// A setting that was never stored, or any value but "true", means off.
bool thumbnailsInListChosen() {
    return rememberedSetting(kBrowserSection, kThumbnailsInListKey, "false") == "true";
}

void thumbnailsInListCallback(Fl_Widget* widget, void*) {
    auto* menu = dynamic_cast<Fl_Menu_*>(widget);
    const Fl_Menu_Item* item = menu != nullptr ? menu->mvalue() : nullptr;
    auto* list = dynamic_cast<FileListBrowser*>(fileBrowser.get());
    if (item == nullptr || list == nullptr) {
        return;
    }
    // FLTK flips a toggle item before it runs the callback, so this is already the new choice.
    const bool on = item->value() != 0;
    list->showThumbnails(on);
    rememberSetting(kBrowserSection, kThumbnailsInListKey, on ? "true" : "false");
}
