/*
 * Starts /bin/sh children through WatchedChild and drives them with an event loop built on poll(),
 * checking how each end is told. A test starts the child, hands its callbacks to watch or
 * awaitWork, which register descriptors and timers with the loop, and runUntil turns the loop
 * until a callback has left its result. Counts of zero watches and timers afterwards show that the
 * child gave up what it had registered, and the process checks show that it was reaped. The loop
 * is declared before the child in each test, so it still exists when the child's destructor needs
 * it.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "background/WatchedChild.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using platform::ChildEnding;
using platform::ChildOutcome;
using Clock = std::chrono::steady_clock;

// The event loop seam served by poll(), as a program without a toolkit would serve it.
class PollEventLoop final : public EventLoop {
public:
    void watch(int descriptor, ReadyHandler ready, void* data) override {
        watches_.push_back(Watch{descriptor, ready, data});
    }
    void unwatch(int descriptor) override {
        watches_.erase(std::remove_if(watches_.begin(), watches_.end(),
                                      [descriptor](const Watch& watch) {
                                          return watch.descriptor == descriptor;
                                      }),
                       watches_.end());
    }
    void callAfter(std::chrono::duration<double> delay, TimerHandler due, void* data) override {
        timers_.push_back(Timer{Clock::now() + std::chrono::duration_cast<Clock::duration>(delay),
                                due, data, nextTimer_++});
    }
    // A timer is known by handler and data together, so each timer set with that pair goes, while
    // others with the same handler stay.
    void cancel(TimerHandler due, void* data) override {
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                     [due, data](const Timer& timer) {
                                         return timer.due == due && timer.data == data;
                                     }),
                      timers_.end());
    }

    std::size_t watched() const { return watches_.size(); }
    std::size_t timers() const { return timers_.size(); }

    // Calls the handlers of ready descriptors and due timers until `done`, at most `limit`;
    // false when it is not done then.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        // One deadline holds for the whole call, not for each turn. done is asked before it, so a
        // condition that is already met returns true without a poll.
        const Clock::time_point deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() >= deadline) {
                return false;
            }
            turn(deadline);
        }
        return true;
    }

private:
    struct Watch {
        int descriptor;
        ReadyHandler ready;
        void* data;
    };
    struct Timer {
        Clock::time_point at;
        TimerHandler due;
        void* data;
        unsigned long id;
    };

    // One round: wait, then ready descriptors, then due timers. Since the timers are looked at
    // last, one that a descriptor handler has just cancelled does not fire.
    void turn(Clock::time_point deadline) {
        Clock::time_point wake = deadline;
        for (const Timer& timer : timers_) {
            wake = std::min(wake, timer.at);
        }
        std::vector<pollfd> polled;
        for (const Watch& watch : watches_) {
            polled.push_back(pollfd{watch.descriptor, POLLIN, 0});
        }
        // Rounded up: with 0.4 ms left, rounding down would give a wait of 0 and the loop would
        // spin until the timer is due.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
        // A timer already past gives a negative wait, which poll takes as waiting without end; the
        // floor of 0 makes it return at once instead.
        poll(polled.data(), polled.size(), static_cast<int>(std::max<long>(0, wait.count())));
        // Handlers may add and remove watches, so the round goes over a copy, whose indexes match
        // those of polled.
        const std::vector<Watch> watched = watches_;
        for (std::size_t i = 0; i < polled.size(); ++i) {
            // A handler may have unwatched another descriptor since the poll.
            const Watch& watch = watched[i];
            const bool stillWatched =
                std::any_of(watches_.begin(), watches_.end(), [&watch](const Watch& w) {
                    return w.descriptor == watch.descriptor && w.ready == watch.ready &&
                           w.data == watch.data;
                });
            // Any event counts, not only POLLIN: poll reports a closed pipe as POLLHUP without
            // being asked, and the handler has to learn of it.
            if (polled[i].revents != 0 && stillWatched) {
                watch.ready(watch.descriptor, watch.data);
            }
        }
        // Ids are gathered before any call, as a handler may change timers_ while the round goes
        // on. A timer set by a handler in this round waits for the next.
        std::vector<unsigned long> due;
        for (const Timer& timer : timers_) {
            if (timer.at <= Clock::now()) {
                due.push_back(timer.id);
            }
        }
        for (const unsigned long id : due) {
            const auto timer = std::find_if(timers_.begin(), timers_.end(),
                                            [id](const Timer& t) { return t.id == id; });
            // Not found means that a timer called earlier in this round has cancelled it.
            if (timer != timers_.end()) {
                // Copied and erased before the call: a timer fires once, and its handler may set
                // the same one again or change the vector.
                const Timer called = *timer;
                timers_.erase(timer);
                called.due(called.data);
            }
        }
    }

    std::vector<Watch> watches_;
    std::vector<Timer> timers_;
    unsigned long nextTimer_ = 0;
};

struct Shell {
    std::string script;
    std::size_t addressSpaceLimit = std::size_t(256) << 20;
    platform::ChildInput input = platform::ChildInput::Empty;
};

void startShell(WatchedChild& child, const Shell& shell) {
    // ASSERT_TRUE returns from this helper only; the calling test goes on after a failed start.
    std::string problem;
    ASSERT_TRUE(child.start("/bin/sh", {"-c", shell.script}, shell.addressSpaceLimit, problem, -1,
                            platform::ChildMemory::Plain, shell.input))
        << problem;
}

// The process with the number the shell printed first is gone, reaped, not a zombie.
bool processGone(const std::string& output) {
    const int pid = std::stoi(output);
    // Signal 0 sends nothing and only asks whether the process exists; a zombie still does, so
    // ESRCH also proves that it was reaped. The number must be positive because kill does not take
    // 0 or less as a single process.
    return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH;
}

OutputReading readingWithin(std::chrono::milliseconds timeLimit) {
    OutputReading reading;
    reading.timeLimit = timeLimit;
    return reading;
}

TEST(WatchedChild, OutputArrivesInPiecesAndEachPieceOfWorkHasTheTimeLimit) {
    const std::string script = "for i in 1 2 3 4; do echo piece $i; sleep 0.4; done";
    const std::string whole = "piece 1\npiece 2\npiece 3\npiece 4\n";
    OutputReading reading = readingWithin(1000ms);
    // Smaller than a line: one line comes in two reads or more.
    reading.readBytes = 5;
    for (const bool advancing : {true, false}) {
        SCOPED_TRACE(advancing ? "each line advances the work" : "no line advances it");
        PollEventLoop loop;
        WatchedChild child(loop);
        startShell(child, {script});
        std::vector<std::string> seen;
        std::optional<ChildOutcome> outcome;
        child.watch(
            reading,
            [&seen, advancing](const std::string& soFar) {
                seen.push_back(soFar);
                // The first read of a line, such as "piece", has no newline and renews nothing;
                // the read that completes the line does.
                return advancing && soFar.back() == '\n' ? OutputProgress::Advanced
                                                         : OutputProgress::Unchanged;
            },
            [&outcome](ChildOutcome ended) { outcome = std::move(ended); });
        ASSERT_TRUE(loop.runUntil([&outcome] { return outcome.has_value(); }));
        ASSERT_FALSE(seen.empty());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // Each call gets all the output so far, at most 5 bytes more than the last, so the
            // third holds no more than 15.
            EXPECT_LE(seen[i].size(), (i + 1) * reading.readBytes);
            EXPECT_EQ(seen[i], whole.substr(0, seen[i].size()));
        }
        if (advancing) {
            EXPECT_EQ(outcome->ending, ChildEnding::Exited);
            EXPECT_EQ(outcome->exitCode, 0);
            EXPECT_EQ(outcome->output, whole);
            // Each line has 8 bytes and comes alone, 0.4 s after the one before, so it needs two
            // reads at least: eight for four lines.
            EXPECT_GE(seen.size(), 8u);
        } else {
            // 1.6 s of work against the 1 s its first piece was given.
            EXPECT_EQ(outcome->ending, ChildEnding::TimedOut);
            EXPECT_LT(outcome->output.size(), whole.size());
        }
        EXPECT_EQ(loop.watched(), 0u);
        EXPECT_EQ(loop.timers(), 0u);
        EXPECT_TRUE(testing_support::noChildLeft());
    }
}

TEST(WatchedChild, AHungChildIsKilledAtItsTimeLimitAndReapedBeforeItIsTold) {
    PollEventLoop loop;
    WatchedChild child(loop);
    // exec puts sleep in the shell's place under the same process id, so the number printed is
    // that of the process to be killed and no second process is left behind.
    startShell(child, {"echo $$; exec sleep 30"});
    std::optional<ChildOutcome> outcome;
    bool goneWhenTold = false;
    const Clock::time_point started = Clock::now();
    child.watch(readingWithin(300ms), {}, [&](ChildOutcome ended) {
        // Read before ended is moved away, and inside the callback, so the process must be gone by
        // the time the end is told.
        goneWhenTold = processGone(ended.output);
        outcome = std::move(ended);
    });
    ASSERT_TRUE(loop.runUntil([&outcome] { return outcome.has_value(); }));
    const auto took = Clock::now() - started;
    EXPECT_EQ(outcome->ending, ChildEnding::TimedOut);
    EXPECT_TRUE(goneWhenTold);
    EXPECT_GE(took, 300ms);
    // Catches only a hang: the program sleeps for 30 s.
    EXPECT_LT(took, 10s);
    EXPECT_FALSE(child.running());
    EXPECT_EQ(loop.watched(), 0u);
    EXPECT_EQ(loop.timers(), 0u);
    EXPECT_TRUE(testing_support::noChildLeft());
}

// One way for a program to end. exitCode is 0 unless the program exited with another status, and
// signal is 0 unless the program brought the signal on itself, even where it was killed for its
// output.
struct EndingCase {
    const char* name;
    std::string script;
    std::size_t outputLimit;
    // The output that is refused, or empty.
    std::string refused;
    ChildEnding ending;
    int exitCode;
    int signal;
};

class WatchedChildEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(WatchedChildEnding, IsToldWithItsCauseAndLeavesNothingRunning) {
    const EndingCase& param = GetParam();
    PollEventLoop loop;
    WatchedChild child(loop);
    startShell(child, {param.script});
    OutputReading reading = readingWithin(20s);
    reading.outputLimit = param.outputLimit;
    std::optional<ChildOutcome> outcome;
    child.watch(
        reading,
        [&param](const std::string& soFar) {
            // The empty check comes first: find succeeds on an empty text, and all output would be
            // refused.
            return !param.refused.empty() && soFar.find(param.refused) != std::string::npos
                       ? OutputProgress::Refused
                       : OutputProgress::Unchanged;
        },
        [&outcome](ChildOutcome ended) { outcome = std::move(ended); });
    ASSERT_TRUE(loop.runUntil([&outcome] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->ending, param.ending);
    EXPECT_EQ(outcome->exitCode, param.exitCode);
    EXPECT_EQ(outcome->signal, param.signal);
    EXPECT_FALSE(child.running());
    EXPECT_EQ(loop.watched(), 0u);
    EXPECT_EQ(loop.timers(), 0u);
    EXPECT_TRUE(testing_support::noChildLeft());
}

INSTANTIATE_TEST_SUITE_P(
    , WatchedChildEnding,
    testing::Values(EndingCase{"ExitStatus", "echo out; exit 3", 1 << 20, "", ChildEnding::Exited,
                               3, 0},
                    EndingCase{"Crash", "echo out; kill -SEGV $$", 1 << 20, "",
                               ChildEnding::Signalled, 0, SIGSEGV},
                    EndingCase{"OutputPastItsLimit", "while :; do echo more; done", 4096, "",
                               ChildEnding::OutputTooLarge, 0, 0},
                    EndingCase{"RefusedOutput", "echo damaged; exec sleep 30", 1 << 20, "damaged",
                               ChildEnding::Refused, 0, 0}),
    [](const testing::TestParamInfo<EndingCase>& endingCase) {
        return std::string(endingCase.param.name);
    });

TEST(WatchedChild, DestroyedWhileItsProgramRunsItEndsAndReapsItUntold) {
    PollEventLoop loop;
    // Both outlive the child, so anything its destructor might still tell would be seen.
    std::string output;
    bool told = false;
    {
        WatchedChild child(loop);
        startShell(child, {"echo $$; exec sleep 30"});
        child.watch(
            readingWithin(20s),
            [&output](const std::string& soFar) {
                output = soFar;
                return OutputProgress::Unchanged;
            },
            [&told](ChildOutcome) { told = true; });
        ASSERT_TRUE(loop.runUntil([&output] { return output.find('\n') != std::string::npos; }));
        EXPECT_FALSE(processGone(output));
    }
    EXPECT_TRUE(processGone(output));
    EXPECT_FALSE(told);
    EXPECT_EQ(loop.watched(), 0u);
    EXPECT_EQ(loop.timers(), 0u);
    EXPECT_TRUE(testing_support::noChildLeft());
}

TEST(WatchedChild, TheProgramRunsWithinItsAddressSpaceLimit) {
    // ulimit -v prints KiB: 300 MiB are 300 * 1024 = 307200. Two limits show that the value given
    // is the one applied.
    for (const auto& [limit, shown] :
         {std::pair<std::size_t, std::string>{std::size_t(300) << 20, "307200\n"},
          std::pair<std::size_t, std::string>{std::size_t(200) << 20, "204800\n"}}) {
        PollEventLoop loop;
        WatchedChild child(loop);
        Shell shell{"ulimit -v"};
        shell.addressSpaceLimit = limit;
        startShell(child, shell);
        std::optional<ChildOutcome> outcome;
        child.watch(readingWithin(20s), {},
                    [&outcome](ChildOutcome ended) { outcome = std::move(ended); });
        ASSERT_TRUE(loop.runUntil([&outcome] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->ending, ChildEnding::Exited);
        EXPECT_EQ(outcome->output, shown);
    }
}

TEST(WatchedChild, AProgramDoneWithAJobRunsOnForTheNextAndWaitsUndisturbedUnlessItTalksOrEnds) {
    PollEventLoop loop;
    WatchedChild child(loop);
    Shell shell{"while read line; do [ \"$line\" = quit ] && exit 0; echo \"did $line\"; done"};
    shell.input = platform::ChildInput::Pipe;
    startShell(child, shell);
    // Runs one job on the program already started: the ending told is Exited with 0 although the
    // process lives on, as the checks of running and watching show.
    const auto doJob = [&](const std::string& job) {
        ASSERT_TRUE(child.writeInput(job + "\n"));
        std::optional<ChildOutcome> outcome;
        child.watch(
            readingWithin(20s),
            [](const std::string& soFar) {
                return soFar.back() == '\n' ? OutputProgress::Done : OutputProgress::Unchanged;
            },
            [&outcome](ChildOutcome ended) { outcome = std::move(ended); });
        ASSERT_TRUE(loop.runUntil([&outcome] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->ending, ChildEnding::Exited);
        EXPECT_EQ(outcome->exitCode, 0);
        EXPECT_EQ(outcome->output, "did " + job + "\n");
        EXPECT_TRUE(child.running());
        EXPECT_FALSE(child.watching());
        EXPECT_EQ(loop.watched(), 0u);
        EXPECT_EQ(loop.timers(), 0u);
    };
    doJob("first");

    // Waiting quietly, it is left alone; given another job, it does it.
    bool disturbed = false;
    child.awaitWork(20s, [&disturbed] { disturbed = true; });
    EXPECT_FALSE(loop.runUntil([&disturbed] { return disturbed; }, 300ms));
    // Takes back the watch and the idle timer that awaitWork set, so that the next job's watch
    // starts with neither in place.
    child.stopWatching();
    EXPECT_EQ(loop.watched(), 0u);
    EXPECT_EQ(loop.timers(), 0u);
    doJob("second");

    // Waiting past its idle limit, talking out of turn or ending disturbs it; it is not ended.
    for (const std::string& input :
         {std::string(), std::string("unasked\n"), std::string("quit\n")}) {
        SCOPED_TRACE(input.empty() ? "idle limit" : input);
        disturbed = false;
        // The three reasons to be disturbed use the same program, so the idle limit and the
        // unasked answer must leave it running, and quit has to come last because it ends it.
        child.awaitWork(input.empty() ? 200ms : 20s, [&disturbed] { disturbed = true; });
        if (!input.empty()) {
            ASSERT_TRUE(child.writeInput(input));
        }
        EXPECT_TRUE(loop.runUntil([&disturbed] { return disturbed; }));
        EXPECT_EQ(loop.watched(), 0u);
        EXPECT_EQ(loop.timers(), 0u);
    }
    child.end();
    EXPECT_FALSE(child.running());
    EXPECT_TRUE(testing_support::noChildLeft());
}

}  // namespace
