/*
 * Runs real /bin/sh children through a BackgroundPool and checks how many run at once, in what
 * order they go and how each end is told. Small builders make a BackgroundJob whose finished
 * callback appends to vectors owned by the test; pool.add starts or queues it, and runEventsUntil
 * turns the event loop until enough outcomes have come. Counts read right after add hold because
 * no end has been taken in before the loop turns. In tests that use shellJob alone, order[i] names
 * outcomes[i]. The vectors have no lock and rely on callbacks coming while the loop turns.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "background/BackgroundPool.h"
#include "loader/LoaderLimits.h"
#include "platform/Platform.h"
#include "support/GuiSupport.h"
#include "support/TemporaryFolder.h"
#include "support/TestSupport.h"

namespace {

using testing_support::runEventsUntil;

using platform::ChildEnding;
using platform::ChildOutcome;

constexpr std::size_t kMiB = std::size_t(1) << 20;
constexpr std::size_t kGiB = std::size_t(1) << 30;
// Ample for a shell, and small enough that several fit in any machine's share.
constexpr std::size_t kShellAddressSpace = 256 * kMiB;

// A shell job that writes `text`; its outcome lands in `outcomes` in the order they end.
BackgroundJob shellJob(const std::string& script, std::vector<std::string>& finishedOrder,
                       std::vector<ChildOutcome>& outcomes, const std::string& name,
                       BackgroundPool& pool, std::size_t& mostRunning) {
    BackgroundJob job;
    job.program = "/bin/sh";
    job.arguments = {"-c", script};
    job.addressSpaceLimit = kShellAddressSpace;
    job.timeLimit = std::chrono::milliseconds(20000);
    // Everything but the name is held by reference, so the vectors, the counter and the pool must
    // still exist whenever the job may be told.
    job.finished = [&, name](ChildOutcome outcome) {
        finishedOrder.push_back(name);
        outcomes.push_back(std::move(outcome));
        // The ended job has already left the count and its successor has not started, so one is
        // added for it: with three at work, running() gives 2 here and the sample is 3.
        mostRunning = std::max(mostRunning, pool.running() + 1);
    };
    return job;
}

TEST(BackgroundPool, RunsEveryJobWithAtMostItsSizeAtOnceAndGivesEachItsOutput) {
    BackgroundPool pool(3);
    std::vector<std::string> order;
    std::vector<ChildOutcome> outcomes;
    std::size_t mostRunning = 0;
    bool idle = false;
    pool.idle = [&idle] { idle = true; };
    for (int i = 0; i < 10; ++i) {
        pool.add(shellJob("sleep 0.05; echo job " + std::to_string(i), order, outcomes,
                          std::to_string(i), pool, mostRunning));
    }
    // Ten jobs on three workers: add starts the first three itself and leaves seven waiting,
    // without a turn of the event loop.
    EXPECT_EQ(pool.running(), 3u);
    EXPECT_EQ(pool.queued(), 7u);
    // The idle callback is the only signal waited for, so the count of ten that follows also shows
    // that it came after the last outcome, not between two jobs.
    ASSERT_TRUE(runEventsUntil([&] { return idle; }));
    ASSERT_EQ(outcomes.size(), 10u);
    EXPECT_LE(mostRunning, 3u);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i].ending, ChildEnding::Exited);
        EXPECT_EQ(outcomes[i].exitCode, 0);
        // Jobs that run together may end in any order, so the expected number comes from the name
        // told with the outcome, not from i.
        EXPECT_EQ(outcomes[i].output, "job " + order[i] + "\n");
    }
    EXPECT_TRUE(testing_support::noChildLeft());
}

TEST(BackgroundPool, JobsPutFirstRunBeforeThoseQueued) {
    BackgroundPool pool(1);
    std::vector<std::string> order;
    std::vector<ChildOutcome> outcomes;
    std::size_t mostRunning = 0;
    // With one worker this job starts at once and leaves the queue, so addFirst puts its job ahead
    // of the one named queued but not ahead of this one.
    pool.add(shellJob("sleep 0.1", order, outcomes, "running", pool, mostRunning));
    pool.add(shellJob("true", order, outcomes, "queued", pool, mostRunning));
    pool.addFirst(shellJob("true", order, outcomes, "first", pool, mostRunning));
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"running", "first", "queued"}));
}

TEST(BackgroundPool, PausedStartsNothingUntilResumed) {
    BackgroundPool pool(2);
    std::vector<std::string> order;
    std::vector<ChildOutcome> outcomes;
    std::size_t mostRunning = 0;
    pool.pause();
    for (int i = 0; i < 3; ++i) {
        pool.add(shellJob("true", order, outcomes, std::to_string(i), pool, mostRunning));
    }
    // That nothing starts has no event to wait for, so the loop is turned for a fixed 300 ms, far
    // longer than the command true needs. Each Fl::wait returns after about 10 ms at most, so the
    // end is checked often.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
        Fl::wait(0.01);
    }
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(pool.running(), 0u);
    EXPECT_EQ(pool.queued(), 3u);
    pool.resume();
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 3; }));
}

TEST(BackgroundPool, AJobPastItsTimeOrItsOutputLimitOrUnableToStartIsEndedAndTold) {
    BackgroundPool pool(3);
    std::vector<std::string> order;
    std::vector<ChildOutcome> outcomes;
    std::size_t mostRunning = 0;
    BackgroundJob slow = shellJob("sleep 30", order, outcomes, "slow", pool, mostRunning);
    slow.timeLimit = std::chrono::milliseconds(200);
    pool.add(std::move(slow));
    BackgroundJob talkative =
        shellJob("yes | head -c 100000", order, outcomes, "talkative", pool, mostRunning);
    talkative.outputLimit = 1000;
    pool.add(std::move(talkative));
    // Even a job whose program cannot be started must be told through finished; the wait for three
    // outcomes would fail otherwise.
    BackgroundJob missing = shellJob("", order, outcomes, "missing", pool, mostRunning);
    missing.program = "/nonexistent/program";
    pool.add(std::move(missing));
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 3; }));
    for (std::size_t i = 0; i < order.size(); ++i) {
        const ChildEnding expected = order[i] == "slow"        ? ChildEnding::TimedOut
                                     : order[i] == "talkative" ? ChildEnding::OutputTooLarge
                                                               : ChildEnding::NotStarted;
        EXPECT_EQ(outcomes[i].ending, expected) << order[i];
    }
    EXPECT_TRUE(testing_support::noChildLeft());
}

TEST(BackgroundPool, StoppedForgetsItsQueueAndEndsWhatRunsUntold) {
    // Declared outside the block so that they outlive the pool: a callback made by its destructor
    // would still land here and fail the check that nothing was told.
    std::vector<std::string> order;
    std::vector<ChildOutcome> outcomes;
    std::size_t mostRunning = 0;
    {
        BackgroundPool pool(2);
        for (int i = 0; i < 5; ++i) {
            pool.add(shellJob("sleep 30", order, outcomes, std::to_string(i), pool, mostRunning));
        }
        pool.stop();
        EXPECT_EQ(pool.running(), 0u);
        EXPECT_EQ(pool.queued(), 0u);
        // A stopped pool still takes work: this job starts, which gives the destructor something
        // to end.
        pool.add(shellJob("sleep 30", order, outcomes, "after", pool, mostRunning));
        // Destroyed with a job running: it is ended too.
    }
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(testing_support::noChildLeft());
}

TEST(BackgroundPool, DefaultSizeLeavesOneCoreToTheWindowAndHalfTheMemory) {
    const unsigned cores = std::thread::hardware_concurrency();
    const std::size_t physical = platform::physicalMemoryBytes();
    ASSERT_GT(physical, 0u);
    // hardware_concurrency may return 0 when it cannot tell, so both 0 and 1 expect one helper,
    // without the unsigned subtraction wrapping round; 8 cores expect 7.
    EXPECT_EQ(defaultPoolSize(), std::max<std::size_t>(1, cores > 1 ? cores - 1 : 1));
    EXPECT_EQ(defaultPoolMemoryShare(), physical / 2);
    const BackgroundPool pool;
    EXPECT_EQ(pool.size(), defaultPoolSize());
    EXPECT_EQ(pool.memoryShare(), physical / 2);
    EXPECT_EQ(BackgroundPool(0).size(), 1u);
}

// Jobs of a shell that sleeps, each limited to `addressSpace`, added to `pool`.
void addSleepers(BackgroundPool& pool, int count, std::size_t addressSpace,
                 std::vector<std::string>& order, std::vector<ChildOutcome>& outcomes,
                 std::size_t& mostRunning, const std::string& namePrefix = "",
                 const std::string& seconds = "0.2") {
    for (int i = 0; i < count; ++i) {
        BackgroundJob job = shellJob("sleep " + seconds, order, outcomes,
                                     namePrefix + std::to_string(i), pool, mostRunning);
        // Takes the place of shellJob's 256 MiB and must be set before add, which counts the job
        // at its limit when deciding whether it may start.
        job.addressSpaceLimit = addressSpace;
        pool.add(std::move(job));
    }
}

// One machine and what the pool must make of it. The two counts follow from the smaller of helpers
// and half the memory divided by the job's limit, and are never below one: with 24 GiB and 15
// helpers, 12 GiB hold three jobs of 4 GiB or twelve of 1 GiB.
struct MachineCase {
    std::string name;
    unsigned cores;
    // Zero means not known: the share is then zero too, and jobs run one at a time.
    std::size_t memory;
    std::size_t helpers;
    // Run at once of many jobs of the loader's full limit and of the small one.
    std::size_t fullAtOnce;
    std::size_t smallAtOnce;
};

class PoolOnAMachine : public testing::TestWithParam<MachineCase> {};

TEST_P(PoolOnAMachine, RunsOneFewerHelperThanTheCoresAsManyAtTheirLimitsAsHalfTheMemoryHolds) {
    const MachineCase& machine = GetParam();
    EXPECT_EQ(poolSizeFor(machine.cores), machine.helpers);
    EXPECT_EQ(poolMemoryShareFor(machine.memory), machine.memory / 2);
    std::vector<std::string> order;
    std::vector<ChildOutcome> outcomes;
    std::size_t mostRunning = 0;
    for (const auto& [limit, atOnce] :
         {std::pair{kLoaderAddressSpaceLimit, machine.fullAtOnce},
          std::pair{kSmallModelAddressSpaceLimit, machine.smallAtOnce}}) {
        // A new pool for each limit: the old one's destructor ends its sleepers at the close of
        // the round, so the second limit starts with all workers and memory free.
        BackgroundPool pool(poolSizeFor(machine.cores), poolMemoryShareFor(machine.memory));
        // Twenty jobs are more than the largest number of helpers, 15, so the number at once is
        // set by workers or memory and not by a lack of jobs.
        addSleepers(pool, 20, limit, order, outcomes, mostRunning);
        EXPECT_EQ(pool.running(), atOnce) << limit;
        // A single job may be larger than the whole share, as with 2 GiB of memory, where a job of
        // 4 GiB runs against a share of 1 GiB; the bound holds only once jobs run together.
        if (atOnce > 1) {
            EXPECT_LE(pool.memoryInUse(), machine.memory / 2);
        }
    }
    EXPECT_TRUE(testing_support::noChildLeft());
}

// With 16 GiB less one byte, half is one byte short of 8 GiB, so the second job of 4 GiB and the
// eighth of 1 GiB no longer fit. With 4 cores and 256 GiB the three helpers are the limit, not the
// 128 GiB share.
INSTANTIATE_TEST_SUITE_P(
    Machines, PoolOnAMachine,
    testing::Values(MachineCase{"ManyCoresLittleMemory", 16, 8 * kGiB, 15, 1, 4},
                    MachineCase{"ManyCoresSomeMemory", 16, 24 * kGiB, 15, 3, 12},
                    MachineCase{"JustUnderTwoFullHelpers", 16, 16 * kGiB - 1, 15, 1, 7},
                    MachineCase{"FewCoresMuchMemory", 4, 256 * kGiB, 3, 3, 3},
                    MachineCase{"OneCore", 1, 64 * kGiB, 1, 1, 1},
                    MachineCase{"LessMemoryThanOneHelper", 8, 2 * kGiB, 7, 1, 1},
                    MachineCase{"MemoryUnknown", 16, 0, 15, 1, 1},
                    MachineCase{"CoresUnknown", 0, 64 * kGiB, 1, 1, 1}),
    testing_support::CaseName());

TEST(BackgroundPool, OnASmallMemoryMachineRunsOneThumbnailerAtATime) {
    // Eight cores and 8 GiB: the cores would allow seven thumbnailers of 4 GiB each.
    BackgroundPool pool(poolSizeFor(8), poolMemoryShareFor(8 * kGiB));
    std::vector<std::string> order;
    std::vector<ChildOutcome> outcomes;
    std::size_t mostRunning = 0;
    for (int i = 0; i < 4; ++i) {
        BackgroundJob job =
            shellJob("sleep 0.05", order, outcomes, std::to_string(i), pool, mostRunning);
        job.work = BackgroundWork::Thumbnails;
        job.addressSpaceLimit = kLoaderAddressSpaceLimit;
        pool.add(std::move(job));
        EXPECT_EQ(pool.running(BackgroundWork::Thumbnails), 1u);
    }
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 4; }));
    // The sample is taken as each job ends, so this also covers the jobs started later from the
    // queue.
    EXPECT_EQ(mostRunning, 1u);
}

TEST(BackgroundPool, SmallJobsRunTogetherAndALargeOneWaitsForRoomBeforeAnyAfterIt) {
    BackgroundPool pool(8, 4 * kGiB);
    std::vector<std::string> order;
    std::vector<ChildOutcome> outcomes;
    std::size_t mostRunning = 0;
    addSleepers(pool, 3, kGiB, order, outcomes, mostRunning, "small ");
    EXPECT_EQ(pool.running(), 3u);
    EXPECT_EQ(pool.memoryInUse(), 3 * kGiB);
    // Longer than the first ones, so that they surely end before it and the one after it.
    addSleepers(pool, 1, 2 * kGiB, order, outcomes, mostRunning, "large ", "0.6");
    // One more small one would fit beside the three, but it comes after the large one.
    addSleepers(pool, 1, kGiB, order, outcomes, mostRunning, "after ", "0.6");
    // 3 GiB and 2 more would make 5, past the share of 4, so the large job waits. If the small one
    // behind it could pass, a steady flow of small jobs could keep the large one waiting without
    // end.
    EXPECT_EQ(pool.running(), 3u);
    EXPECT_EQ(pool.queued(), 2u);
    std::size_t mostInUse = 0;
    ASSERT_TRUE(runEventsUntil([&] {
        // Sampled each time the wait condition is checked, so the peak covers the moments when
        // waiting jobs take over freed memory: after one small job ends, 2 + 2 GiB fill the share
        // exactly.
        mostInUse = std::max(mostInUse, pool.memoryInUse());
        return outcomes.size() == 5;
    }));
    EXPECT_LE(mostInUse, 4 * kGiB);
    // The large one and the one after it started only as the first ones ended.
    ASSERT_EQ(order.size(), 5u);
    // The three small jobs sleep equally long and may end in any order, so only their part of the
    // list is sorted; the last two are left as they ended.
    std::sort(order.begin(), order.begin() + 3);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              (std::vector<std::string>{"small 0", "small 1", "small 2"}));
    for (const ChildOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.ending, ChildEnding::Exited);
        EXPECT_EQ(outcome.exitCode, 0);
    }
}

TEST(BackgroundPool, AJobLargerThanTheShareOrWithoutALimitRunsAlone) {
    BackgroundPool pool(4, 2 * kGiB);
    std::vector<std::string> order;
    std::vector<ChildOutcome> outcomes;
    std::size_t mostRunning = 0;
    // Past the share: it starts, as nothing runs, and the small job waits for its end.
    addSleepers(pool, 1, kLoaderAddressSpaceLimit, order, outcomes, mostRunning, "huge ");
    addSleepers(pool, 1, kGiB / 4, order, outcomes, mostRunning, "small ");
    EXPECT_EQ(pool.running(), 1u);
    // No limit counts as the whole share: it waits for the small one to end.
    addSleepers(pool, 1, 0, order, outcomes, mostRunning, "unlimited ");
    // This one would fit beside the first small job, but it stands behind the unlimited one and
    // may not pass it.
    addSleepers(pool, 1, kGiB / 4, order, outcomes, mostRunning, "last ");
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"huge 0", "small 0", "unlimited 0", "last 0"}));
    EXPECT_EQ(mostRunning, 1u);
}

// Takes the job by value and hands it back with its kind set, so that the call can be nested
// between shellJob and add.
BackgroundJob jobOf(BackgroundWork work, BackgroundJob job) {
    job.work = work;
    return job;
}

TEST(BackgroundPool, KindsOfWorkTakeTurnsAndEachIsToldWhenItsOwnJobsAreDone) {
    BackgroundPool pool(1);
    std::vector<std::string> order;
    std::vector<ChildOutcome> outcomes;
    std::size_t mostRunning = 0;
    // Counted rather than flagged, so that a second call for the same idle spell would show.
    int measuringIdle = 0;
    int thumbnailsIdle = 0;
    pool.whenIdle(BackgroundWork::Measuring, [&] { ++measuringIdle; });
    pool.whenIdle(BackgroundWork::Thumbnails, [&] { ++thumbnailsIdle; });
    // Paused while the queues fill, so that the turns are decided with all five jobs present and
    // the queue counts below are exact.
    pool.pause();
    for (const char* name : {"m1", "m2", "m3"}) {
        pool.add(jobOf(BackgroundWork::Measuring,
                       shellJob("true", order, outcomes, name, pool, mostRunning)));
    }
    pool.add(jobOf(BackgroundWork::Thumbnails,
                   shellJob("true", order, outcomes, "t1", pool, mostRunning)));
    pool.add(jobOf(BackgroundWork::Thumbnails,
                   shellJob("true", order, outcomes, "t2", pool, mostRunning)));
    EXPECT_EQ(pool.queued(BackgroundWork::Measuring), 3u);
    EXPECT_EQ(pool.queued(BackgroundWork::Thumbnails), 2u);
    pool.resume();
    // The last outcome and the idle call may come apart, so the wait asks for both; thumbnailsIdle
    // needs no part in it, as t2 ends before m3.
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 5 && measuringIdle > 0; }));
    // Neither kind waits for all of the other's queue.
    EXPECT_EQ(order, (std::vector<std::string>{"m1", "t1", "m2", "t2", "m3"}));
    Fl::wait(0.05);
    EXPECT_EQ(measuringIdle, 1);
    EXPECT_EQ(thumbnailsIdle, 1);
}

TEST(BackgroundPool, PausingOrStoppingOneKindLeavesTheOtherRunning) {
    BackgroundPool pool(2);
    std::vector<std::string> order;
    std::vector<ChildOutcome> outcomes;
    std::size_t mostRunning = 0;
    // With this kind paused, both workers are open to the thumbnails, although a measuring job is
    // added before each of them.
    pool.pause(BackgroundWork::Measuring);
    for (int i = 0; i < 3; ++i) {
        pool.add(
            jobOf(BackgroundWork::Measuring,
                  shellJob("true", order, outcomes, "m" + std::to_string(i), pool, mostRunning)));
        pool.add(
            jobOf(BackgroundWork::Thumbnails,
                  shellJob("true", order, outcomes, "t" + std::to_string(i), pool, mostRunning)));
    }
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 3; }));
    Fl::wait(0.2);
    // Two run at once, so their ends may come in either order.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::string>{"t0", "t1", "t2"}));
    EXPECT_TRUE(pool.paused(BackgroundWork::Measuring));
    EXPECT_FALSE(pool.paused(BackgroundWork::Thumbnails));
    EXPECT_FALSE(pool.paused());
    EXPECT_EQ(pool.queued(BackgroundWork::Measuring), 3u);

    // Stopping the thumbnails ends their running job untold and keeps the measuring queue.
    pool.add(jobOf(BackgroundWork::Thumbnails,
                   shellJob("sleep 30", order, outcomes, "long", pool, mostRunning)));
    EXPECT_EQ(pool.running(BackgroundWork::Thumbnails), 1u);
    pool.stop(BackgroundWork::Thumbnails);
    EXPECT_EQ(pool.running(), 0u);
    EXPECT_EQ(pool.queued(BackgroundWork::Measuring), 3u);
    pool.resume(BackgroundWork::Measuring);
    // Six are the three thumbnails from before and the three measuring jobs just resumed; the job
    // named long adds none.
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 6; }));
    EXPECT_EQ(std::count(order.begin(), order.end(), "long"), 0);
    EXPECT_TRUE(testing_support::noChildLeft());
}

// Each finished line of the output is a piece of work done; a line "bad" is damage.
OutputProgress linesDone(const std::string& output, std::size_t& linesSeen) {
    if (output.find("bad\n") != std::string::npos) {
        return OutputProgress::Refused;
    }
    // The caller gives the whole output so far, not the new part, so the count is a total. An
    // unfinished line does not count: with one line seen, "1\n2" is Unchanged and "1\n2\n" is
    // Advanced.
    const auto lines = static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
    const bool advanced = lines > linesSeen;
    linesSeen = lines;
    return advanced ? OutputProgress::Advanced : OutputProgress::Unchanged;
}

TEST(BackgroundPool, EachPieceOfWorkHasTheTimeLimitAndDamagedOutputEndsTheJob) {
    BackgroundPool pool(3);
    std::vector<std::string> order;
    std::vector<ChildOutcome> outcomes;
    std::size_t mostRunning = 0;
    // Four lines 0.4 s apart: 1.6 s in all, past the 1 s limit, each line well within it.
    const std::string slowLines = "for i in 1 2 3 4; do sleep 0.4; echo $i; done";
    // Each followed job has a counter of its own, since linesDone compares with what the same job
    // had written before; the callback holds it by reference, so it has to outlive the job.
    std::size_t followedLines = 0;
    BackgroundJob followed = shellJob(slowLines, order, outcomes, "followed", pool, mostRunning);
    followed.timeLimit = std::chrono::milliseconds(1000);
    followed.progress = [&followedLines](const std::string& output) {
        return linesDone(output, followedLines);
    };
    // Same script and same limit, but no progress callback: nothing renews the time, so the whole
    // 1.6 s count against 1 s.
    BackgroundJob unfollowed =
        shellJob(slowLines, order, outcomes, "unfollowed", pool, mostRunning);
    unfollowed.timeLimit = std::chrono::milliseconds(1000);
    std::size_t damagedLines = 0;
    // The time limit stays at shellJob's 20 s and the sleep lasts 30 s, so an end that comes
    // before all others can only be due to the refusal.
    BackgroundJob damaged =
        shellJob("echo 1; echo bad; sleep 30", order, outcomes, "damaged", pool, mostRunning);
    damaged.progress = [&damagedLines](const std::string& output) {
        return linesDone(output, damagedLines);
    };
    pool.add(std::move(followed));
    pool.add(std::move(unfollowed));
    pool.add(std::move(damaged));
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 3; }));
    const auto outcomeOf = [&](const std::string& name) {
        // order and outcomes share their indexes. For a name that never ended, find gives the end,
        // the index equals the size and at throws, rather than reading past the vector.
        return outcomes.at(
            static_cast<std::size_t>(std::find(order.begin(), order.end(), name) - order.begin()));
    };
    EXPECT_EQ(outcomeOf("followed").ending, ChildEnding::Exited);
    EXPECT_EQ(outcomeOf("followed").output, "1\n2\n3\n4\n");
    EXPECT_EQ(outcomeOf("unfollowed").ending, ChildEnding::TimedOut);
    EXPECT_EQ(outcomeOf("damaged").ending, ChildEnding::Refused);
    // Ended at once on the damage, long before its sleep or any other job's end.
    EXPECT_EQ(order.front(), "damaged");
    EXPECT_TRUE(testing_support::noChildLeft());
}

TEST(BackgroundPool, DroppingAKindsQueueLetsItsRunningJobsFinishAndTellAndKeepsTheOtherKinds) {
    BackgroundPool pool(1);
    std::vector<std::string> order;
    std::vector<ChildOutcome> outcomes;
    std::size_t mostRunning = 0;
    // Starts at once on the single worker, so dropQueued finds it running and only t1 to t3 are in
    // its kind's queue.
    pool.add(jobOf(BackgroundWork::Thumbnails,
                   shellJob("sleep 0.2; echo running", order, outcomes, "t0", pool, mostRunning)));
    for (int i = 1; i < 4; ++i) {
        pool.add(
            jobOf(BackgroundWork::Thumbnails,
                  shellJob("true", order, outcomes, "t" + std::to_string(i), pool, mostRunning)));
    }
    pool.add(jobOf(BackgroundWork::Measuring,
                   shellJob("true", order, outcomes, "m0", pool, mostRunning)));
    bool thumbnailsIdle = false;
    pool.whenIdle(BackgroundWork::Thumbnails, [&thumbnailsIdle] { thumbnailsIdle = true; });
    pool.dropQueued(BackgroundWork::Thumbnails);
    EXPECT_EQ(pool.queued(BackgroundWork::Thumbnails), 0u);
    EXPECT_EQ(pool.queued(BackgroundWork::Measuring), 1u);
    EXPECT_EQ(pool.running(BackgroundWork::Thumbnails), 1u);
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 2 && thumbnailsIdle; }));
    Fl::wait(0.1);
    EXPECT_EQ(order, (std::vector<std::string>{"t0", "m0"}));
    EXPECT_EQ(outcomes[0].ending, ChildEnding::Exited);
    EXPECT_EQ(outcomes[0].output, "running\n");
    EXPECT_TRUE(testing_support::noChildLeft());
}

// A server that answers each line of its input with its process id and the line; it logs each
// start, and `exitAfterAnswer` makes it end after its first answer.
BackgroundJob servedJob(const std::string& log, const std::string& line,
                        std::vector<ChildOutcome>& outcomes, bool exitAfterAnswer = false) {
    BackgroundJob job;
    job.work = BackgroundWork::Thumbnails;
    job.program = "/bin/sh";
    // The shell stays in its read loop until its input is closed, so one process can answer many
    // jobs. $$ is the shell's own process id, which shows later whether two answers came from the
    // same process. The log is appended to once per start, ahead of the loop, so its lines count
    // the processes.
    job.arguments = {"-c", "echo start >> '" + log +
                               "'; while read -r line; do echo \"$$ $line\"; " +
                               (exitAfterAnswer ? "exit 0; " : "") + "done"};
    job.input = line + "\n";
    job.addressSpaceLimit = kShellAddressSpace;
    job.keepProgram = true;
    // The server does not end after an answer, so its end cannot mark the job as done; the first
    // newline does. Half an answer leaves the job as it was.
    job.progress = [](const std::string& output) {
        return output.find('\n') != std::string::npos ? OutputProgress::Done
                                                      : OutputProgress::Unchanged;
    };
    job.finished = [&outcomes](ChildOutcome outcome) { outcomes.push_back(std::move(outcome)); };
    return job;
}

// The process id an answer of servedJob's server names.
std::string answeringProcess(const ChildOutcome& outcome) {
    // From "4711 first\n" this takes "4711". Without a space find gives npos and the whole output
    // is returned.
    return outcome.output.substr(0, outcome.output.find(' '));
}

TEST(BackgroundPool, AKeptProgramTakesTheNextJobsOfItsProgramAndArgumentsWhateverRanBetween) {
    const testing_support::TemporaryFolder folder;
    const std::string log = (folder / "starts.log").string();
    BackgroundPool pool(1);
    std::vector<ChildOutcome> outcomes;
    // Needed by shellJob only; it gets one name while outcomes gets every job's result, so the two
    // do not share indexes here.
    std::vector<std::string> order;
    std::size_t mostRunning = 0;
    pool.add(servedJob(log, "first", outcomes));
    pool.add(servedJob(log, "second", outcomes));
    // Another kind's job between them takes the one worker, not the kept program.
    pool.add(jobOf(BackgroundWork::Measuring,
                   shellJob("echo measured", order, outcomes, "measuring", pool, mostRunning)));
    pool.add(servedJob(log, "third", outcomes));
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 4 && pool.running() == 0; }));
    EXPECT_EQ(pool.keptPrograms(), 1u);
    std::vector<std::string> answers;
    std::set<std::string> answeringProcesses;
    for (const ChildOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.ending, ChildEnding::Exited);
        EXPECT_EQ(outcome.exitCode, 0);
        if (outcome.output != "measured\n") {
            answers.push_back(outcome.output.substr(outcome.output.find(' ') + 1));
            answeringProcesses.insert(answeringProcess(outcome));
        }
    }
    // Each job's output is its own answer alone, and one process gave them all.
    EXPECT_EQ(answers, (std::vector<std::string>{"first\n", "second\n", "third\n"}));
    EXPECT_EQ(answeringProcesses.size(), 1u);
    EXPECT_EQ(testing_support::readFile(log), "start\n");

    // Other arguments are another program: it starts afresh, and both are kept.
    BackgroundJob other = servedJob(log, "other", outcomes);
    // A trailing space changes nothing in what the shell does but makes the argument text differ,
    // which is enough for the kept program not to match.
    other.arguments.back() += " ";
    pool.add(std::move(other));
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 5 && pool.running() == 0; }));
    EXPECT_EQ(answeringProcesses.count(answeringProcess(outcomes[4])), 0u);
    EXPECT_EQ(pool.keptPrograms(), 1u) << "never more kept programs than workers";
    // The kept server worked for thumbnails, so stopping the measuring kind leaves it and stopping
    // its own kind ends it.
    pool.stop(BackgroundWork::Measuring);
    EXPECT_EQ(pool.keptPrograms(), 1u);
    pool.stop(BackgroundWork::Thumbnails);
    EXPECT_EQ(pool.keptPrograms(), 0u);
    EXPECT_TRUE(testing_support::noChildLeft());
}

TEST(BackgroundPool, AKeptProgramEndsWhenIdleTooLongAndOneThatEndedItselfIsStartedAgain) {
    const testing_support::TemporaryFolder folder;
    const std::string log = (folder / "starts.log").string();
    std::vector<ChildOutcome> outcomes;
    {
        BackgroundPool pool(2);
        pool.keptIdleLimit = std::chrono::milliseconds(100);
        pool.add(servedJob(log, "one", outcomes));
        ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 1; }));
        EXPECT_EQ(pool.keptPrograms(), 1u);
        EXPECT_EQ(pool.running(), 0u);
        ASSERT_TRUE(runEventsUntil([&] { return pool.keptPrograms() == 0; }));
        EXPECT_TRUE(testing_support::noChildLeft());

        // One that ends after its answer is seen to go, and the next job starts another.
        pool.keptIdleLimit = std::chrono::milliseconds(60000);
        // With a limit of a minute, a count that falls to zero can only come from the program's
        // own exit after its answer.
        pool.add(servedJob(log, "two", outcomes, true));
        ASSERT_TRUE(
            runEventsUntil([&] { return outcomes.size() == 2 && pool.keptPrograms() == 0; }));
        pool.add(servedJob(log, "three", outcomes, true));
        ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 3; }));
        EXPECT_EQ(outcomes[2].output.substr(outcomes[2].output.find(' ') + 1), "three\n");
        EXPECT_EQ(testing_support::readFile(log), "start\nstart\nstart\n");
        // The pool's end ends what it kept.
        pool.add(servedJob(log, "four", outcomes));
        // The block is left with a program kept and idle, so the destructor has it to end.
        ASSERT_TRUE(
            runEventsUntil([&] { return outcomes.size() == 4 && pool.keptPrograms() == 1; }));
    }
    EXPECT_TRUE(testing_support::noChildLeft());
}

TEST(BackgroundPool, AKeptProgramTakesOnlyJobsWithinItsLimitAndTheyCountAtIt) {
    const testing_support::TemporaryFolder folder;
    const std::string log = (folder / "starts.log").string();
    BackgroundPool pool(2, 8 * kGiB);
    std::vector<ChildOutcome> outcomes;
    const auto served = [&](const std::string& line, std::size_t addressSpace) {
        BackgroundJob job = servedJob(log, line, outcomes);
        job.addressSpaceLimit = addressSpace;
        return job;
    };
    pool.add(served("large", 4 * kGiB));
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 1; }));
    const std::string large = answeringProcess(outcomes[0]);
    // The kept program of 4 GiB takes the first small job, which counts at 4 GiB; the second
    // starts another program, of 1 GiB.
    pool.add(served("small", kGiB));
    // The limit belongs to the process, set when it was started, so a job of 1 GiB is counted at
    // the 4 GiB of the program that does it.
    EXPECT_EQ(pool.memoryInUse(), 4 * kGiB);
    pool.add(served("small", kGiB));
    // The large program is busy, so a second one is started at its own limit: 4 + 1 GiB.
    EXPECT_EQ(pool.memoryInUse(), 5 * kGiB);
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 3 && pool.running() == 0; }));
    // The two small jobs ran together and may end in either order, so their processes are gathered
    // in a set: one has to be the large one, and what is left names the small one.
    std::set<std::string> smallAnswers{answeringProcess(outcomes[1]),
                                       answeringProcess(outcomes[2])};
    ASSERT_EQ(smallAnswers.size(), 2u);
    ASSERT_EQ(smallAnswers.count(large), 1u);
    smallAnswers.erase(large);
    const std::string small = *smallAnswers.begin();
    EXPECT_EQ(pool.keptPrograms(), 2u);
    // The one of 1 GiB cannot take a job of 4 GiB; a small job goes to it, not to the larger.
    pool.add(served("large", 4 * kGiB));
    // Programs that are kept without a job do not count: two of them were waiting, with 4 and 1
    // GiB, yet only the 4 GiB of the job just started are in use.
    EXPECT_EQ(pool.memoryInUse(), 4 * kGiB);
    pool.add(served("small", kGiB));
    EXPECT_EQ(pool.memoryInUse(), 5 * kGiB);
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 5 && pool.running() == 0; }));
    for (std::size_t i = 3; i < 5; ++i) {
        const bool wasLarge = outcomes[i].output.find("large") != std::string::npos;
        EXPECT_EQ(answeringProcess(outcomes[i]), wasLarge ? large : small) << outcomes[i].output;
    }
    // A job without a limit is taken by neither, and counts as the whole share.
    pool.add(served("unlimited", 0));
    EXPECT_EQ(pool.memoryInUse(), 8 * kGiB);
    ASSERT_TRUE(runEventsUntil([&] { return outcomes.size() == 6; }));
    EXPECT_NE(answeringProcess(outcomes[5]), large);
    EXPECT_NE(answeringProcess(outcomes[5]), small);
    // Three starts for six jobs: the 4 GiB program, the 1 GiB one and the one without a limit.
    EXPECT_EQ(testing_support::readFile(log), "start\nstart\nstart\n");
    for (const ChildOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.ending, ChildEnding::Exited);
    }
    pool.stop();
    EXPECT_TRUE(testing_support::noChildLeft());
}

}  // namespace
