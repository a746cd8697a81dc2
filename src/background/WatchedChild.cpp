// A helper process read through an event loop, ended at its limits and reaped.
#include "background/WatchedChild.h"

#include <utility>

namespace {

// How often a program whose output has closed is looked at until it has ended.
constexpr std::chrono::milliseconds kReapInterval{2};

}  // namespace

// The loop is held by reference and used again by the destructor, so it must outlive this child.
WatchedChild::WatchedChild(EventLoop& loop) : loop_(loop) {}

WatchedChild::~WatchedChild() {
    end();
}

bool WatchedChild::start(const std::string& program, const std::vector<std::string>& arguments,
                         std::size_t addressSpaceLimit, std::string& problem, int sharedDescriptor,
                         platform::ChildMemory memory, platform::ChildInput input) {
    return child_.start(program, arguments, addressSpaceLimit, problem, sharedDescriptor, memory,
                        input);
}

bool WatchedChild::writeInput(const std::string& bytes) {
    return child_.writeInput(bytes);
}

// Clearing the buffer makes the outcome hold one job's output only, even when the same program was
// watched for an earlier job. Both registrations carry the bare `this`, so they have to be gone
// before the child is destroyed.
void WatchedChild::watch(const OutputReading& reading, Progress progress, Finished finished) {
    reading_ = reading;
    progress_ = std::move(progress);
    finished_ = std::move(finished);
    received_.clear();
    loop_.watch(child_.outputDescriptor(), outputReady, this);
    loop_.callAfter(reading_.timeLimit, timeLimitReached, this);
}

void WatchedChild::awaitWork(std::chrono::milliseconds idleLimit, std::function<void()> disturbed) {
    disturbed_ = std::move(disturbed);
    loop_.watch(child_.outputDescriptor(), idleOutputReady, this);
    loop_.callAfter(idleLimit, idleLimitReached, this);
}

// Cancels all three timers whichever is pending. The descriptor is negative once the output is
// closed, and readAvailable and idleOutputReady then unwatch the number they saved.
void WatchedChild::unwatchAll() {
    if (child_.outputDescriptor() >= 0) {
        loop_.unwatch(child_.outputDescriptor());
    }
    loop_.cancel(timeLimitReached, this);
    loop_.cancel(reapPending, this);
    loop_.cancel(idleLimitReached, this);
}

void WatchedChild::stopWatching() {
    unwatchAll();
    progress_ = nullptr;
    finished_ = nullptr;
    disturbed_ = nullptr;
}

// The handlers stay registered and the process unreaped until end() follows.
void WatchedChild::kill() {
    child_.kill();
}

void WatchedChild::end() {
    stopWatching();
    // No outcome is asked for here, so the ending named reaches nobody.
    child_.end(platform::ChildEnding::TimedOut);
    received_.clear();
}

void WatchedChild::outputReady(int, void* data) {
    static_cast<WatchedChild*>(data)->readAvailable();
}

void WatchedChild::readAvailable() {
    for (int turn = 0; turn < reading_.readsPerTurn; ++turn) {
        // Saved before the read, because a read that finds the end closes the descriptor and its
        // number is still needed to unwatch it.
        const int descriptor = child_.outputDescriptor();
        const platform::RunningChild::Read read = child_.readSome(received_, reading_.readBytes);
        if (read == platform::RunningChild::Read::Nothing) {
            return;
        }
        if (read == platform::RunningChild::Read::Closed) {
            // A closed output has closed the descriptor already.
            loop_.unwatch(descriptor);
            // The time limit stays armed, so a program that closes its output but does not exit is
            // still ended.
            reap();
            return;
        }
        // Tested before `progress_` sees the bytes. Output of exactly the limit passes; one byte
        // more ends the program.
        if (received_.size() > reading_.outputLimit) {
            endWith(platform::ChildEnding::OutputTooLarge);
            return;
        }
        // Called in place, and members are used afterwards, so the callback must not destroy this
        // child.
        const OutputProgress progress =
            progress_ ? progress_(received_) : OutputProgress::Unchanged;
        if (progress == OutputProgress::Refused) {
            endWith(platform::ChildEnding::Refused);
            return;
        }
        // The outcome is made up, as the process has not exited: `child_` is left alone and
        // running() stays true.
        if (progress == OutputProgress::Done) {
            platform::ChildOutcome outcome;
            outcome.ending = platform::ChildEnding::Exited;
            outcome.exitCode = 0;
            finish(std::move(outcome));
            return;
        }
        // With a limit of 30 s, a piece done at 20 s moves the deadline to 50 s, and another at 45
        // s moves it to 75 s.
        if (progress == OutputProgress::Advanced) {
            restartTimeLimit();
        }
    }
}

void WatchedChild::restartTimeLimit() {
    loop_.cancel(timeLimitReached, this);
    loop_.callAfter(reading_.timeLimit, timeLimitReached, this);
}

// Looks without blocking and, while the program lives, asks the loop to call again after
// kReapInterval.
void WatchedChild::reap() {
    platform::ChildOutcome outcome;
    if (child_.tryReap(outcome)) {
        finish(std::move(outcome));
        return;
    }
    loop_.callAfter(kReapInterval, reapPending, this);
}

void WatchedChild::reapPending(void* data) {
    static_cast<WatchedChild*>(data)->reap();
}

void WatchedChild::timeLimitReached(void* data) {
    static_cast<WatchedChild*>(data)->endWith(platform::ChildEnding::TimedOut);
}

void WatchedChild::endWith(platform::ChildEnding ending) {
    unwatchAll();
    platform::ChildOutcome outcome;
    child_.end(ending, &outcome);
    finish(std::move(outcome));
}

void WatchedChild::finish(platform::ChildOutcome outcome) {
    unwatchAll();
    outcome.output = std::move(received_);
    received_.clear();
    progress_ = nullptr;
    // Moved to a local so that the function outlives this child if the listener destroys it, and
    // so that a new watch() can set its own.
    const Finished finished = std::move(finished_);
    finished_ = nullptr;
    // Told last: the listener may destroy this child or watch it again.
    finished(std::move(outcome));
}

void WatchedChild::idleOutputReady(int, void* data) {
    // The event loop may report a readiness it saw before the program was set waiting, when
    // another descriptor's handler changed its list: nothing to read is no reason to end it.
    auto* child = static_cast<WatchedChild*>(data);
    const int descriptor = child->child_.outputDescriptor();
    std::string said;
    if (child->child_.readSome(said, 1) == platform::RunningChild::Read::Nothing) {
        return;
    }
    // A closed output has closed the descriptor already.
    child->loop_.unwatch(descriptor);
    child->tellDisturbed();
}

void WatchedChild::idleLimitReached(void* data) {
    static_cast<WatchedChild*>(data)->tellDisturbed();
}

void WatchedChild::tellDisturbed() {
    unwatchAll();
    // A local copy for the same reason: the pool's handler destroys this child while it runs.
    const std::function<void()> disturbed = std::move(disturbed_);
    disturbed_ = nullptr;
    disturbed();
}
