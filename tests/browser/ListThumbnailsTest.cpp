/*
 * Checks how a list's pictures are made in batches by a thumbnailer process that stays running
 * between batches and is replaced after a crash. A script wraps the real thumbnailer, logs each
 * start and kills itself on chosen files, so the lines of its log count the processes started.
 * Each test gives a list to a ListThumbnails with a pool of one worker, pumps events until it
 * settles and compares the cache. The ListThumbnails sits in an inner scope, because its
 * destruction has to come before the check that no child process is left.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "browser/BackgroundPool.h"
#include "browser/ListThumbnails.h"
#include "support/GuiSupport.h"
#include "support/TemporaryFolder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testing_support::runEventsUntil;

using testing_support::TemporaryFolder;

const std::string kThumbnailer = std::string(MESHKEEP_RUNTIME_DIR) + "/meshkeep-thumbnailer";

// The real thumbnailer's serving form, file by file, that crashes on any file whose name says
// "crash"; each start is logged.
std::string crashingThumbnailer(const TemporaryFolder& folder) {
    // The script takes the picture size as its third argument, then reads pairs of input and
    // output paths, each ended by a zero byte, and answers each pair with one line. The log line
    // is written outside the loop, so it counts starts and not files. On a crash the shell kills
    // itself before answering. The paths stand in single quotes, so a folder name with such a
    // quote would break it.
    const fs::path script =
        folder.write("thumbnailer.sh",
                     "#!/bin/bash\n"
                     "echo run >> '" +
                         (folder / "runs.log").string() +
                         "'\n"
                         "size=$3\n"
                         "while IFS= read -r -d '' input && IFS= read -r -d '' output; do\n"
                         "  case \"$input\" in *crash*) kill -SEGV $$;; esac\n"
                         "  if '" +
                         kThumbnailer +
                         "' -s \"$size\" \"$input\" \"$output\" 2>/dev/null;"
                         " then echo ok; else echo 'failed: no'; fi\n"
                         "done\n");
    // The script is started as a program, so it needs the owner's execute permission, which a
    // plainly written file lacks.
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

// `names` copied from a small model into the folder's "models".
std::vector<std::string> modelCopies(const TemporaryFolder& folder,
                                     const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        const fs::path copy = folder / "models" / name;
        fs::create_directories(copy.parent_path());
        // Without an overwrite option copy_file throws when the target exists, so the names given
        // must differ from each other.
        fs::copy_file(std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/tetrahedron_ascii.stl", copy);
        paths.push_back(copy.string());
    }
    return paths;
}

// Both functions hold a reference to the caller's vector, which therefore has to outlive the list.
// An index past the end gives null instead of reading outside the vector.
ThumbnailedList listOf(const std::vector<std::string>& paths) {
    ThumbnailedList list;
    list.size = [&paths] { return paths.size(); };
    list.pathAt = [&paths](std::size_t index) {
        return index < paths.size() ? &paths[index] : nullptr;
    };
    return list;
}

// Counts line ends, so a last line without one is left out, and a file that cannot be opened gives
// 0.
int linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return static_cast<int>(std::count(all.begin(), all.end(), '\n'));
}

TEST(ListThumbnails, ACrashOnOneFileOfABatchRecordsItsFailureAndTheFilesAfterItAreAskedAgain) {
    const TemporaryFolder folder;
    const std::vector<std::string> paths =
        modelCopies(folder, {"a.stl", "crash.stl", "b.stl", "c.stl"});
    const ThumbnailCache cache((folder / "cache").string(), crashingThumbnailer(folder));
    // A single worker keeps the four files in one batch and in order, so the crash falls after
    // a.stl and before b.stl and c.stl.
    BackgroundPool pool(1);
    {
        ListThumbnails thumbnails(pool, cache);
        // The whole list in view, asked of the one worker in one batch.
        thumbnails.showing(listOf(paths), 0, paths, &paths);
        ASSERT_TRUE(runEventsUntil([&] {
            return thumbnails.settled() &&
                   cache.lookup(paths[3], ThumbnailSize::Normal).state == ThumbnailState::Current;
        }));
    }
    EXPECT_EQ(cache.lookup(paths[0], ThumbnailSize::Normal).state, ThumbnailState::Current);
    EXPECT_EQ(cache.lookup(paths[1], ThumbnailSize::Normal).state, ThumbnailState::Failed);
    EXPECT_EQ(cache.lookup(paths[2], ThumbnailSize::Normal).state, ThumbnailState::Current);
    // The first thumbnailer ended on the crash; one more made the two it never reached.
    EXPECT_EQ(linesOf(folder / "runs.log"), 2);
    EXPECT_TRUE(testing_support::noChildLeft());
}

TEST(ListThumbnails, OneThumbnailerStaysRunningForBatchAfterBatchAndEndsWithThePictures) {
    const TemporaryFolder folder;
    std::vector<std::string> names;
    // The smallest number that needs three batches: two full ones and one file over. With batches
    // of 8 this would be 17 files, split 8, 8 and 1.
    for (std::size_t i = 0; i < 2 * kThumbnailBatchFiles + 1; ++i) {
        names.push_back("part " + std::to_string(i) + ".stl");
    }
    const std::vector<std::string> paths = modelCopies(folder, names);
    const ThumbnailCache cache((folder / "cache").string(), crashingThumbnailer(folder));
    BackgroundPool pool(1);
    {
        ListThumbnails thumbnails(pool, cache);
        thumbnails.showing(listOf(paths), 0, paths, &paths);
        ASSERT_TRUE(runEventsUntil([&] { return thumbnails.settled(); }));
        for (const std::string& path : paths) {
            EXPECT_EQ(cache.lookup(path, ThumbnailSize::Normal).state, ThumbnailState::Current)
                << path;
        }
        // Asked while the pictures still exist: the thumbnailer is kept although there is nothing
        // left to draw.
        EXPECT_EQ(pool.keptPrograms(), 1u);
    }
    // Three batches, one thumbnailer; the pictures' end ended it.
    EXPECT_EQ(linesOf(folder / "runs.log"), 1);
    EXPECT_EQ(pool.keptPrograms(), 0u);
    EXPECT_TRUE(testing_support::noChildLeft());
}

}  // namespace
