/*
 * Stops imports at chosen moments and checks that the library is left exactly as it was. One group
 * drives DatabaseCalls directly with made-up paths: its stopRequested is asked during the writes,
 * and its writeProgress tells how far they are. The other runs the whole import over real files,
 * stopping it in the walk or in the writes. Both compare a full listing of the library taken
 * before and after, and the first also shows that a later import of the same tree succeeds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "database/DatabaseTestSupport.h"
#include "import/FileIterator.h"
#include "import/RunSTLGrab.h"
#include "support/LibraryFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::Rows;
using testing_support::TemporaryFolder;
using testing_support::WorkingDirectory;
using Lines = std::vector<std::string>;

// Large enough for the writes to be split into batches, with questions asked between them.
constexpr int kTreeSize = 3000;

std::vector<WideString> importTree() {
    std::vector<WideString> tree;
    for (int i = 0; i < kTreeSize; ++i) {
        // Spreads the files over 20 folders, d0 to d19: number 21 becomes "/lib/tree/d1/model
        // 21.stl". The paths are plain text; no such files are created.
        tree.push_back(utf8ToWide("/lib/tree/d" + std::to_string(i % 20) + "/model " +
                                  std::to_string(i) + ".stl"));
    }
    return tree;
}

// Everything a library holds, to tell whether an import left it exactly as it was.
Rows contentsOf(const std::string& library) {
    Rows all;
    // The word at the front of each row tells the tables apart, and the fixed order makes two
    // listings comparable row by row. The last query adds SQLite's own check of the database file,
    // so damage would show as a difference as well.
    for (const char* sql : {"SELECT 'file', * FROM Files ORDER BY FileUID",
                            "SELECT 'tag', * FROM Tags ORDER BY TagUID",
                            "SELECT 'link', * FROM FileTagIntersection ORDER BY FileUID, TagUID",
                            "PRAGMA integrity_check"}) {
        const Rows part = testing_support::fileRows(library, sql);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

bool anyLineStartsWith(const Lines& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// A library holding one earlier import, so that a rollback has something to keep.
class StoppedImport : public ::testing::Test {
protected:
    // Two files are stored first. One of them lies in /lib/tree/d0, so the later import meets
    // folder tags that already exist, and a rollback must not take those away.
    void SetUp() override {
        library = (folder / "library.db").string();
        database_testing::Console quiet;
        ASSERT_EQ(calls.openDatabase(library), 0);
        calls.stageFiles({u"/lib/old/kept.stl", u"/lib/tree/d0/older.obj"});
        calls.importStagedFiles();
        before = contentsOf(library);
        // The integrity check alone gives a row, so a listing that is merely not empty would prove
        // nothing about stored files.
        ASSERT_GT(before.size(), 3u) << "files, tags and links to keep";
    }

    // Imports the tree, asking `stop` before and between the batches as the import run does.
    Lines importWith(std::function<bool()> stop, Lines* errors = nullptr) {
        // Set before the import and cleared after it, because the question usually refers to
        // variables of the calling test.
        calls.stopRequested = std::move(stop);
        database_testing::Console console;
        calls.stageFiles(importTree());
        calls.importStagedFiles();
        calls.stopRequested = nullptr;
        if (errors != nullptr) {
            *errors = console.errors.lines();
        }
        return console.output.lines();
    }

    void expectWholeTreeStored() {
        // The 3000 files of the tree and the 2 stored by SetUp: 3002.
        EXPECT_EQ(testing_support::fileRows(library, "SELECT COUNT(*) FROM Files"),
                  (Rows{{std::to_string(kTreeSize + 2)}}));
        // Every file of the tree is linked to its three folders: lib, tree and dN.
        EXPECT_EQ(testing_support::fileRows(
                      library,
                      "SELECT COUNT(*) FROM Files f WHERE FileLocation LIKE '/lib/tree/%' AND "
                      "(SELECT COUNT(*) FROM FileTagIntersection l WHERE l.FileUID = f.FileUID) "
                      "<> 3"),
                  (Rows{{"0"}}));
    }

    // The order matters: the working directory is set from this folder, and members are destroyed
    // in reverse, so the database calls go before the folder does.
    TemporaryFolder folder;
    WorkingDirectory workingDirectory{folder.path()};
    DatabaseCalls calls;
    std::string library;
    Rows before;
};

struct StopCase {
    std::string name;
    // The share of the write steps reported when the stop is asked for; below 0, the stop
    // comes at the last question a whole import asks.
    double share;
};

// Gives googletest a readable name to print instead of the bytes of the structure.
void PrintTo(const StopCase& stopCase, std::ostream* out) {
    *out << stopCase.name;
}

class StopRequest : public StoppedImport, public ::testing::WithParamInterface<StopCase> {
protected:
    // How often a whole import of the tree asks whether to stop, in a library like this one.
    int questionsOfAWholeImport() {
        // Counts in a second library that got the same earlier import, since the number of
        // questions may depend on what is already stored. The library under test stays untouched.
        TemporaryFolder other;
        WorkingDirectory otherDirectory(other.path());
        DatabaseCalls otherCalls;
        database_testing::Console quiet;
        otherCalls.openDatabase((other / "library.db").string());
        otherCalls.stageFiles({u"/lib/old/kept.stl", u"/lib/tree/d0/older.obj"});
        otherCalls.importStagedFiles();
        int questions = 0;
        otherCalls.stopRequested = [&questions]() {
            ++questions;
            // The answer is no each time, so the import runs to its end and the count covers all
            // of it.
            return false;
        };
        otherCalls.stageFiles(importTree());
        otherCalls.importStagedFiles();
        return questions;
    }
};

TEST_P(StopRequest, RollsTheWholeImportBackAndTheNextImportStoresIt) {
    const double share = GetParam().share;
    // The count costs a whole import, so it is taken only for the case that needs it.
    const int lastQuestion = share < 0.0 ? questionsOfAWholeImport() : 0;
    // With a single question the last would also be the first, and the case would repeat the one
    // that stops before any write.
    ASSERT_TRUE(share >= 0.0 || lastQuestion > 1);
    std::size_t reported = 0;
    std::size_t total = 0;
    bool stopped = false;
    int reportsAfterStop = 0;
    // Reports feed the decision below and also count what is still done after the stop.
    calls.writeProgress = [&](std::size_t done, std::size_t steps) {
        reported = done;
        total = steps;
        reportsAfterStop += stopped ? 1 : 0;
    };
    int questions = 0;
    int questionsAfterStop = 0;
    Lines errors;
    const Lines output = importWith(
        [&]() {
            ++questions;
            // Questions after the stop are counted and answered with yes again, so the import
            // still ends if it goes on asking.
            if (stopped) {
                ++questionsAfterStop;
                return true;
            }
            if (share < 0.0) {
                stopped = questions == lastQuestion;
            } else {
                // A share of 0 stops at the first question. Otherwise the total has to be known
                // first: it is 0 until a report has come, and the comparison would then hold at
                // once. With a share of 0.25 and 1000 steps, the first question after 250 reported
                // steps is the one that stops.
                stopped = share == 0.0 || (total > 0 && static_cast<double>(reported) >=
                                                            share * static_cast<double>(total));
            }
            return stopped;
        },
        &errors);
    calls.writeProgress = nullptr;

    ASSERT_TRUE(stopped) << "the writes never asked at " << GetParam().name;
    // Questions come between batches, so the stop may be a little late, by less than a tenth of
    // the whole: at 0.25 fewer than 35 of 100 steps may have been reported.
    if (share > 0.0) {
        EXPECT_LT(static_cast<double>(reported), (share + 0.1) * static_cast<double>(total))
            << "the stop came late";
    }
    EXPECT_EQ(questionsAfterStop, 0) << "the writes went on asking after the stop";
    EXPECT_EQ(reportsAfterStop, 0) << "the writes went on after the stop";
    EXPECT_EQ(contentsOf(library), before);
    EXPECT_FALSE(anyLineStartsWith(errors, "Import rolled back: ")) << "a stop is no failure";
    // The lists of the stopped import must be empty, or the next import would find its leftovers
    // among the new files.
    EXPECT_TRUE(calls.filePaths.empty());
    EXPECT_TRUE(calls.fileRecords.empty());
    EXPECT_TRUE(calls.tagNames.empty());

    // Runs on the same object without any stop question, so it would fail on a transaction left
    // open or on stale state.
    importWith(nullptr);
    expectWholeTreeStored();
}

// The shares aim at successive parts of the writing. Of the -1.0 only the sign counts.
INSTANTIATE_TEST_SUITE_P(Moments, StopRequest,
                         ::testing::Values(StopCase{"BeforeAnyWrite", 0.0},
                                           StopCase{"AmongTheFiles", 0.25},
                                           StopCase{"AmongTheLookUpsOfTheLinks", 0.6},
                                           StopCase{"AmongTheLinkRows", 0.9},
                                           StopCase{"AtTheLastQuestion", -1.0}),
                         testing_support::CaseName());

// Imports the same tree into two new libraries, once with a question that is always answered with
// no and once without one. Both the printed lines and the stored rows have to be equal.
TEST_F(StoppedImport, AStopThatNeverComesChangesNothingOfTheImport) {
    TemporaryFolder other;
    std::vector<Lines> outputs;
    for (const bool asked : {false, true}) {
        WorkingDirectory otherDirectory(other.path());
        DatabaseCalls otherCalls;
        database_testing::Console console;
        // The file name is the one thing that differs between the two rounds; the folder is
        // shared.
        otherCalls.openDatabase((other / (asked ? "asked.db" : "plain.db")).string());
        if (asked) {
            otherCalls.stopRequested = []() { return false; };
        }
        otherCalls.stageFiles(importTree());
        otherCalls.importStagedFiles();
        outputs.push_back(console.output.lines());
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(contentsOf((other / "asked.db").string()), contentsOf((other / "plain.db").string()));
}

// The stage during which the whole import run is stopped.
struct RunStopCase {
    std::string name;
    ImportStage stage;
};

void PrintTo(const RunStopCase& stopCase, std::ostream* out) {
    *out << stopCase.name;
}

class StoppedRun : public ::testing::TestWithParam<RunStopCase> {};

TEST_P(StoppedRun, IsReportedAsCancelledAndAddsNothing) {
    TemporaryFolder folder;
    WorkingDirectory workingDirectory(folder.path());
    // Empty files are enough, since nothing here loads a model. 1200 is more than two of the
    // walk's reports, so a stop in the walk leaves files unvisited.
    for (int i = 0; i < 1200; ++i) {
        folder.write("tree/set" + std::to_string(i % 4) + "/part" + std::to_string(i) + ".stl", "");
    }
    const fs::path library = folder / "library.db";
    {
        CapturedStream quiet(std::cout);
        ASSERT_EQ(databaseCalls->openDatabase(library.string()), 0);
    }
    // Taken after opening, so that what opening itself puts into the library is not counted as
    // added by the import.
    const Rows before = contentsOf(library.string());
    bool reached = false;
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    const ImportOutcome outcome = stlFileGrab.run(
        utf8ToWide((folder / "tree").string()),
        [&reached](ImportStage stage, std::size_t done, std::size_t) {
            // Once set it stays set, whatever stage is reported later. Waiting for `done` above 0
            // puts the stop in the midst of the stage instead of at its start.
            reached = reached || (stage == GetParam().stage && done > 0);
        },
        [&reached]() { return reached; });

    EXPECT_EQ(outcome, ImportOutcome::Cancelled);
    EXPECT_EQ(contentsOf(library.string()), before);
    const Lines lines = output.lines();
    // Guards the access to the last line but one.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Import cancelled: nothing was added.");
    EXPECT_EQ(lines.back(), "At end of STL File Grab");
    EXPECT_FALSE(anyLineStartsWith(lines, "All files were successfully inserted."));
    if (GetParam().stage == ImportStage::Walking) {
        // The walk reports every 500 files and stops at the entry after the report.
        EXPECT_EQ(filesProcessed, 500);
    } else {
        // A stop among the writes comes after the walk has finished, so all the files were
        // counted.
        EXPECT_EQ(filesProcessed, 1200);
    }
    // The callbacks given to run() refer to variables of this test, so the shared object must not
    // hold on to them.
    EXPECT_FALSE(databaseCalls->stopRequested) << "the import does not keep its stop question";
    EXPECT_FALSE(databaseCalls->writeProgress);
    // This object is shared by the whole program, so its library is closed before the temporary
    // folder goes and another test opens its own.
    databaseCalls->db.close();
}

INSTANTIATE_TEST_SUITE_P(Stages, StoppedRun,
                         ::testing::Values(RunStopCase{"WhileWalking", ImportStage::Walking},
                                           RunStopCase{"WhileWriting", ImportStage::Writing}),
                         testing_support::CaseName());

}  // namespace
