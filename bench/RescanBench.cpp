// Rescan at library scale: File / Rescan Library of an unchanged library, and of one with 1,000
// files moved, against find walking the same tree in the same run.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "SyntheticLibrary.h"
#include "database/DatabaseCalls.h"
#include "import/LibraryRescan.h"
#include "import/RunSTLGrab.h"
#include "platform/Platform.h"
#include "work/LibraryMeasuring.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMovedFiles = 1000;

// What the background measuring leaves: every file's size, so that a moved file is known by its
// name and size.
void writeSizes() {
    std::vector<ModelFactsRow> rows;
    for (const FileFactsState& file : databaseCalls->filesWithFactsState()) {
        ModelFactsRow row;
        row.fileUid = file.fileUid;
        platform::fileSizeAndTime(file.location, row.fileSize, row.fileTime);
        row.measured = true;
        row.sizeX = row.sizeY = row.sizeZ = 1.0;
        row.triangles = 1;
        row.fingerprint = "fingerprint " + std::to_string(file.fileUid);
        rows.push_back(row);
    }
    databaseCalls->writeModelFacts(rows);
}

// find as a person would run it on the tree, its output read to the end.
double findSeconds(const fs::path& tree) {
    const std::string command = "find '" + tree.string() + "' -type f > /dev/null";
    return bench::timeSeconds([&command] {
        if (std::system(command.c_str()) != 0) {
            bench::say("WARNING: find failed");
        }
    });
}

double rescanSeconds(RescanSummary& summary) {
    bench::QuietConsole quiet;
    LibraryRescan rescan(fingerprintMeasuredNow);
    const double seconds = bench::timeSeconds([&rescan] { rescan.run(); });
    summary = rescan.lastSummary();
    return seconds;
}

// Moves `count` model files of the library into a folder of their own below the tree.
void moveFiles(const fs::path& tree, const std::string& folder, std::size_t count) {
    const fs::path target = tree / folder;
    std::size_t moved = 0;
    for (const FileEntry& file : databaseCalls->getFiles()) {
        if (moved == count) {
            break;
        }
        const fs::path from = file.second;
        // Each keeps its name, in one of a few folders so that two of one name do not meet.
        const fs::path to = target / std::to_string(moved % 100) / from.filename();
        std::error_code ignored;
        if (from.parent_path().parent_path() == target || fs::exists(to, ignored)) {
            continue;
        }
        fs::create_directories(to.parent_path());
        fs::rename(from, to);
        ++moved;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const int runs = bench::repetitions(3);
    const testing_support::TemporaryFolder scratch = bench::scratchFolder("rescan");
    const fs::path tree = scratch.path() / "library";
    const fs::path work = scratch.path() / "work";
    fs::create_directories(work);
    const bench::GeneratedLibrary made = bench::generateLibrary(tree, files, 3);
    if (chdir(work.c_str()) != 0) {
        return 1;
    }
    {
        bench::QuietConsole quiet;
        if (databaseCalls->openDatabase((work / "library.db").string()) != 0) {
            return 1;
        }
        stlFileGrab.run(utf8ToWide(tree.string()));
        writeSizes();
    }
    bench::say("Library of " + std::to_string(made.modelFiles) + " model files and " +
               std::to_string(made.otherFiles) + " other files in " + std::to_string(made.folders) +
               " folders");

    // Both walk a tree in the page cache, as a second look at it does.
    findSeconds(tree);
    bench::Row unchanged{"Rescan, nothing changed", {}, "find -type f", {}, 1.3, ""};
    RescanSummary summary;
    for (int run = 0; run < runs; ++run) {
        unchanged.baselineSeconds.push_back(findSeconds(tree));
        unchanged.seconds.push_back(rescanSeconds(summary));
    }
    unchanged.note = std::to_string(summary.unchangedFiles) + " unchanged";

    bench::Row moved{
        "Rescan, " + std::to_string(kMovedFiles) + " files moved", {}, "find -type f", {}, 1.5, ""};
    for (int run = 0; run < runs; ++run) {
        moveFiles(tree, "Moved " + std::to_string(run), kMovedFiles);
        moved.baselineSeconds.push_back(findSeconds(tree));
        moved.seconds.push_back(rescanSeconds(summary));
        if (summary.movedFiles != kMovedFiles) {
            bench::say("WARNING: " + std::to_string(summary.movedFiles) + " moved, " +
                       std::to_string(summary.addedFiles) + " added, " +
                       std::to_string(summary.missingFiles) + " missing");
        }
    }
    moved.note = std::to_string(summary.movedFiles) + " moved";
    bench::printTable("Rescan Library (" + std::to_string(files) + " files)", {unchanged, moved});
    return 0;
}
