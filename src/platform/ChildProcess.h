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

// Looks at everything the program has written so far; false ends the program at once.
using OutputCheck = std::function<bool(const std::string& outputSoFar)>;

// Starts `program` (a full path) with `arguments` as its argument vector, no shell involved,
// standard input empty, standard error shared with ours, and no other of our descriptors. Reads
// its standard output until it ends; past `limit`, or past `outputLimit` bytes, it is killed.
// A non-zero `addressSpaceLimit` (bytes) bounds the program's address space (RLIMIT_AS), so
// that an allocation beyond it fails inside the program. `check`, when given, sees the output
// after every read. The child is always reaped before this returns.
ChildOutcome runChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit, std::size_t outputLimit,
                             std::size_t addressSpaceLimit = 0, const OutputCheck& check = {});

// A short English name of a signal ("Segmentation fault").
std::string signalName(int signal);

}  // namespace platform
