#include <FL/Fl.H>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "loader/LoaderLimits.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/ModelFiles.h"
#include "support/TestSupport.h"
#include "work/LibraryMeasuring.h"
#include "work/LibraryWork.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::fileRows;
using testing_support::Rows;
using testing_support::TemporaryFolder;

bool runUntilFinished(LibraryMeasuring& measuring, double seconds = 240.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!measuring.finished() && std::chrono::steady_clock::now() < end) {
        Fl::wait(0.01);
    }
    return measuring.finished();
}

bool timerStopped(const LibraryMeasuring& measuring, double seconds = 30.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (measuring.writeTimerRunning() && std::chrono::steady_clock::now() < end) {
        Fl::wait(0.05);
    }
    return !measuring.writeTimerRunning();
}

// File n is a box n mm high, so that every row can be held against its own file.
std::string boxFile(int height) {
    return testing_support::asciiStl(
        testing_support::boxCorners({0, 0, 0}, {10, 20, static_cast<float>(height)}));
}

// A library of `count` box files, as an import leaves it.
class MeasuredLibrary : public testing::Test {
protected:
    void makeLibrary(int count) {
        std::string sql = testing_support::kLibrarySchemaSql;
        for (int i = 1; i <= count; ++i) {
            const fs::path file = folder / ("models/box " + std::to_string(i) + ".stl");
            testing_support::writeBytes(file, boxFile(i));
            sql += "INSERT INTO Files VALUES (" + std::to_string(i) + ", 'box.stl', '" +
                   file.string() + "');";
        }
        testing_support::executeSql(library(), sql);
    }

    void openLibrary() {
        CapturedStream quiet(std::cout);
        ASSERT_EQ(databaseCalls->openDatabase(library().string()), 0);
        databaseLoaded = true;
    }

    void TearDown() override {
        databaseCalls->db.close();
        databaseLoaded = false;
    }

    fs::path library() const { return folder / "library.db"; }

    // Files whose facts are missing, or are not those of their box.
    std::string wrongRows() const {
        return fileRows(library().string(),
                        "SELECT COUNT(*) FROM Files LEFT JOIN ModelFacts USING (FileUID) WHERE "
                        "ModelFacts.SizeZ IS NOT Files.FileUID OR SizeX <> 10 OR SizeY <> 20 OR "
                        "Triangles <> 12 OR Closed <> 1 OR Volume <> 200.0 * Files.FileUID")
            .at(0)
            .at(0);
    }

    TemporaryFolder folder;
};

TEST_F(MeasuredLibrary, EveryFileIsMeasuredOnceWithTheSizeAndTimeItHadThen) {
    makeLibrary(30);
    const fs::path broken = folder / "models/box 7.stl";
    testing_support::writeBytes(broken, "solid broken\nfacet\n");
    openLibrary();
    BackgroundPool measuringPool(4);
    LibraryMeasuring measuring(loaderProgramPath(), measuringPool);
    measuring.start();
    EXPECT_EQ(measuring.total(), 30u);
    EXPECT_EQ(measuring.statusText(), "Measuring 1 of 30 models");
    ASSERT_TRUE(runUntilFinished(measuring));
    // The broken file failed under the small address space and was measured once more, alone,
    // under the full one.
    EXPECT_EQ(measuring.started(), 31u);
    EXPECT_EQ(measuring.measured(), 30u);
    EXPECT_EQ(measuring.statusText(), "");
    EXPECT_EQ(fileRows(library().string(), "SELECT COUNT(*) FROM ModelFacts"), (Rows{{"30"}}));
    // The broken file has its failure and no facts; every other its own box's.
    EXPECT_EQ(wrongRows(), "1");
    const Rows brokenRow = fileRows(library().string(),
                                    "SELECT SizeX, Triangles, Fingerprint, Problem IS NOT NULL, "
                                    "FileSize FROM ModelFacts WHERE FileUID = 7");
    EXPECT_EQ(brokenRow,
              (Rows{{"NULL", "NULL", "NULL", "1", std::to_string(fs::file_size(broken))}}));
    // With nothing left to do, the write timer stops at its next turn and wakes no one again.
    EXPECT_TRUE(timerStopped(measuring));

    // Nothing changed: the next pass has nothing to do.
    BackgroundPool againPool(4);
    LibraryMeasuring again(loaderProgramPath(), againPool);
    again.start();
    ASSERT_TRUE(runUntilFinished(again));
    EXPECT_EQ(again.total(), 0u);
    EXPECT_EQ(again.started(), 0u);
    EXPECT_TRUE(timerStopped(again));
}

TEST_F(MeasuredLibrary, AFileChangedAfterMeasuringIsMeasuredAgain) {
    makeLibrary(5);
    openLibrary();
    {
        BackgroundPool measuringPool(2);
        LibraryMeasuring measuring(loaderProgramPath(), measuringPool);
        measuring.start();
        ASSERT_TRUE(runUntilFinished(measuring));
    }
    ASSERT_EQ(wrongRows(), "0");
    // Box 3 becomes 40 mm long; its time moves on too, as an editor's save would.
    const fs::path changed = folder / "models/box 3.stl";
    const auto time = fs::last_write_time(changed);
    testing_support::writeBytes(
        changed, testing_support::asciiStl(testing_support::boxCorners({0, 0, 0}, {40, 20, 3})));
    fs::last_write_time(changed, time + std::chrono::seconds(5));

    BackgroundPool againPool(2);
    LibraryMeasuring again(loaderProgramPath(), againPool);
    again.start();
    EXPECT_EQ(again.total(), 1u);
    ASSERT_TRUE(runUntilFinished(again));
    EXPECT_EQ(again.started(), 1u);
    EXPECT_EQ(
        fileRows(library().string(), "SELECT FileUID, SizeX FROM ModelFacts WHERE SizeX <> 10"),
        (Rows{{"3", "40.0"}}));
    EXPECT_EQ(fileRows(library().string(), "SELECT COUNT(*) FROM ModelFacts"), (Rows{{"5"}}));
}

TEST_F(MeasuredLibrary, PausedMeasuringStartsNoLoaderUntilItGoesOn) {
    makeLibrary(12);
    openLibrary();
    BackgroundPool measuringPool(2);
    LibraryMeasuring measuring(loaderProgramPath(), measuringPool);
    measuring.start();
    measuring.togglePause();
    EXPECT_TRUE(measuring.paused());
    const std::size_t startedWhenPaused = measuring.started();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < end) {
        Fl::wait(0.01);
    }
    EXPECT_EQ(measuring.started(), startedWhenPaused);
    EXPECT_EQ(measuring.statusText(),
              "Paused at " + std::to_string(measuring.measured()) + " of 12 models");
    // What the loaders that ran when it paused measured is written as they end.
    EXPECT_EQ(fileRows(library().string(), "SELECT COUNT(*) FROM ModelFacts"),
              (Rows{{std::to_string(measuring.measured())}}));
    measuring.togglePause();
    ASSERT_TRUE(runUntilFinished(measuring));
    EXPECT_EQ(measuring.started(), 12u);
    EXPECT_EQ(wrongRows(), "0");
}

// The pass runs in a child process that tells the parent through a pipe once it has measured
// more than a batch, and goes on; the parent then ends it with SIGKILL and measures the rest.
TEST_F(MeasuredLibrary, APassKilledMidwayIsResumedWithoutDuplicatesOrGaps) {
    constexpr int kFiles = 1200;
    makeLibrary(kFiles);
    int signalPipe[2];
    ASSERT_EQ(pipe(signalPipe), 0);
    std::cout.flush();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(signalPipe[0]);
        CapturedStream quiet(std::cout);
        databaseCalls->openDatabase(library().string());
        BackgroundPool measuringPool(2);
        LibraryMeasuring measuring(loaderProgramPath(), measuringPool);
        measuring.start();
        bool told = false;
        while (!measuring.finished()) {
            Fl::wait(0.01);
            if (!told && measuring.measured() > kFactsPerBatch + 100) {
                told = write(signalPipe[1], "k", 1) == 1;
            }
        }
        // Reaching this point means the kill came too late.
        _exit(7);
    }
    close(signalPipe[1]);
    char mark = 0;
    const bool reached = read(signalPipe[0], &mark, 1) == 1;
    kill(child, SIGKILL);
    close(signalPipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(reached) << "the pass ended before its mark";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the pass finished before the kill";

    EXPECT_EQ(fileRows(library().string(), "PRAGMA integrity_check"), (Rows{{"ok"}}));
    const int kept =
        std::stoi(fileRows(library().string(), "SELECT COUNT(*) FROM ModelFacts").at(0).at(0));
    // The batch written before the kill was kept.
    EXPECT_GE(kept, static_cast<int>(kFactsPerBatch));
    EXPECT_LT(kept, kFiles);

    openLibrary();
    BackgroundPool resumedPool(4);
    LibraryMeasuring resumed(loaderProgramPath(), resumedPool);
    resumed.start();
    // The pass goes on where the other stopped: only the files without facts are measured.
    EXPECT_EQ(resumed.total(), static_cast<std::size_t>(kFiles - kept));
    ASSERT_TRUE(runUntilFinished(resumed));
    EXPECT_EQ(resumed.started(), static_cast<std::size_t>(kFiles - kept));
    EXPECT_EQ(
        fileRows(library().string(), "SELECT COUNT(*), COUNT(DISTINCT FileUID) FROM ModelFacts"),
        (Rows{{std::to_string(kFiles), std::to_string(kFiles)}}));
    EXPECT_EQ(wrongRows(), "0");
}

TEST_F(MeasuredLibrary, NothingIsMeasuredInALibraryThatCannotBeWritten) {
    makeLibrary(3);
    fs::permissions(library(), fs::perms::owner_read | fs::perms::group_read);
    openLibrary();
    EXPECT_FALSE(databaseCalls->factsKept());
    LibraryWork work;
    work.startMeasuring();
    EXPECT_FALSE(work.measuring());
    EXPECT_EQ(fileRows(library().string(),
                       "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ModelFacts'"),
              (Rows{{"0"}}));
}

// What a stand-in loader does on one file of its batch: crash, hang, or send a damaged frame.
struct CulpritCase {
    std::string name;
    std::string action;
    // The culprit's Problem, from the outcome of a loader that ended as `ending` did.
    std::string problemStart;
};

platform::ChildOutcome endedAs(platform::ChildEnding ending) {
    platform::ChildOutcome outcome;
    outcome.ending = ending;
    outcome.signal = ending == platform::ChildEnding::Signalled ? SIGSEGV : 0;
    return outcome;
}

constexpr std::chrono::milliseconds kStandInTimeLimit{1000};

// The real loader's several-files form, done one file at a time by a shell script that does
// the case's action on the culprit, and writes every argument list it is given to `runs`. In
// the run that holds the culprit each file takes 0.4 s, so that the run lasts longer than the
// time limit, which each file has to itself.
class BatchWithACulprit : public MeasuredLibrary, public testing::WithParamInterface<CulpritCase> {
protected:
    std::string writeStandInLoader(const fs::path& culprit) {
        std::string script = R"(#!/bin/sh
ulimit -c 0
shift
printf '%s|' "$@" >> 'RUNS'
echo >> 'RUNS'
if [ $# -eq 1 ]; then exec 'LOADER' --facts "$1"; fi
slow=no
for file in "$@"; do [ "$file" = 'CULPRIT' ] && slow=yes; done
index=0
for file in "$@"; do
  if [ "$file" = 'CULPRIT' ]; then ACTION; fi
  if [ $slow = yes ]; then sleep 0.4; fi
  reply=$('LOADER' --facts "$file"; echo .)
  reply=${reply%.}
  printf 'file %d %d\n%s' $index ${#reply} "$reply"
  index=$((index + 1))
done
)";
        const std::pair<std::string, std::string> values[] = {{"RUNS", runsLog().string()},
                                                              {"LOADER", loaderProgramPath()},
                                                              {"CULPRIT", culprit.string()},
                                                              {"ACTION", GetParam().action}};
        for (const auto& [name, value] : values) {
            for (std::size_t at = script.find(name); at != std::string::npos;
                 at = script.find(name, at + value.size())) {
                script.replace(at, name.size(), value);
            }
        }
        const fs::path file = folder / "stand-in-loader";
        testing_support::writeBytes(file, script);
        fs::permissions(file, fs::perms::owner_all);
        return file.string();
    }

    fs::path runsLog() const { return folder / "runs.txt"; }

    // Each run's files, in the order they were given.
    std::vector<std::vector<std::string>> runs() const {
        std::vector<std::vector<std::string>> all;
        std::ifstream log(runsLog());
        std::string line;
        while (std::getline(log, line)) {
            std::vector<std::string> files;
            std::istringstream parts(line);
            std::string file;
            while (std::getline(parts, file, '|')) {
                files.push_back(file);
            }
            all.push_back(files);
        }
        return all;
    }
};

TEST_P(BatchWithACulprit, KeepsTheFilesBeforeItRecordsItsProblemAndMeasuresThoseAfter) {
    constexpr int kFiles = 10;
    makeLibrary(kFiles);
    const fs::path culprit = folder / "models/box 4.stl";
    const std::string standIn = writeStandInLoader(culprit);
    openLibrary();
    BackgroundPool measuringPool(1);
    // With no smaller address space to fall back from, a crash is not tried again.
    LibraryMeasuring measuring(standIn, measuringPool, kStandInTimeLimit, kLoaderAddressSpaceLimit);
    measuring.start();
    ASSERT_TRUE(runUntilFinished(measuring, 60.0));

    // The culprit stood in the middle of a run; the files after it there went to later runs.
    const std::vector<std::vector<std::string>> given = runs();
    const auto culpritRun = std::find_if(given.begin(), given.end(), [&](const auto& files) {
        return std::find(files.begin(), files.end(), culprit.string()) != files.end();
    });
    ASSERT_NE(culpritRun, given.end());
    const std::size_t at =
        std::find(culpritRun->begin(), culpritRun->end(), culprit.string()) - culpritRun->begin();
    ASSERT_GE(at, 3u) << "too few files before the culprit to outlast the time limit";
    ASSERT_LT(at + 1, culpritRun->size()) << "no file after the culprit in its run";
    std::size_t timesGiven = 0;
    for (int i = 1; i <= kFiles; ++i) {
        const std::string file = (folder / ("models/box " + std::to_string(i) + ".stl")).string();
        const auto inRuns = std::count_if(given.begin(), given.end(), [&](const auto& files) {
            return std::count(files.begin(), files.end(), file);
        });
        const bool afterCulprit =
            std::find(culpritRun->begin() + static_cast<std::ptrdiff_t>(at) + 1, culpritRun->end(),
                      file) != culpritRun->end();
        EXPECT_EQ(inRuns, afterCulprit ? 2 : 1) << file;
        timesGiven += static_cast<std::size_t>(inRuns);
    }
    EXPECT_EQ(measuring.started(), timesGiven);
    EXPECT_EQ(measuring.loadersStarted(), given.size());
    EXPECT_EQ(measuring.measured(), static_cast<std::size_t>(kFiles));

    // One row per file, each its box's facts but the culprit's, which holds what ended its run.
    EXPECT_EQ(
        fileRows(library().string(), "SELECT COUNT(*), COUNT(DISTINCT FileUID) FROM ModelFacts"),
        (Rows{{std::to_string(kFiles), std::to_string(kFiles)}}));
    EXPECT_EQ(wrongRows(), "1");
    const Rows culpritRow =
        fileRows(library().string(),
                 "SELECT SizeX, Triangles, Problem, FileSize FROM ModelFacts WHERE FileUID = 4");
    ASSERT_EQ(culpritRow.size(), 1u);
    EXPECT_EQ(culpritRow[0][0], "NULL");
    EXPECT_EQ(culpritRow[0][1], "NULL");
    EXPECT_EQ(culpritRow[0][2].rfind(GetParam().problemStart, 0), 0u) << culpritRow[0][2];
    EXPECT_EQ(culpritRow[0][3], std::to_string(fs::file_size(culprit)));
    EXPECT_TRUE(testing_support::noChildLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Culprits, BatchWithACulprit,
    testing::Values(
        CulpritCase{
            "Crash", "kill -SEGV $$",
            loaderFailureText(endedAs(platform::ChildEnding::Signalled), kStandInTimeLimit)},
        CulpritCase{"Hang", "sleep 600",
                    loaderFailureText(endedAs(platform::ChildEnding::TimedOut), kStandInTimeLimit)},
        CulpritCase{"DamagedFrame", "printf 'file 9 3\\nabc'; sleep 600",
                    "the model loader's reply is damaged: the reply of file 9 came where file "}),
    testing_support::CaseName());

TEST(FactsRow, ALoaderThatFailsOrAnswersNonsenseGivesAProblemAndNoFacts) {
    platform::ChildOutcome crashed;
    crashed.ending = platform::ChildEnding::Signalled;
    crashed.signal = SIGSEGV;
    const ModelFactsRow crash = factsRowOf(crashed);
    EXPECT_FALSE(crash.measured);
    EXPECT_EQ(crash.problem, loaderFailureText(crashed, kLoaderTimeLimit));

    platform::ChildOutcome nonsense;
    nonsense.ending = platform::ChildEnding::Exited;
    nonsense.output = "meshkeep-facts 1\nvolume 3\n";
    const ModelFactsRow damaged = factsRowOf(nonsense);
    EXPECT_FALSE(damaged.measured);
    EXPECT_EQ(damaged.problem.rfind("the model loader's reply is damaged: ", 0), 0u)
        << damaged.problem;
}

// A binary STL of `count` triangles over a wavy grid: real geometry, `count` * 50 + 84 bytes.
void writeGridStl(const fs::path& path, std::uint32_t count) {
    std::string bytes(80, '\0');
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    const auto side = static_cast<std::uint32_t>(std::sqrt(count / 2.0)) + 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>((i / 2) % side);
        const float y = static_cast<float>((i / 2) / side);
        const float z = std::sin(x * 0.1f) * std::cos(y * 0.1f);
        const bool upper = i % 2 == 1;
        const float triangle[12] = {
            0, 0, 1, x, y, z, x + 1, upper ? y + 1 : y, z + 1, x, y + 1, upper ? z + 0.5f : z};
        bytes.append(reinterpret_cast<const char*>(triangle), sizeof triangle);
        bytes.append(2, '\0');
    }
    testing_support::writeBytes(path, bytes);
}

TEST_F(MeasuredLibrary, ALoaderOfSmallFilesHasTheSmallAddressSpaceAndOneOfALargeFileTheFull) {
    makeLibrary(6);
    // A binary STL past 16 MiB; its triangles need not be real for the loader's limit.
    const fs::path large = folder / "models/large.stl";
    {
        std::ofstream out(large, std::ios::binary);
        const std::uint32_t count = 360000;
        out << std::string(80, '\0');
        out.write(reinterpret_cast<const char*>(&count), 4);
    }
    fs::resize_file(large, 84 + 50 * 360000);
    testing_support::executeSql(
        library(), "INSERT INTO Files VALUES (7, 'large.stl', '" + large.string() + "');");
    const fs::path log = folder / "limits.log";
    const fs::path standIn = folder / "stand-in-loader";
    testing_support::writeBytes(standIn, "#!/bin/sh\necho \"$(ulimit -v) $*\" >> '" + log.string() +
                                             "'\nexec '" + loaderProgramPath() + "' \"$@\"\n");
    fs::permissions(standIn, fs::perms::owner_all);
    openLibrary();
    BackgroundPool measuringPool(2, std::size_t(16) << 30);
    LibraryMeasuring measuring(standIn.string(), measuringPool);
    measuring.start();
    ASSERT_TRUE(runUntilFinished(measuring));
    std::ifstream runs(log);
    std::string run;
    int runsOfLarge = 0;
    int runsOfSmall = 0;
    while (std::getline(runs, run)) {
        // ulimit -v counts KiB.
        const bool ofLarge = run.find("large.stl") != std::string::npos;
        const std::size_t limit =
            (ofLarge ? kLoaderAddressSpaceLimit : kSmallModelAddressSpaceLimit) >> 10;
        EXPECT_EQ(run.substr(0, run.find(' ')), std::to_string(limit)) << run;
        ++(ofLarge ? runsOfLarge : runsOfSmall);
    }
    EXPECT_EQ(runsOfLarge, 1);
    EXPECT_GE(runsOfSmall, 1);
    EXPECT_EQ(wrongRows(), "1");
}

TEST_F(MeasuredLibrary, AFileThatFailsUnderTheSmallAddressSpaceIsMeasuredAloneUnderTheFullOne) {
    makeLibrary(5);
    // 200,000 triangles, 10 MB: small, but more than the loader can read in 48 MiB.
    constexpr std::uint32_t kTriangles = 200000;
    constexpr std::size_t kTooSmall = std::size_t(48) << 20;
    const fs::path medium = folder / "models/medium.stl";
    writeGridStl(medium, kTriangles);
    const fs::path broken = folder / "models/broken.stl";
    testing_support::writeBytes(broken, "solid broken\nfacet\n");
    testing_support::executeSql(library(), "INSERT INTO Files VALUES (6, 'medium.stl', '" +
                                               medium.string() +
                                               "'); INSERT INTO Files VALUES (7, 'broken.stl', '" +
                                               broken.string() + "');");
    openLibrary();
    BackgroundPool measuringPool(2, std::size_t(16) << 30);
    {
        // The limit does make the medium model fail.
        BackgroundJob alone;
        alone.program = loaderProgramPath();
        alone.arguments = {"--facts", medium.string()};
        alone.addressSpaceLimit = kTooSmall;
        std::optional<platform::ChildOutcome> ended;
        alone.finished = [&ended](platform::ChildOutcome outcome) { ended = std::move(outcome); };
        measuringPool.add(std::move(alone));
        ASSERT_TRUE(testing_support::runEventsUntil([&] { return ended.has_value(); }));
        ASSERT_FALSE(factsRowOf(*ended).measured);
    }
    LibraryMeasuring measuring(loaderProgramPath(), measuringPool, kLoaderTimeLimit, kTooSmall);
    measuring.start();
    ASSERT_TRUE(runUntilFinished(measuring));
    EXPECT_EQ(measuring.measured(), 7u);
    EXPECT_GE(measuring.started(), 9u) << "the medium and the broken file given twice";
    EXPECT_EQ(fileRows(library().string(),
                       "SELECT FileUID, Triangles, Problem FROM ModelFacts WHERE FileUID >= 6 "
                       "ORDER BY FileUID")
                  .at(0),
              (std::vector<std::string>{"6", std::to_string(kTriangles), "NULL"}));
    // The broken file failed under the full address space too, and keeps its failure.
    const Rows brokenRow =
        fileRows(library().string(),
                 "SELECT Triangles, Problem IS NOT NULL FROM ModelFacts WHERE FileUID = 7");
    EXPECT_EQ(brokenRow, (Rows{{"NULL", "1"}}));
    EXPECT_TRUE(testing_support::noChildLeft());
}

}  // namespace
