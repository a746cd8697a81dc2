#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "platform/ChildProcess.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using testing_support::noChildLeft;

struct ChildCase {
    std::string name;
    std::vector<std::string> arguments;
    std::chrono::milliseconds limit;
    size_t outputLimit;
    platform::ChildEnding ending;
    int exitCodeOrSignal;
    std::string output;
};

class ChildProcessRun : public testing::TestWithParam<ChildCase> {};

TEST_P(ChildProcessRun, EndsAsExpectedAndIsReaped) {
    const ChildCase& param = GetParam();
    const platform::ChildOutcome outcome =
        platform::runChildProcess("/bin/sh", param.arguments, param.limit, param.outputLimit);
    EXPECT_EQ(outcome.ending, param.ending) << outcome.problem;
    if (param.ending == platform::ChildEnding::Exited) {
        EXPECT_EQ(outcome.exitCode, param.exitCodeOrSignal);
    } else if (param.ending == platform::ChildEnding::Signalled) {
        EXPECT_EQ(outcome.signal, param.exitCodeOrSignal);
    }
    if (param.ending == platform::ChildEnding::OutputTooLarge) {
        EXPECT_LE(outcome.output.size(), param.outputLimit);
    } else {
        EXPECT_EQ(outcome.output, param.output);
    }
    EXPECT_TRUE(noChildLeft());
}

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
    EXPECT_EQ(outcome.ending, platform::ChildEnding::NotStarted);
    EXPECT_NE(outcome.problem.find("/nonexistent/meshkeep-loader"), std::string::npos);
    EXPECT_TRUE(noChildLeft());
}

TEST(ChildProcess, RefusingCheckEndsTheProgramAfterWhatItSaw) {
    std::size_t seen = 0;
    const platform::ChildOutcome outcome = platform::runChildProcess(
        "/bin/sh", {"-c", "yes"}, 30s, std::size_t(1) << 32, 0, [&seen](const std::string& output) {
            seen = output.size();
            return output.size() < 10;
        });
    EXPECT_EQ(outcome.ending, platform::ChildEnding::Refused);
    EXPECT_GE(seen, 10u);
    EXPECT_EQ(outcome.output.size(), seen);
    // One read's worth, not the whole output.
    EXPECT_LE(outcome.output.size(), std::size_t(4) << 20);
    EXPECT_TRUE(noChildLeft());
}

TEST(ChildProcess, AddressSpaceLimitHoldsInTheChild) {
    const platform::ChildOutcome limited = platform::runChildProcess(
        "/bin/sh", {"-c", "ulimit -v; ulimit -H -v"}, 5s, 1000, std::size_t(4) << 30);
    EXPECT_EQ(limited.ending, platform::ChildEnding::Exited) << limited.problem;
    EXPECT_EQ(limited.output, "4194304\n4194304\n");

    // Over the limit, an allocation fails inside the child.
    const platform::ChildOutcome starved = platform::runChildProcess(
        "/bin/sh", {"-c", "x=$(head -c 50000000 /dev/zero | tr '\\0' a); echo ${#x}"}, 30s, 1000,
        std::size_t(32) << 20);
    EXPECT_FALSE(starved.ending == platform::ChildEnding::Exited && starved.exitCode == 0 &&
                 starved.output == "50000000\n")
        << starved.output;
    EXPECT_TRUE(noChildLeft());
}

}  // namespace
