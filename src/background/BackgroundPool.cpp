// The pool's workers: each one watched helper process, and the kept programs between jobs.
#include "background/BackgroundPool.h"

#include <algorithm>
#include <thread>

#include "platform/Platform.h"

struct BackgroundPool::Worker {
    std::unique_ptr<WatchedChild> child;
    BackgroundJob job;
    bool busy = false;
    // The address-space limit of the program doing the job: the job's, or a kept program's.
    std::size_t programLimit = 0;
};

// A kept program between jobs: blocked on its standard input, using no processor.
struct BackgroundPool::KeptProgram {
    std::unique_ptr<WatchedChild> child;
    std::string programAndArguments;
    BackgroundWork work = BackgroundWork::Measuring;
    std::size_t addressSpaceLimit = 0;
};

namespace {

// What a kept program must have been started with to take a job.
std::string programAndArgumentsOf(const BackgroundJob& job) {
    std::string key = job.program;
    for (const std::string& argument : job.arguments) {
        key.push_back('\0');
        key += argument;
    }
    return key;
}

// A program under `programLimit` may do a job that asks for `jobLimit`; zero is no limit.
bool limitCovers(std::size_t programLimit, std::size_t jobLimit) {
    return programLimit == 0 || (jobLimit != 0 && jobLimit <= programLimit);
}

// A job's output is read in small pieces, one to a turn of the event loop.
OutputReading readingOf(const BackgroundJob& job) {
    OutputReading reading;
    reading.timeLimit = job.timeLimit;
    reading.outputLimit = job.outputLimit;
    reading.readBytes = std::size_t(1) << 16;
    reading.readsPerTurn = 1;
    return reading;
}

}  // namespace

std::size_t poolSizeFor(unsigned cores) {
    return cores > 1 ? cores - 1 : 1;
}

std::size_t defaultPoolSize() {
    return poolSizeFor(std::thread::hardware_concurrency());
}

std::size_t poolMemoryShareFor(std::size_t physicalMemory) {
    return physicalMemory / 2;
}

std::size_t defaultPoolMemoryShare() {
    return poolMemoryShareFor(platform::physicalMemoryBytes());
}

BackgroundPool::BackgroundPool(std::size_t size, std::size_t memoryShare, EventLoop& loop)
    : loop_(loop), memoryShare_(memoryShare) {
    for (std::size_t i = 0; i < std::max<std::size_t>(size, 1); ++i) {
        workers_.push_back(std::make_unique<Worker>());
        workers_.back()->child = std::make_unique<WatchedChild>(loop_);
    }
}

namespace {

std::unique_ptr<BackgroundPool> sharedPool;

}  // namespace

BackgroundPool& sharedBackgroundPool() {
    if (!sharedPool) {
        sharedPool = std::make_unique<BackgroundPool>();
    }
    return *sharedPool;
}

void endSharedBackgroundPool() {
    sharedPool.reset();
}

BackgroundPool::~BackgroundPool() {
    loop_.cancel(idleReached, this);
    // Ends the kept programs too.
    stop();
}

void BackgroundPool::add(BackgroundJob job) {
    busy_[static_cast<std::size_t>(job.work)] = true;
    workOf(job.work).queue.push_back(std::move(job));
    startWaiting();
}

void BackgroundPool::addFirst(BackgroundJob job) {
    busy_[static_cast<std::size_t>(job.work)] = true;
    workOf(job.work).queue.push_front(std::move(job));
    startWaiting();
}

void BackgroundPool::pause() {
    for (Work& work : works_) {
        work.paused = true;
    }
}

void BackgroundPool::pause(BackgroundWork work) {
    workOf(work).paused = true;
}

void BackgroundPool::resume() {
    for (Work& work : works_) {
        work.paused = false;
    }
    startWaiting();
    tellWhenIdle();
}

void BackgroundPool::resume(BackgroundWork work) {
    workOf(work).paused = false;
    startWaiting();
    tellWhenIdle();
}

bool BackgroundPool::paused() const {
    return std::all_of(works_.begin(), works_.end(), [](const Work& work) { return work.paused; });
}

bool BackgroundPool::paused(BackgroundWork work) const {
    return workOf(work).paused;
}

void BackgroundPool::stop() {
    for (Work& work : works_) {
        work.queue.clear();
    }
    busy_.fill(false);
    // Every helper is told to end first, so that they die together and the reaping is short.
    for (const std::unique_ptr<Worker>& worker : workers_) {
        worker->child->kill();
    }
    for (const std::unique_ptr<Worker>& worker : workers_) {
        release(*worker);
    }
    endKeptPrograms([](const KeptProgram&) { return true; });
}

void BackgroundPool::stop(BackgroundWork work) {
    workOf(work).queue.clear();
    for (const std::unique_ptr<Worker>& worker : workers_) {
        if (worker->busy && worker->job.work == work) {
            worker->child->kill();
        }
    }
    for (const std::unique_ptr<Worker>& worker : workers_) {
        if (worker->busy && worker->job.work == work) {
            release(*worker);
        }
    }
    endKeptPrograms([work](const KeptProgram& kept) { return kept.work == work; });
    busy_[static_cast<std::size_t>(work)] = false;
    // The workers set free take the other kinds' jobs.
    startWaiting();
}

void BackgroundPool::dropQueued(BackgroundWork work) {
    workOf(work).queue.clear();
    tellWhenIdle();
}

std::size_t BackgroundPool::queued() const {
    std::size_t count = 0;
    for (const Work& work : works_) {
        count += work.queue.size();
    }
    return count;
}

std::size_t BackgroundPool::queued(BackgroundWork work) const {
    return workOf(work).queue.size();
}

std::size_t BackgroundPool::running() const {
    return static_cast<std::size_t>(
        std::count_if(workers_.begin(), workers_.end(),
                      [](const std::unique_ptr<Worker>& w) { return w->busy; }));
}

std::size_t BackgroundPool::memoryInUse() const {
    std::size_t inUse = 0;
    for (const std::unique_ptr<Worker>& worker : workers_) {
        if (worker->busy) {
            inUse += worker->programLimit == 0 ? memoryShare_ : worker->programLimit;
        }
    }
    return inUse;
}

std::size_t BackgroundPool::running(BackgroundWork work) const {
    return static_cast<std::size_t>(std::count_if(
        workers_.begin(), workers_.end(),
        [work](const std::unique_ptr<Worker>& w) { return w->busy && w->job.work == work; }));
}

void BackgroundPool::whenIdle(BackgroundWork work, std::function<void()> handler) {
    workOf(work).idle = std::move(handler);
}

bool BackgroundPool::fits(std::size_t addressSpaceLimit) const {
    if (running() == 0) {
        return true;
    }
    const std::size_t counted = addressSpaceLimit == 0 ? memoryShare_ : addressSpaceLimit;
    const std::size_t inUse = memoryInUse();
    return memoryShare_ > 0 && inUse <= memoryShare_ && counted <= memoryShare_ - inUse;
}

bool BackgroundPool::mayStart(const BackgroundJob& job) const {
    return fits(job.addressSpaceLimit) || (job.keepProgram && keptProgramFor(job) != nullptr);
}

BackgroundPool::KeptProgram* BackgroundPool::keptProgramFor(const BackgroundJob& job) const {
    const std::string wanted = programAndArgumentsOf(job);
    const auto counted = [this](const KeptProgram& kept) {
        return kept.addressSpaceLimit == 0 ? memoryShare_ : kept.addressSpaceLimit;
    };
    // The one that counts least; of those, the most recently kept: the others may end of
    // idleness sooner.
    KeptProgram* chosen = nullptr;
    for (auto kept = kept_.rbegin(); kept != kept_.rend(); ++kept) {
        if ((*kept)->programAndArguments == wanted &&
            limitCovers((*kept)->addressSpaceLimit, job.addressSpaceLimit) &&
            fits((*kept)->addressSpaceLimit) &&
            (chosen == nullptr || counted(**kept) < counted(*chosen))) {
            chosen = kept->get();
        }
    }
    return chosen;
}

bool BackgroundPool::takeNextJob(BackgroundJob& job) {
    for (std::size_t tried = 0; tried < works_.size(); ++tried) {
        Work& work = works_[(nextTurn_ + tried) % works_.size()];
        if (!work.paused && !work.queue.empty()) {
            // It waits for room, and nothing starts before it, so that small jobs never keep a
            // large one waiting for ever.
            if (!mayStart(work.queue.front())) {
                return false;
            }
            job = std::move(work.queue.front());
            work.queue.pop_front();
            nextTurn_ = (nextTurn_ + tried + 1) % works_.size();
            return true;
        }
    }
    return false;
}

void BackgroundPool::startWaiting() {
    // A job that cannot start finishes at once, and its handler may queue more: one loop serves.
    if (starting_) {
        return;
    }
    starting_ = true;
    for (const std::unique_ptr<Worker>& worker : workers_) {
        if (worker->busy) {
            continue;
        }
        BackgroundJob job;
        if (!takeNextJob(job)) {
            break;
        }
        startJob(*worker, std::move(job));
    }
    starting_ = false;
}

void BackgroundPool::startJob(Worker& worker, BackgroundJob job) {
    worker.job = std::move(job);
    if (worker.job.starting) {
        worker.job.starting();
    }
    // Chosen before the worker counts as busy, against the memory the others use.
    const bool givenToKeptProgram = worker.job.keepProgram && giveToKeptProgram(worker);
    worker.busy = true;
    if (!givenToKeptProgram) {
        worker.programLimit = worker.job.addressSpaceLimit;
        platform::ChildOutcome outcome;
        const bool withInput = worker.job.keepProgram || !worker.job.input.empty();
        if (!worker.child->start(
                worker.job.program, worker.job.arguments, worker.job.addressSpaceLimit,
                outcome.problem, -1, platform::ChildMemory::Plain,
                withInput ? platform::ChildInput::Pipe : platform::ChildInput::Empty)) {
            outcome.ending = platform::ChildEnding::NotStarted;
            finish(worker, std::move(outcome));
            return;
        }
        // A program that cannot take its input ends, and its reading tells how.
        if (!worker.job.input.empty()) {
            worker.child->writeInput(worker.job.input);
        }
    }
    watchJob(worker);
}

void BackgroundPool::watchJob(Worker& worker) {
    WatchedChild::Progress progress;
    if (worker.job.progress) {
        progress = [&worker](const std::string& outputSoFar) {
            const OutputProgress made = worker.job.progress(outputSoFar);
            return made == OutputProgress::Done && !worker.job.keepProgram
                       ? OutputProgress::Advanced
                       : made;
        };
    }
    worker.child->watch(readingOf(worker.job), std::move(progress),
                        [this, &worker](platform::ChildOutcome outcome) {
                            // Only a program that has done its whole job still runs.
                            if (worker.child->running()) {
                                keepProgram(worker);
                            }
                            finish(worker, std::move(outcome));
                        });
}

bool BackgroundPool::giveToKeptProgram(Worker& worker) {
    KeptProgram* const found = keptProgramFor(worker.job);
    if (found == nullptr) {
        return false;
    }
    const auto kept = std::find_if(kept_.begin(), kept_.end(),
                                   [found](const std::unique_ptr<KeptProgram>& candidate) {
                                       return candidate.get() == found;
                                   });
    std::unique_ptr<KeptProgram> taken = std::move(*kept);
    kept_.erase(kept);
    taken->child->stopWatching();
    if (taken->child->writeInput(worker.job.input)) {
        worker.child = std::move(taken->child);
        worker.programLimit = taken->addressSpaceLimit;
        return true;
    }
    // It has gone since its last job; another one may still be waiting.
    taken->child->end();
    return giveToKeptProgram(worker);
}

void BackgroundPool::keepProgram(Worker& worker) {
    // The oldest kept program makes room: there are never more than workers.
    if (kept_.size() >= workers_.size()) {
        endKept(*kept_.front());
    }
    auto kept = std::make_unique<KeptProgram>();
    kept->child = std::move(worker.child);
    kept->programAndArguments = programAndArgumentsOf(worker.job);
    kept->work = worker.job.work;
    kept->addressSpaceLimit = worker.programLimit;
    worker.child = std::make_unique<WatchedChild>(loop_);
    // A program between jobs that has ended, talks out of turn or waited too long is ended.
    KeptProgram* const waiting = kept.get();
    kept->child->awaitWork(keptIdleLimit, [this, waiting] { endKept(*waiting); });
    kept_.push_back(std::move(kept));
}

void BackgroundPool::endKept(KeptProgram& kept) {
    endKeptPrograms([&kept](const KeptProgram& candidate) { return &candidate == &kept; });
}

void BackgroundPool::endKeptPrograms(const std::function<bool(const KeptProgram&)>& which) {
    for (const std::unique_ptr<KeptProgram>& kept : kept_) {
        if (which(*kept)) {
            kept->child->kill();
        }
    }
    for (auto kept = kept_.begin(); kept != kept_.end();) {
        if (!which(**kept)) {
            ++kept;
            continue;
        }
        (*kept)->child->end();
        kept = kept_.erase(kept);
    }
}

void BackgroundPool::finish(Worker& worker, platform::ChildOutcome outcome) {
    const std::function<void(platform::ChildOutcome)> finished = std::move(worker.job.finished);
    worker.job = BackgroundJob();
    worker.busy = false;
    // Told before the next job starts; the handler may queue jobs, stop the pool or pause it.
    if (finished) {
        finished(std::move(outcome));
    }
    startWaiting();
    tellWhenIdle();
}

void BackgroundPool::tellWhenIdle() {
    loop_.callAfter(std::chrono::seconds(0), idleReached, this);
}

void BackgroundPool::idleReached(void* data) {
    auto* pool = static_cast<BackgroundPool*>(data);
    for (std::size_t kind = 0; kind < kBackgroundWorkKinds; ++kind) {
        const auto work = static_cast<BackgroundWork>(kind);
        if (pool->busy_[kind] && pool->running(work) == 0 && pool->queued(work) == 0) {
            pool->busy_[kind] = false;
            if (pool->works_[kind].idle) {
                // A copy: the handler may set another one or end the pool's owner's work.
                const std::function<void()> handler = pool->works_[kind].idle;
                handler();
            }
        }
    }
    if (pool->running() == 0 && pool->queued() == 0 && pool->idle) {
        pool->idle();
    }
}

void BackgroundPool::release(Worker& worker) {
    worker.child->end();
    worker.job = BackgroundJob();
    worker.busy = false;
}
