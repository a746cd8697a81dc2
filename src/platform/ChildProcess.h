// Running a helper program with arguments, a time limit and an output cap, collecting its output.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Running a helper program and collecting what it writes, with a time limit.
namespace platform {

enum class ChildEnding {
    Exited,          // the program ended by itself; `exitCode` says how
    Signalled,       // a signal ended it; `signal` says which
    TimedOut,        // it ran past the limit and was ended
    OutputTooLarge,  // it wrote more than allowed and was ended
    Refused,         // the caller's check refused what it had written so far, and it was ended
    NotStarted,      // it could not be started; `problem` says why
};

struct ChildOutcome {
    ChildEnding ending = ChildEnding::NotStarted;
    int exitCode = 0;
    int signal = 0;
    // Everything the program wrote on its standard output.
    std::string output;
    std::string problem;
};

// How a program's C library backs its memory: as it would by itself, or, for a helper that fills
// hundreds of megabytes at once, its large blocks with huge pages (the GLIBC_TUNABLES setting
// glibc.malloc.hugetlb=1 added to its environment), which costs far fewer page faults.
enum class ChildMemory { Plain, HugePages };

// A helper's standard input: empty, or a pipe the caller writes requests into.
enum class ChildInput { Empty, Pipe };

// Looks at everything the program has written so far; false ends the program at once.
using OutputCheck = std::function<bool(const std::string& outputSoFar)>;

// Starts `program` (a full path) with `arguments` as its argument vector, no shell involved,
// standard input empty, standard error shared with ours, and no other of our descriptors. Reads
// its standard output until it ends; past `limit`, or past `outputLimit` bytes, it is killed.
// A non-zero `addressSpaceLimit` (bytes) bounds the program's address space (RLIMIT_AS), so
// that an allocation beyond it fails inside the program. `check`, when given, sees the output
// after every read. A `sharedDescriptor` of ours is given to the program as descriptor 3
// (kSharedMemoryDescriptor), its writes to files then bounded by the address space limit too.
// `memory` chooses its environment's memory setting. The child is always reaped before this
// returns.
ChildOutcome runChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit, std::size_t outputLimit,
                             std::size_t addressSpaceLimit = 0, const OutputCheck& check = {},
                             int sharedDescriptor = -1, ChildMemory memory = ChildMemory::Plain);

// A helper program started and left running: its output is read as it arrives, without
// blocking, so that a caller's event loop can wait on `outputDescriptor` alongside its own.
// Whatever still runs when the object goes is killed (with its process group) and reaped.
class RunningChild {
public:
    RunningChild() = default;
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // Starts `program` as runChildProcess does; false with `problem` set when it could not be.
    // With ChildInput::Pipe its standard input is a pipe that writeInput fills.
    bool start(const std::string& program, const std::vector<std::string>& arguments,
               std::size_t addressSpaceLimit, std::string& problem, int sharedDescriptor = -1,
               ChildMemory memory = ChildMemory::Plain, ChildInput input = ChildInput::Empty);
    // The non-blocking read end of the program's standard output, -1 once it is closed.
    int outputDescriptor() const { return outputFd_; }

    // Writes all of `bytes` to the program's standard input without waiting; false when it has
    // no input pipe, has closed it or ended, or cannot take them all at once.
    bool writeInput(const std::string& bytes);

    enum class Read { Data, Nothing, Closed };
    // Appends at most `maxBytes` of what the program has written to `output`; `Closed` once it
    // closed its output (the descriptor is then closed too).
    Read readSome(std::string& output, std::size_t maxBytes);
    // After the output closed: reaps the program if it has ended, filling `outcome`'s ending.
    // False while it is still running. Never waits.
    bool tryReap(ChildOutcome& outcome);
    // Kills the program's group and reaps it; `outcome` (when given) gets `ending`.
    void end(ChildEnding ending, ChildOutcome* outcome = nullptr);
    // Kills the program's group without waiting for it, so that several can die at once
    // before each is ended; end() still reaps it.
    void kill();
    bool running() const { return child_ > 0; }

private:
    void closeOutput();
    void closeInput();

    int child_ = -1;
    int outputFd_ = -1;
    int inputFd_ = -1;
};

// A short English name of a signal ("Segmentation fault").
std::string signalName(int signal);

}  // namespace platform
