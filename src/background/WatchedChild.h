// One helper process read through an event loop: its output as it arrives, its time limit, its
// output limit, its end and its reaping.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "background/EventLoop.h"
#include "platform/ChildProcess.h"

// What the reader of a watched child makes of the output so far.
enum class OutputProgress {
    Unchanged,  // nothing new is done
    Advanced,   // one more piece of the work is done: its time limit starts again
    Done,       // the whole job is done: the program is left running, unwatched, for another
    Refused,    // the output is damaged: the program is ended (ChildEnding::Refused)
};

// How a watched child's output is read and bounded.
struct OutputReading {
    // For the whole output, or for each piece of it that `progress` calls Advanced.
    std::chrono::milliseconds timeLimit{30000};
    // More output than this ends the program (ChildEnding::OutputTooLarge).
    std::size_t outputLimit = std::size_t(1) << 20;
    // The bytes of one read and the reads of one turn of the event loop, so that a fast writer
    // cannot hold the loop for long.
    std::size_t readBytes = std::size_t(1) << 16;
    int readsPerTurn = 1;
};

// A helper program whose output is read through `loop` without blocking it. A program run past
// its limits or refused is killed with its process group and reaped before it is told; one that
// ends by itself is reaped as soon as it has. Destroying a watched child ends and reaps whatever
// still runs, untold.
class WatchedChild {
public:
    using Progress = std::function<OutputProgress(const std::string& outputSoFar)>;
    using Finished = std::function<void(platform::ChildOutcome)>;

    explicit WatchedChild(EventLoop& loop);
    ~WatchedChild();
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;

    // Starts the program as platform::RunningChild::start does; false with `problem` set when it
    // could not be.
    bool start(const std::string& program, const std::vector<std::string>& arguments,
               std::size_t addressSpaceLimit, std::string& problem, int sharedDescriptor = -1,
               platform::ChildMemory memory = platform::ChildMemory::Plain,
               platform::ChildInput input = platform::ChildInput::Empty);
    // Writes to the program's standard input, as platform::RunningChild::writeInput does.
    bool writeInput(const std::string& bytes);

    // Reads the program's output as it arrives, within `reading`'s limits; `progress`, when
    // given, sees all of it after every read. `finished` is told once, from the event loop, with
    // the outcome and all the output read since this call; it may destroy this child, or start
    // and watch it again. After Done the program still runs (`running()`) and is told as though
    // it had exited with 0.
    void watch(const OutputReading& reading, Progress progress, Finished finished);
    // Waits, reading nothing, on a program between jobs, which has nothing to say: its first
    // byte, the end of its output or `idleLimit` passing tells `disturbed` once, the program
    // left for the caller to end.
    void awaitWork(std::chrono::milliseconds idleLimit, std::function<void()> disturbed);
    // Stops watching or waiting, untold; the program goes on running.
    void stopWatching();
    // Kills the program's group without waiting, so that several can die at once before each
    // is ended.
    void kill();
    // Stops watching and ends the program, killed with its group and reaped, untold.
    void end();

    bool running() const { return child_.running(); }
    // Watched, and `finished` not yet told.
    bool watching() const { return static_cast<bool>(finished_); }

private:
    static void outputReady(int descriptor, void* data);
    static void timeLimitReached(void* data);
    static void reapPending(void* data);
    static void idleOutputReady(int descriptor, void* data);
    static void idleLimitReached(void* data);
    void readAvailable();
    void restartTimeLimit();
    // The output closed: tells the program's own ending once it has been reaped.
    void reap();
    void endWith(platform::ChildEnding ending);
    void unwatchAll();
    void finish(platform::ChildOutcome outcome);
    void tellDisturbed();

    EventLoop& loop_;
    platform::RunningChild child_;
    OutputReading reading_;
    Progress progress_;
    Finished finished_;
    std::function<void()> disturbed_;
    std::string received_;
};
