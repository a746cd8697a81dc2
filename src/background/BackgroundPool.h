// A pool of helper processes that work through a queue of jobs without blocking the window.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "background/EventLoop.h"
#include "background/WatchedChild.h"
#include "platform/ChildProcess.h"

// The kinds of background work that share the pool; each is queued, paused, stopped and
// followed on its own, and the pool takes turns between the kinds that have jobs waiting.
// Thumbnails are the pictures the file list and its preview wait for, LibraryPictures those of a
// whole library made on request.
enum class BackgroundWork { Measuring, Thumbnails, LibraryPictures };
constexpr std::size_t kBackgroundWorkKinds = 3;

// One run of a helper program; `finished` gets its outcome, with all it wrote, from the event
// loop. A job that cannot start is finished at once with ChildEnding::NotStarted.
struct BackgroundJob {
    BackgroundWork work = BackgroundWork::Measuring;
    std::string program;
    std::vector<std::string> arguments;
    std::chrono::milliseconds timeLimit{30000};
    std::size_t outputLimit = std::size_t(1) << 20;
    // Zero: no limit, and the job counts as the pool's whole memory share.
    std::size_t addressSpaceLimit = 0;
    // Called just before the program starts, when given.
    std::function<void()> starting;
    // When given, sees all the output after every read, so that a program doing several pieces
    // of work has `timeLimit` for each; it may not stop or pause the pool. Done is Advanced
    // unless the program is kept (see keepProgram).
    std::function<OutputProgress(const std::string& outputSoFar)> progress;
    std::function<void(platform::ChildOutcome)> finished;
    // Written to the program's standard input as the job starts.
    std::string input;
    // The program is kept running once `progress` says the job is Done, and a later job of the
    // same program and arguments is written to it instead of starting another process, which
    // spares that job the program's start-up. The job is then told as though the program had
    // exited with 0, its output being what it wrote for this job. A kept program left without
    // work for `BackgroundPool::keptIdleLimit` is ended. A kept program takes only a job whose
    // address-space limit is at most the one it was started with, and the job then counts at
    // the program's limit.
    bool keepProgram = false;
};

// How many helpers a pool runs at once on a machine of `cores`: one fewer, so that the window
// keeps one; at least one.
std::size_t poolSizeFor(unsigned cores);
std::size_t defaultPoolSize();

// The memory the helpers at work may take together, each counted at its address-space limit:
// half of `physicalMemory`; 0, unknown, when that is.
std::size_t poolMemoryShareFor(std::size_t physicalMemory);
std::size_t defaultPoolMemoryShare();

// Runs up to `size` jobs at once, each kind's in its queue's order, each a WatchedChild read
// through `loop` (the toolkit's event loop unless a caller gives another). A job starts only when
// its address-space limit fits in `memoryShare` beside the limits of the jobs running, or when none
// runs (so that one larger than the share runs, alone); the job whose turn it is waits for room
// before any other starts. With the share unknown (0) one job runs at a time. Destroying the pool
// ends and reaps whatever still runs, untold.
class BackgroundPool {
public:
    explicit BackgroundPool(std::size_t size = defaultPoolSize(),
                            std::size_t memoryShare = defaultPoolMemoryShare(),
                            EventLoop& loop = toolkitEventLoop());
    ~BackgroundPool();
    BackgroundPool(const BackgroundPool&) = delete;
    BackgroundPool& operator=(const BackgroundPool&) = delete;

    void add(BackgroundJob job);
    // Before every job of its kind queued so far, as for the file a person is waiting for.
    void addFirst(BackgroundJob job);

    // While paused no job of the kind starts; those running finish. Without a kind: all kinds.
    void pause();
    void pause(BackgroundWork work);
    void resume();
    void resume(BackgroundWork work);
    bool paused() const;
    bool paused(BackgroundWork work) const;

    // Forgets the queue and ends the jobs running, none of them told.
    void stop();
    void stop(BackgroundWork work);
    // Forgets the kind's queue, none of its jobs told; those running go on and are told.
    void dropQueued(BackgroundWork work);

    std::size_t size() const { return workers_.size(); }
    std::size_t memoryShare() const { return memoryShare_; }
    // The address-space limits of the jobs running, as counted against the share.
    std::size_t memoryInUse() const;
    std::size_t queued() const;
    std::size_t queued(BackgroundWork work) const;
    std::size_t running() const;
    std::size_t running(BackgroundWork work) const;

    // Called from the event loop when the last job finished and none is queued.
    std::function<void()> idle;
    // The same for one kind of work: its last job finished and none of its kind is queued.
    void whenIdle(BackgroundWork work, std::function<void()> handler);

    // How long a kept program waits for another job before it is ended.
    std::chrono::milliseconds keptIdleLimit{5000};
    // Kept programs waiting for a job; they use no worker.
    std::size_t keptPrograms() const { return kept_.size(); }

private:
    struct Worker;
    struct KeptProgram;
    static void idleReached(void* data);
    struct Work {
        std::deque<BackgroundJob> queue;
        bool paused = false;
        std::function<void()> idle;
    };
    Work& workOf(BackgroundWork work) { return works_[static_cast<std::size_t>(work)]; }
    const Work& workOf(BackgroundWork work) const { return works_[static_cast<std::size_t>(work)]; }
    void tellWhenIdle();
    void startWaiting();
    // The next job to start, taking turns between the kinds; false when none may start.
    bool takeNextJob(BackgroundJob& job);
    // A job of a program started with `addressSpaceLimit` fits in the share now.
    bool fits(std::size_t addressSpaceLimit) const;
    bool mayStart(const BackgroundJob& job) const;
    // The kept program that may take the job, fits and counts least, or none.
    KeptProgram* keptProgramFor(const BackgroundJob& job) const;
    void startJob(Worker& worker, BackgroundJob job);
    // Gives the job to a kept program of its kind; false when none takes it.
    bool giveToKeptProgram(Worker& worker);
    void watchJob(Worker& worker);
    // The worker's program has done its job and waits aside for the next one.
    void keepProgram(Worker& worker);
    void endKept(KeptProgram& kept);
    void endKeptPrograms(const std::function<bool(const KeptProgram&)>& which);
    void finish(Worker& worker, platform::ChildOutcome outcome);
    void release(Worker& worker);

    EventLoop& loop_;
    std::vector<std::unique_ptr<Worker>> workers_;
    // Oldest first.
    std::deque<std::unique_ptr<KeptProgram>> kept_;
    std::array<Work, kBackgroundWorkKinds> works_;
    std::size_t memoryShare_;
    std::size_t nextTurn_ = 0;
    bool starting_ = false;
    // The kinds that were busy when the pool last looked, to tell each when it falls idle.
    std::array<bool, kBackgroundWorkKinds> busy_{};
};

// The pool the window's background work shares (defaultPoolSize processes within
// defaultPoolMemoryShare), made on first
// use; endSharedBackgroundPool ends whatever still runs in it, at the program's end.
BackgroundPool& sharedBackgroundPool();
void endSharedBackgroundPool();
