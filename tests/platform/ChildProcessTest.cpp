/*
 * Runs real programs, mostly /bin/sh with short scripts, through platform::runChildProcess and
 * platform::RunningChild, and checks how each run ended, what came back from it and, in nearly all
 * tests, that no child process is left. Ordinary endings come from a table that feeds one test
 * body; tests with bodies of their own cover a refusing check, signal masks, an input pipe,
 * resource limits and the environment. What a child inherits comes from this very process, so
 * tests that change its signal mask or environment variables put them back afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

#include "platform/ChildProcess.h"
#include "platform/SharedMemory.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using testing_support::noChildLeft;

// One run of /bin/sh and the way it must end. `exitCodeOrSignal` is read according to `ending`: an
// exit status for Exited, a signal number for Signalled. For other endings it is not looked at,
// and those rows hold 0.
struct ChildCase {
    std::string name;
    std::vector<std::string> arguments;
    std::chrono::milliseconds limit;
    size_t outputLimit;
    platform::ChildEnding ending;
    int exitCodeOrSignal;
    // Compared exactly, except when the ending is OutputTooLarge, where the size alone is checked.
    std::string output;
};

class ChildProcessRun : public testing::TestWithParam<ChildCase> {};

TEST_P(ChildProcessRun, EndsAsExpectedAndIsReaped) {
    const ChildCase& param = GetParam();
    const platform::ChildOutcome outcome =
        platform::runChildProcess("/bin/sh", param.arguments, param.limit, param.outputLimit);
    // The problem text is printed on a mismatch, because a run that failed to start would
    // otherwise show just a wrong ending.
    EXPECT_EQ(outcome.ending, param.ending) << outcome.problem;
    if (param.ending == platform::ChildEnding::Exited) {
        EXPECT_EQ(outcome.exitCode, param.exitCodeOrSignal);
    } else if (param.ending == platform::ChildEnding::Signalled) {
        EXPECT_EQ(outcome.signal, param.exitCodeOrSignal);
    }
    // `yes` prints without end, so there is no fixed text to compare. What was kept must still fit
    // the limit: at most 100000 bytes in that row.
    if (param.ending == platform::ChildEnding::OutputTooLarge) {
        EXPECT_LE(outcome.output.size(), param.outputLimit);
    } else {
        EXPECT_EQ(outcome.output, param.output);
    }
    EXPECT_TRUE(noChildLeft());
}

// In the first row the `sh` after the script becomes $0, so "$@" starts at "a b", and printf
// repeats its format for each argument. In the descriptor row `ls` has 0, 1 and 2 open plus the
// one it reads the folder through, which gives 4; an inherited descriptor would make it 5. The two
// hanging rows sleep far beyond their 300ms: one shows that output printed before the time limit
// is kept, the other that a closed output is not taken for the end of the program.
INSTANTIATE_TEST_SUITE_P(
    Children, ChildProcessRun,
    testing::Values(
        // Arguments reach the program as they are: no shell splits or expands them.
        ChildCase{"ArgumentsArriveUnchanged",
                  {"-c", "printf '%s|' \"$@\"", "sh", "a b", "Bob's; $(x)", "*"},
                  5s,
                  1000,
                  platform::ChildEnding::Exited,
                  0,
                  "a b|Bob's; $(x)|*|"},
        ChildCase{"ExitStatus",
                  {"-c", "printf out; exit 3"},
                  5s,
                  1000,
                  platform::ChildEnding::Exited,
                  3,
                  "out"},
        ChildCase{"StandardInputIsEmpty",
                  {"-c", "cat; printf done"},
                  5s,
                  1000,
                  platform::ChildEnding::Exited,
                  0,
                  "done"},
        ChildCase{"OnlyTheStandardDescriptorsAreInherited",
                  {"-c", "ls /proc/self/fd | wc -l | tr -d ' '"},
                  5s,
                  1000,
                  platform::ChildEnding::Exited,
                  0,
                  "4\n"},
        ChildCase{"Signal",
                  {"-c", "kill -SEGV $$"},
                  5s,
                  1000,
                  platform::ChildEnding::Signalled,
                  SIGSEGV,
                  ""},
        ChildCase{"Hang",
                  {"-c", "printf early; sleep 30"},
                  300ms,
                  1000,
                  platform::ChildEnding::TimedOut,
                  0,
                  "early"},
        ChildCase{"HangAfterClosingItsOutput",
                  {"-c", "exec >&-; sleep 30"},
                  300ms,
                  1000,
                  platform::ChildEnding::TimedOut,
                  0,
                  ""},
        ChildCase{"TooMuchOutput",
                  {"-c", "yes"},
                  5s,
                  100000,
                  platform::ChildEnding::OutputTooLarge,
                  0,
                  ""}),
    testing_support::CaseName());

TEST(ChildProcess, MissingProgramIsReportedNotRun) {
    const platform::ChildOutcome outcome =
        platform::runChildProcess("/nonexistent/meshkeep-loader", {"x.stl"}, 5s, 1000);
    // A program that could not be started has an ending of its own, so a caller can tell it from
    // one that ran and returned a failure status.
    EXPECT_EQ(outcome.ending, platform::ChildEnding::NotStarted);
    EXPECT_NE(outcome.problem.find("/nonexistent/meshkeep-loader"), std::string::npos);
    EXPECT_TRUE(noChildLeft());
}

// The check gets the output so far, and its false ends the run. The limits of 30 seconds and 4 GiB
// (1 << 32 bytes) are set far out of reach, so that the check is what stops the endless `yes`.
TEST(ChildProcess, RefusingCheckEndsTheProgramAfterWhatItSaw) {
    std::size_t seen = 0;
    const platform::ChildOutcome outcome = platform::runChildProcess(
        "/bin/sh", {"-c", "yes"}, 30s, std::size_t(1) << 32, 0, [&seen](const std::string& output) {
            // Keeps the size given to the latest call. The answer is true below 10 bytes, so a
            // refusal means at least 10 were seen.
            seen = output.size();
            return output.size() < 10;
        });
    EXPECT_EQ(outcome.ending, platform::ChildEnding::Refused);
    EXPECT_GE(seen, 10u);
    // Equal sizes show that nothing was added to the output after the refusing call.
    EXPECT_EQ(outcome.output.size(), seen);
    // One read's worth, not the whole output.
    EXPECT_LE(outcome.output.size(), std::size_t(4) << 20);
    EXPECT_TRUE(noChildLeft());
}

// The "SigBlk:" line of a /proc status file: the signals the thread blocks.
std::string blockedSignalsLine(std::istream& status) {
    std::string line;
    while (std::getline(status, line)) {
        // Searching backwards from position 0 can match at the start of the line and nowhere else,
        // so this is a prefix test.
        if (line.rfind("SigBlk:", 0) == 0) {
            return line;
        }
    }
    // An empty result means that there was no such line; the caller has to check for it.
    return std::string();
}

// Blocks SIGUSR2 here and lets grep print the mask from its own status file. Comparing the whole
// line catches both a signal that got lost on the way and one that was added.
TEST(ChildProcess, TheProgramBlocksTheSignalsItsCallerBlockedAndNoOthers) {
    sigset_t before;
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    // `before` keeps the old mask, so that the test can put it back.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr2, &before), 0);
    // Signal masks belong to threads. /proc/self would show the main thread, which need not be the
    // one running this test.
    std::ifstream ownStatus("/proc/thread-self/status");
    const std::string ours = blockedSignalsLine(ownStatus);
    const platform::ChildOutcome outcome =
        platform::runChildProcess("/bin/grep", {"^SigBlk:", "/proc/self/status"}, 10s, 1000);
    sigset_t after;
    // The mask is put back before the checks below, one of which can leave the test early. The
    // same call hands over the mask as the run left it, for the last two checks.
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &before, &after), 0);
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(outcome.ending, platform::ChildEnding::Exited) << outcome.problem;
    // std::getline dropped the line end that grep prints, so it is added again.
    EXPECT_EQ(outcome.output, ours + "\n");
    // Ours are as they were before the run.
    EXPECT_EQ(sigismember(&after, SIGUSR2), 1);
    EXPECT_EQ(sigismember(&after, SIGTERM), 0);
}

// Reads from a running child until `wanted` bytes have come or it closes its output.
std::string readFrom(platform::RunningChild& child, std::size_t wanted) {
    std::string output;
    const auto start = std::chrono::steady_clock::now();
    // The ten seconds turn a silent child into a short result and a failed comparison instead of a
    // test that hangs. The result is not cut to `wanted`, so surplus output shows up in the
    // comparison too.
    while (output.size() < wanted && std::chrono::steady_clock::now() - start < 10s) {
        if (child.readSome(output, 4096) == platform::RunningChild::Read::Closed) {
            break;
        }
        // Keeps the loop from spinning while the child has nothing new to say.
        std::this_thread::sleep_for(1ms);
    }
    return output;
}

// The shell stays in its loop between writes, so the second answer shows that the pipe remained
// open after the first request.
TEST(RunningChild, AnInputPipeCarriesRequestsToTheProgramOneAfterAnother) {
    platform::RunningChild child;
    std::string problem;
    ASSERT_TRUE(child.start("/bin/sh", {"-c", "while read -r line; do echo \"got $line\"; done"}, 0,
                            problem, -1, platform::ChildMemory::Plain, platform::ChildInput::Pipe))
        << problem;
    ASSERT_TRUE(child.writeInput("one\n"));
    // "got one" and its line end are 8 bytes, which is when reading stops.
    EXPECT_EQ(readFrom(child, 8), "got one\n");
    ASSERT_TRUE(child.writeInput("two\nthree\n"));
    // Two lines sent in one write give two answers, 8 and 10 bytes long.
    EXPECT_EQ(readFrom(child, 18), "got two\ngot three\n");
    // The shell is still waiting for another line at this point, so it has to be ended from here.
    child.end(platform::ChildEnding::TimedOut);
    EXPECT_TRUE(noChildLeft());
}

TEST(RunningChild, WritingToAProgramThatHasGoneFailsWithoutASignal) {
    platform::RunningChild child;
    std::string problem;
    ASSERT_TRUE(child.start("/bin/sh", {"-c", "exit 0"}, 0, problem, -1,
                            platform::ChildMemory::Plain, platform::ChildInput::Pipe))
        << problem;
    // Waiting for the closed output shows that the shell has gone, so the writes below meet a pipe
    // without a reader. Without the wait the first write could still succeed.
    EXPECT_EQ(readFrom(child, 1), "");
    // SIGPIPE's default would end this test program here.
    EXPECT_FALSE(child.writeInput("anyone there?\n"));
    EXPECT_FALSE(child.writeInput("again\n"));
    // A SIGPIPE that was merely blocked during the write would still be pending and would strike
    // once unblocked, so none may be waiting.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    child.end(platform::ChildEnding::Exited);
    EXPECT_TRUE(noChildLeft());
}

TEST(RunningChild, AProgramStartedWithoutAnInputPipeReadsNothingAndTakesNoInput) {
    platform::RunningChild child;
    std::string problem;
    ASSERT_TRUE(child.start("/bin/sh", {"-c", "cat; echo end"}, 0, problem)) << problem;
    EXPECT_FALSE(child.writeInput("ignored\n"));
    // `cat` must meet the end of its input at once, or "end" would not be printed before the
    // reading gives up.
    EXPECT_EQ(readFrom(child, 4), "end\n");
    child.end(platform::ChildEnding::Exited);
}

TEST(ChildProcess, AddressSpaceLimitHoldsInTheChild) {
    const platform::ChildOutcome limited = platform::runChildProcess(
        "/bin/sh", {"-c", "ulimit -v; ulimit -H -v"}, 5s, 1000, std::size_t(4) << 30);
    // `ulimit -v` counts in units of 1024 bytes, so 4 GiB is 4194304. The second line is the hard
    // limit; as it is equal, an ordinary child cannot raise its own limit again.
    EXPECT_EQ(limited.ending, platform::ChildEnding::Exited) << limited.problem;
    EXPECT_EQ(limited.output, "4194304\n4194304\n");

    // Over the limit, an allocation fails inside the child.
    const platform::ChildOutcome starved = platform::runChildProcess(
        "/bin/sh", {"-c", "x=$(head -c 50000000 /dev/zero | tr '\\0' a); echo ${#x}"}, 30s, 1000,
        std::size_t(32) << 20);
    // The string of 50000000 characters does not fit into 32 MiB, but how the shell fails is left
    // open: it may exit with an error or print something else. Only a clean exit together with the
    // full length would show that the limit did not hold.
    EXPECT_FALSE(starved.ending == platform::ChildEnding::Exited && starved.exitCode == 0 &&
                 starved.output == "50000000\n")
        << starved.output;
    EXPECT_TRUE(noChildLeft());
}

// A child given our shared memory writes no file, that memory among them, past its address
// space limit; without shared memory its file size limit is ours.
TEST(ChildProcess, FileWritesOfAChildWithSharedMemoryAreBoundedLikeItsAddressSpace) {
    std::string problem;
    const platform::SharedMemoryFile memory =
        platform::SharedMemoryFile::create("child-process-test", problem);
    ASSERT_TRUE(memory.isOpen()) << problem;
    const std::size_t limit = std::size_t(4) << 30;
    const platform::ChildOutcome bounded = platform::runChildProcess(
        "/bin/sh", {"-c", "ulimit -f; ulimit -H -f"}, 5s, 1000, limit, {}, memory.descriptor());
    ASSERT_EQ(bounded.ending, platform::ChildEnding::Exited) << bounded.problem;
    // The shell counts in blocks of 512 bytes.
    const std::string blocks = std::to_string(limit / 512);
    EXPECT_EQ(bounded.output, blocks + "\n" + blocks + "\n");

    // The limit this process runs under varies from machine to machine, so the expected text is
    // worked out from it.
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &own), 0);
    const std::string ownBlocks =
        own.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(own.rlim_cur / 512);
    const platform::ChildOutcome unshared =
        platform::runChildProcess("/bin/sh", {"-c", "ulimit -f"}, 5s, 1000, limit);
    ASSERT_EQ(unshared.ending, platform::ChildEnding::Exited) << unshared.problem;
    EXPECT_EQ(unshared.output, ownBlocks + "\n");

    // Writing more than a small limit into the shared memory stops at the limit.
    const std::size_t small = std::size_t(64) << 20;
    const platform::ChildOutcome overflowing = platform::runChildProcess(
        "/bin/sh", {"-c", "head -c 100000000 /dev/zero >&3 && echo written"}, 30s, 1000, small, {},
        memory.descriptor());
    EXPECT_NE(overflowing.output, "written\n");
    // Our own descriptor shows the same memory the child wrote through its descriptor 3. A size
    // above 0 shows that the writing did begin, so the missing "written" does not come from an
    // absent descriptor. 64 MiB is 67108864 bytes, less than the 100000000 sent.
    struct stat status {};
    ASSERT_EQ(fstat(memory.descriptor(), &status), 0);
    EXPECT_GT(status.st_size, 0);
    EXPECT_LE(static_cast<std::size_t>(status.st_size), small);
    EXPECT_TRUE(noChildLeft());
}

// The environment a child gets: ours whole, and huge pages for its large blocks only when asked,
// a tunables setting of the user's own kept.
struct EnvironmentCase {
    std::string name;
    // No value means that the variable is not set at all, which is a different case from an empty
    // string.
    std::optional<std::string> ownTunables;
    platform::ChildMemory memory;
    // The word "unset" is what the script prints when the variable does not exist.
    std::string childTunables;
};

// Environment variables belong to the whole process, so the value found before each case is kept
// and put back after it.
class ChildEnvironment : public testing::TestWithParam<EnvironmentCase> {
protected:
    void SetUp() override {
        const char* before = std::getenv("GLIBC_TUNABLES");
        // Copied, because the pointer from getenv may no longer be valid once setenv has changed
        // the variable.
        saved_ = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    }
    void TearDown() override {
        // A variable that was absent is removed again rather than left behind empty.
        if (saved_) {
            setenv("GLIBC_TUNABLES", saved_->c_str(), 1);
        } else {
            unsetenv("GLIBC_TUNABLES");
        }
        unsetenv("MESHKEEP_CHILD_MARK");
    }

private:
    std::optional<std::string> saved_;
};

TEST_P(ChildEnvironment, IsOursWithTheMemorySettingAsked) {
    const EnvironmentCase& param = GetParam();
    if (param.ownTunables) {
        setenv("GLIBC_TUNABLES", param.ownTunables->c_str(), 1);
    } else {
        unsetenv("GLIBC_TUNABLES");
    }
    setenv("MESHKEEP_CHILD_MARK", "kept", 1);
    // `${GLIBC_TUNABLES-unset}` falls back when the variable does not exist, while an empty one
    // prints as empty; with `:-` the two would look alike.
    const platform::ChildOutcome outcome = platform::runChildProcess(
        "/bin/sh",
        {"-c", "printf '%s|%s|%s' \"${GLIBC_TUNABLES-unset}\" \"$MESHKEEP_CHILD_MARK\" \"$HOME\""},
        5s, 1000, 0, {}, -1, param.memory);
    ASSERT_EQ(outcome.ending, platform::ChildEnding::Exited) << outcome.problem;
    const char* home = std::getenv("HOME");
    // The mark and HOME show that the rest of the environment came along. A missing HOME prints as
    // nothing in the shell, hence the empty string here.
    EXPECT_EQ(outcome.output,
              param.childTunables + "|kept|" + std::string(home != nullptr ? home : ""));
    EXPECT_TRUE(noChildLeft());
}

// Settings in the variable are separated by colons, so the huge page setting is appended after one
// to a setting already there, and stands alone when the variable is absent or empty. A value the
// user chose for that same setting wins, even when it is 0.
INSTANTIATE_TEST_SUITE_P(
    Settings, ChildEnvironment,
    testing::Values(EnvironmentCase{"PlainWithoutTunables", std::nullopt,
                                    platform::ChildMemory::Plain, "unset"},
                    EnvironmentCase{"PlainKeepsTheUsersTunables", "glibc.malloc.check=0",
                                    platform::ChildMemory::Plain, "glibc.malloc.check=0"},
                    EnvironmentCase{"HugePagesWithoutTunables", std::nullopt,
                                    platform::ChildMemory::HugePages, "glibc.malloc.hugetlb=1"},
                    EnvironmentCase{"HugePagesAddedToTheUsersTunables", "glibc.malloc.check=0",
                                    platform::ChildMemory::HugePages,
                                    "glibc.malloc.check=0:glibc.malloc.hugetlb=1"},
                    EnvironmentCase{"HugePagesIntoEmptyTunables", "",
                                    platform::ChildMemory::HugePages, "glibc.malloc.hugetlb=1"},
                    EnvironmentCase{"TheUsersOwnHugePageChoiceStands", "glibc.malloc.hugetlb=0",
                                    platform::ChildMemory::HugePages, "glibc.malloc.hugetlb=0"}),
    testing_support::CaseName());

}  // namespace
