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

// The several-files form of the real thumbnailer, file by file, that crashes on any file
// whose name says "crash"; each run is logged.
std::string crashingThumbnailer(const TemporaryFolder& folder) {
    const fs::path script = folder.write("thumbnailer.sh",
                                         "#!/bin/sh\n"
                                         "echo run >> '" +
                                             (folder / "runs.log").string() +
                                             "'\n"
                                             "size=$2; shift 2; pairs=$(($# / 2))\n"
                                             "while [ $# -gt 0 ]; do\n"
                                             "  case \"$1\" in *crash*) kill -SEGV $$;; esac\n"
                                             "  if '" +
                                             kThumbnailer +
                                             "' -s \"$size\" \"$1\" \"$2\" 2>/dev/null;"
                                             " then r=ok; else r='failed: no'; fi\n"
                                             "  [ \"$pairs\" -gt 1 ] && echo \"$r\"\n"
                                             "  shift 2\n"
                                             "done\n");
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

int linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return static_cast<int>(std::count(all.begin(), all.end(), '\n'));
}

TEST(ListThumbnails, ACrashOnOneFileOfABatchRecordsItsFailureAndTheFilesAfterItAreAskedAgain) {
    const TemporaryFolder folder;
    std::vector<std::string> paths;
    for (const char* name : {"a.stl", "crash.stl", "b.stl", "c.stl"}) {
        const fs::path copy = folder / "models" / name;
        fs::create_directories(copy.parent_path());
        fs::copy_file(std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/tetrahedron_ascii.stl", copy);
        paths.push_back(copy.string());
    }
    const ThumbnailCache cache((folder / "cache").string(), crashingThumbnailer(folder));
    BackgroundPool pool(1);
    {
        ListThumbnails thumbnails(pool, cache);
        ThumbnailedList list;
        list.size = [&paths] { return paths.size(); };
        list.pathAt = [&paths](std::size_t index) {
            return index < paths.size() ? &paths[index] : nullptr;
        };
        // No line in view: the whole list goes through the feed, in one batch.
        thumbnails.showing(list, 0, {}, &paths);
        ASSERT_TRUE(runEventsUntil([&] {
            return thumbnails.settled() &&
                   cache.lookup(paths[3], ThumbnailSize::Large).state == ThumbnailState::Current;
        }));
    }
    EXPECT_EQ(cache.lookup(paths[0], ThumbnailSize::Large).state, ThumbnailState::Current);
    EXPECT_EQ(cache.lookup(paths[1], ThumbnailSize::Large).state, ThumbnailState::Failed);
    EXPECT_EQ(cache.lookup(paths[2], ThumbnailSize::Large).state, ThumbnailState::Current);
    // The first run ended on the crash; one more made the two it never reached.
    EXPECT_EQ(linesOf(folder / "runs.log"), 2);
    EXPECT_TRUE(testing_support::noChildLeft());
}

}  // namespace
