// The pool's workers: each one helper process, its output and its time limit.
#include "background/BackgroundPool.h"

#include <FL/Fl.H>

#include <algorithm>
#include <thread>

#include "platform/Platform.h"

struct BackgroundPool::Worker {
    BackgroundPool* pool = nullptr;
    std::unique_ptr<platform::RunningChild> child = std::make_unique<platform::RunningChild>();
    std::string received;
    BackgroundJob job;
    bool busy = false;
    // The address-space limit of the program doing the job: the job's, or a kept program's.
    std::size_t programLimit = 0;
};

// A kept program between jobs: blocked on its standard input, using no processor.
struct BackgroundPool::KeptProgram {
    BackgroundPool* pool = nullptr;
    std::unique_ptr<platform::RunningChild> child;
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

BackgroundPool::BackgroundPool(std::size_t size, std::size_t memoryShare)
    : memoryShare_(memoryShare) {
    for (std::size_t i = 0; i < std::max<std::size_t>(size, 1); ++i) {
        workers_.push_back(std::make_unique<Worker>());
        workers_.back()->pool = this;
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
    Fl::remove_timeout(idleReached, this);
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
    worker.received.clear();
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
    Fl::add_fd(worker.child->outputDescriptor(), FL_READ, outputReady, &worker);
    Fl::add_timeout(std::chrono::duration<double>(worker.job.timeLimit).count(), timeLimitReached,
                    &worker);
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
    Fl::remove_fd(taken->child->outputDescriptor());
    Fl::remove_timeout(keptIdleReached, taken.get());
    if (taken->child->writeInput(worker.job.input)) {
        worker.child = std::move(taken->child);
        worker.programLimit = taken->addressSpaceLimit;
        return true;
    }
    // It has gone since its last job; another one may still be waiting.
    taken->child->end(platform::ChildEnding::Exited);
    return giveToKeptProgram(worker);
}

void BackgroundPool::keepProgram(Worker& worker) {
    // The oldest kept program makes room: there are never more than workers.
    if (kept_.size() >= workers_.size()) {
        endKept(*kept_.front());
    }
    auto kept = std::make_unique<KeptProgram>();
    kept->pool = this;
    kept->child = std::move(worker.child);
    kept->programAndArguments = programAndArgumentsOf(worker.job);
    kept->work = worker.job.work;
    kept->addressSpaceLimit = worker.programLimit;
    worker.child = std::make_unique<platform::RunningChild>();
    Fl::remove_fd(kept->child->outputDescriptor());
    Fl::add_fd(kept->child->outputDescriptor(), FL_READ, keptOutputReady, kept.get());
    Fl::add_timeout(std::chrono::duration<double>(keptIdleLimit).count(), keptIdleReached,
                    kept.get());
    kept_.push_back(std::move(kept));
}

void BackgroundPool::keptOutputReady(int, void* data) {
    // A program between jobs has nothing to say: it has ended, or it talks out of turn. The
    // event loop may also report a readiness it saw before the program was kept, when another
    // descriptor's handler changed its list: nothing to read is no reason to end it.
    auto* kept = static_cast<KeptProgram*>(data);
    const int descriptor = kept->child->outputDescriptor();
    std::string said;
    if (kept->child->readSome(said, 1) == platform::RunningChild::Read::Nothing) {
        return;
    }
    // A closed output has closed the descriptor already.
    Fl::remove_fd(descriptor);
    kept->pool->endKept(*kept);
}

void BackgroundPool::keptIdleReached(void* data) {
    auto* kept = static_cast<KeptProgram*>(data);
    kept->pool->endKept(*kept);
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
        if ((*kept)->child->outputDescriptor() >= 0) {
            Fl::remove_fd((*kept)->child->outputDescriptor());
        }
        Fl::remove_timeout(keptIdleReached, kept->get());
        (*kept)->child->end(platform::ChildEnding::Exited);
        kept = kept_.erase(kept);
    }
}

void BackgroundPool::outputReady(int, void* data) {
    Worker& worker = *static_cast<Worker*>(data);
    worker.pool->readAvailable(worker);
}

void BackgroundPool::readAvailable(Worker& worker) {
    constexpr std::size_t kChunk = std::size_t(1) << 16;
    const int descriptor = worker.child->outputDescriptor();
    const platform::RunningChild::Read read = worker.child->readSome(worker.received, kChunk);
    if (read == platform::RunningChild::Read::Nothing) {
        return;
    }
    platform::ChildOutcome outcome;
    if (read == platform::RunningChild::Read::Closed) {
        Fl::remove_fd(descriptor);
        if (worker.child->tryReap(outcome)) {
            finish(worker, std::move(outcome));
        } else {
            Fl::add_timeout(0.002, reapPending, &worker);
        }
        return;
    }
    if (worker.received.size() > worker.job.outputLimit) {
        Fl::remove_fd(descriptor);
        worker.child->end(platform::ChildEnding::OutputTooLarge, &outcome);
        finish(worker, std::move(outcome));
        return;
    }
    const OutputProgress progress =
        worker.job.progress ? worker.job.progress(worker.received) : OutputProgress::Unchanged;
    if (progress == OutputProgress::Refused) {
        Fl::remove_fd(descriptor);
        worker.child->end(platform::ChildEnding::Refused, &outcome);
        finish(worker, std::move(outcome));
    } else if (progress == OutputProgress::Done && worker.job.keepProgram) {
        Fl::remove_timeout(timeLimitReached, &worker);
        keepProgram(worker);
        outcome.ending = platform::ChildEnding::Exited;
        outcome.exitCode = 0;
        finish(worker, std::move(outcome));
    } else if (progress == OutputProgress::Advanced || progress == OutputProgress::Done) {
        Fl::remove_timeout(timeLimitReached, &worker);
        Fl::add_timeout(std::chrono::duration<double>(worker.job.timeLimit).count(),
                        timeLimitReached, &worker);
    }
}

void BackgroundPool::reapPending(void* data) {
    Worker& worker = *static_cast<Worker*>(data);
    platform::ChildOutcome outcome;
    if (worker.child->tryReap(outcome)) {
        worker.pool->finish(worker, std::move(outcome));
        return;
    }
    Fl::repeat_timeout(0.002, reapPending, data);
}

void BackgroundPool::timeLimitReached(void* data) {
    Worker& worker = *static_cast<Worker*>(data);
    if (worker.child->outputDescriptor() >= 0) {
        Fl::remove_fd(worker.child->outputDescriptor());
    }
    platform::ChildOutcome outcome;
    worker.child->end(platform::ChildEnding::TimedOut, &outcome);
    worker.pool->finish(worker, std::move(outcome));
}

void BackgroundPool::finish(Worker& worker, platform::ChildOutcome outcome) {
    Fl::remove_timeout(timeLimitReached, &worker);
    Fl::remove_timeout(reapPending, &worker);
    outcome.output = std::move(worker.received);
    worker.received.clear();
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
    Fl::add_timeout(0.0, idleReached, this);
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
    if (worker.child->outputDescriptor() >= 0) {
        Fl::remove_fd(worker.child->outputDescriptor());
    }
    Fl::remove_timeout(timeLimitReached, &worker);
    Fl::remove_timeout(reapPending, &worker);
    worker.child->end(platform::ChildEnding::TimedOut);
    worker.received.clear();
    worker.job = BackgroundJob();
    worker.busy = false;
}
