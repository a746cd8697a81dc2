// A pool of helper processes that work through a queue of jobs without blocking the window.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

// One run of a helper program; `finished` gets its outcome, with all it wrote, from the event
// loop. A job that cannot start is finished at once with ChildEnding::NotStarted.
struct BackgroundJob {
    std::string program;
    std::vector<std::string> arguments;
    std::chrono::milliseconds timeLimit{30000};
    std::size_t outputLimit = std::size_t(1) << 20;
    // Zero: no limit.
    std::size_t addressSpaceLimit = 0;
    // Called just before the program starts, when given.
    std::function<void()> starting;
    std::function<void(platform::ChildOutcome)> finished;
};

// One fewer than the machine's cores, so that the window keeps one; at least one.
std::size_t defaultPoolSize();

// Runs up to `size` jobs at once, in queue order, reading their output through the toolkit's
// event loop (Fl::add_fd). Destroying the pool ends and reaps whatever still runs, untold.
class BackgroundPool {
public:
    explicit BackgroundPool(std::size_t size = defaultPoolSize());
    ~BackgroundPool();
    BackgroundPool(const BackgroundPool&) = delete;
    BackgroundPool& operator=(const BackgroundPool&) = delete;

    void add(BackgroundJob job);
    // Before every job queued so far, as for the file a person is waiting for.
    void addFirst(BackgroundJob job);

    // While paused no job starts; those running finish.
    void pause();
    void resume();
    bool paused() const { return paused_; }

    // Forgets the queue and ends the jobs running, none of them told.
    void stop();

    std::size_t size() const { return workers_.size(); }
    std::size_t queued() const { return queue_.size(); }
    std::size_t running() const;

    // Called from the event loop when the last job finished and none is queued.
    std::function<void()> idle;

private:
    struct Worker;
    static void outputReady(int fd, void* data);
    static void timeLimitReached(void* data);
    static void reapPending(void* data);
    static void idleReached(void* data);
    void tellWhenIdle();
    void startWaiting();
    void startJob(Worker& worker);
    void readAvailable(Worker& worker);
    void finish(Worker& worker, platform::ChildOutcome outcome);
    void release(Worker& worker);

    std::vector<std::unique_ptr<Worker>> workers_;
    std::deque<BackgroundJob> queue_;
    bool paused_ = false;
    bool starting_ = false;
};
