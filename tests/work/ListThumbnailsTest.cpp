/*
 * Checks, with no window, how ListThumbnails has pictures made into a ThumbnailCache, and how it
 * copes with crashes, unusable cache files and too little memory. The tests with a pool copy small
 * models into a temporary folder, call showing() with the whole list in view and run the event
 * loop until the work is done. ListThumbnails lives in an inner block there, so that it ends
 * before the pool and the checks after the block see what it leaves. The remaining tests start no
 * process: they build a job with thumbnailerJob() and read its limit, or hand its finished
 * callback a made-up ending.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "background/BackgroundPool.h"
#include "loader/LoaderLimits.h"
#include "support/GuiSupport.h"
#include "support/PngBytes.h"
#include "support/TemporaryFolder.h"
#include "support/TestSupport.h"
#include "support/WatchedFifo.h"
#include "work/ListThumbnails.h"

namespace fs = std::filesystem;

namespace {

using testing_support::runEventsUntil;

using testing_support::CapturedStream;
using testing_support::TemporaryFolder;
using testing_support::WatchedFifo;

const std::string kThumbnailer = std::string(MESHKEEP_RUNTIME_DIR) + "/meshkeep-thumbnailer";

// The real thumbnailer's serving form, file by file, that crashes on any file whose name says
// "crash"; each start is logged.
std::string crashingThumbnailer(const TemporaryFolder& folder) {
    // Requests come as pairs of NUL-ended paths, input then output, so a path may hold spaces;
    // each pair is answered by one line. The signal goes to $$, the serving shell itself, so a
    // crash ends the whole program and leaves the rest of its batch unanswered. "run" is logged
    // before the loop, which makes the log count program starts and not files.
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
    // The pool starts the script as a program, so it needs the execute permission.
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

// `names` copied from a small model into the folder's "models".
std::vector<std::string> modelCopies(const TemporaryFolder& folder,
                                     const std::vector<std::string>& names) {
    // The paths come back in the order of `names`, and the tests index them by it. Names must
    // differ, because copy_file throws when the target exists already.
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        const fs::path copy = folder / "models" / name;
        fs::create_directories(copy.parent_path());
        fs::copy_file(std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/tetrahedron_ascii.stl", copy);
        paths.push_back(copy.string());
    }
    return paths;
}

// Both functions hold `paths` by reference, so the vector must outlive the list and a temporary
// must not be passed. An index past the end gives a null pointer.
ThumbnailedList listOf(const std::vector<std::string>& paths) {
    ThumbnailedList list;
    list.size = [&paths] { return paths.size(); };
    list.pathAt = [&paths](std::size_t index) {
        return index < paths.size() ? &paths[index] : nullptr;
    };
    return list;
}

// Counts newlines, so a last line without one is left out. A file that doesn't exist counts as 0,
// which here means no thumbnailer was ever started.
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
    // One worker makes the number of program starts predictable. The pool is declared outside the
    // block because ListThumbnails works through it until its own end.
    BackgroundPool pool(1);
    {
        ListThumbnails thumbnails(pool, cache);
        // The whole list in view, asked of the one worker in one batch.
        thumbnails.showing(listOf(paths), 0, paths, &paths);
        // Besides settling, the wait asks for the last file's picture: c.stl comes after the crash
        // in the batch, so it is current only once the files left over have been asked again.
        ASSERT_TRUE(runEventsUntil([&] {
            return thumbnails.settled() &&
                   cache.lookup(paths[3], ThumbnailSize::Normal).state == ThumbnailState::Current;
        }));
    }
    EXPECT_EQ(cache.lookup(paths[0], ThumbnailSize::Normal).state, ThumbnailState::Current);
    EXPECT_EQ(cache.lookup(paths[1], ThumbnailSize::Normal).state, ThumbnailState::Failed);
    EXPECT_EQ(cache.lookup(paths[2], ThumbnailSize::Normal).state, ThumbnailState::Current);
    // The first thumbnailer ended on the crash; one more drew that file alone under the full
    // address space and crashed again, and one more made the two the first never reached.
    EXPECT_EQ(linesOf(folder / "runs.log"), 3);
    EXPECT_TRUE(testing_support::noChildLeft());
}

TEST(ListThumbnails, OneThumbnailerStaysRunningForBatchAfterBatchAndEndsWithThePictures) {
    const TemporaryFolder folder;
    std::vector<std::string> names;
    // Two full batches and one file over, so that a third batch is needed whatever the batch size:
    // with 8 files to a batch this would be 17 files, as 8, 8 and 1. The space in the names also
    // goes through the request protocol.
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
        // Checked while ListThumbnails still exists: the idle program is kept for a next batch,
        // and the count must fall to 0 once the block ends.
        EXPECT_EQ(pool.keptPrograms(), 1u);
    }
    // Three batches, one thumbnailer; the pictures' end ended it.
    EXPECT_EQ(linesOf(folder / "runs.log"), 1);
    EXPECT_EQ(pool.keptPrograms(), 0u);
    EXPECT_TRUE(testing_support::noChildLeft());
}

// The bytes of a current picture of `source`, as the thumbnailer writes them.
std::string currentPicture(const TemporaryFolder& folder, const ThumbnailSource& source) {
    // At 8 by 8 pixels the picture is far smaller than a real thumbnail, so one left in the cache
    // cannot pass for a newly made one when the test checks the width. The texts tie it to
    // `source`; without them it would be out of date and not just damaged.
    RgbaImage image;
    image.width = 8;
    image.height = 8;
    image.pixels.assign(8 * 8 * 4, 200);
    // The same file is written over at each call, which is fine because its bytes are read back
    // before returning.
    const fs::path written = folder / "written.png";
    EXPECT_TRUE(writePngFile(written.string(), image, thumbnailTexts(source)));
    return testing_support::readFile(written);
}

TEST(ListThumbnails, APictureOrFailureRecordInTheCacheThatCannotBeUsedIsToldAndMadeAgain) {
    const TemporaryFolder folder;
    const std::vector<std::string> paths =
        modelCopies(folder, {"fifo.stl", "huge.stl", "cut.stl", "checksum.stl", "fifo-record.stl"});
    const ThumbnailCache cache((folder / "cache").string(), kThumbnailer);
    std::vector<std::unique_ptr<WatchedFifo>> fifos;
    std::vector<std::string> unusable;
    for (const std::string& path : paths) {
        const ThumbnailSource source = thumbnailSourceOf(path);
        const std::string picture = currentPicture(folder, source);
        const std::string name = fs::path(path).filename().string();
        // For this model the failure record is the FIFO and neither size has a picture, so the
        // list has to get past the record to have one made.
        if (name == "fifo-record.stl") {
            const fs::path record = cache.failurePath(source.uri);
            fs::create_directories(record.parent_path());
            fifos.push_back(std::make_unique<WatchedFifo>(record));
            unusable.push_back(record.string());
            continue;
        }
        // In the places of both sizes, whichever the list reads.
        for (const ThumbnailSize size : {ThumbnailSize::Normal, ThumbnailSize::Large}) {
            const fs::path place = cache.picturePath(source.uri, size);
            fs::create_directories(place.parent_path());
            unusable.push_back(place.string());
            std::string bytes = picture;
            if (name == "fifo.stl") {
                // The FIFO is the cache entry itself. Skipping the write below matters: opening a
                // FIFO to write waits for a reader, and the test would hang.
                fifos.push_back(std::make_unique<WatchedFifo>(place));
                continue;
            }
            if (name == "huge.stl") {
                // The header claims 60000 by 60000 pixels over the data of an 8 by 8 picture. At
                // four bytes a pixel that would be 14.4 GB, so a reader has to refuse it before
                // making room for the pixels.
                bytes = testing_support::withClaimedSize(picture, 60000, 60000);
            } else if (name == "cut.stl") {
                // A PNG closes with a 12-byte IEND chunk, so cutting 20 bytes removes that and the
                // last 8 bytes of what stands before it.
                bytes.resize(bytes.size() - 20);
            } else {
                // The chunk's data begins 4 bytes after the start of "IDAT", so + 6 is its third
                // byte. Flipping one bit there leaves every length right but no longer matches the
                // chunk's checksum.
                bytes[bytes.find("IDAT") + 6] ^= 0x10;
            }
            // The write takes a path relative to the temporary folder, and the cache lies inside
            // it.
            folder.write(fs::relative(place, folder.path()).string(), bytes);
        }
    }
    BackgroundPool pool(2);
    // Capturing starts before ListThumbnails exists, so that no message about an ignored file is
    // missed.
    const CapturedStream errors(std::cerr);
    {
        ListThumbnails thumbnails(pool, cache);
        thumbnails.showing(listOf(paths), 0, paths, &paths);
        ASSERT_TRUE(runEventsUntil([&] {
            return std::all_of(paths.begin(), paths.end(), [&](const std::string& path) {
                return thumbnails.smallPicture(path).state == PictureState::Ready;
            });
        })) << errors.text();
        // The preview's picture as well, for each file under the pointer in turn.
        for (const std::string& path : paths) {
            // One file is under the pointer at a time, so each large picture is waited for before
            // the next file is hovered.
            thumbnails.hovering(path);
            ASSERT_TRUE(runEventsUntil([&] {
                return thumbnails.largePicture(path).state == PictureState::Ready;
            })) << path;
            // Read back from the cache and not from memory: this proves that the unusable file was
            // replaced on disk.
            const PngFile made =
                cache.readPicture(thumbnailSourceOf(path).uri, ThumbnailSize::Large);
            ASSERT_TRUE(made.read) << path;
            EXPECT_EQ(made.image.width, thumbnailPixels(ThumbnailSize::Large)) << path;
        }
    }
    // Opening a FIFO to read would wait for a writer that never comes, so the entry has to be
    // turned down without being opened.
    for (const auto& fifo : fifos) {
        EXPECT_FALSE(fifo->opened()) << fifo->path();
    }
    // Each unusable file the list came upon is told, in one line.
    std::size_t told = 0;
    // rfind from position 0 matches at the start of the line alone. `unusable` holds 9 places, two
    // for each of four models and one record, but the test asks for no more than one message a
    // model, 5 in all.
    for (const std::string& line : errors.lines()) {
        const auto named = std::find_if(unusable.begin(), unusable.end(), [&](const auto& file) {
            return line.rfind("Thumbnail cache: ignoring " + file + ": ", 0) == 0;
        });
        told += named != unusable.end();
    }
    EXPECT_GE(told, paths.size()) << errors.text();
    EXPECT_TRUE(testing_support::noChildLeft());
}

}  // namespace

namespace {

TEST(ThumbnailerJob, SmallFilesGetTheSmallAddressSpaceAndOthersTheFull) {
    const ThumbnailCache cache("/nonexistent/cache", kThumbnailer);
    // The job is built and never run, so the paths needn't exist. There has to be one picture path
    // for each source.
    const auto limitOf = [&cache](std::vector<ThumbnailSource> sources,
                                  AddressSpace addressSpace = AddressSpace()) {
        const std::vector<std::string> pictures(sources.size(), "/nonexistent/picture.png");
        return thumbnailerJob(
                   cache, ThumbnailSize::Normal, BackgroundWork::Thumbnails, std::move(sources),
                   pictures, [](const std::vector<PictureOutcome>&) {}, addressSpace)
            .addressSpaceLimit;
    };
    // Filled in by hand, since the limit depends on the stated size and no file of 64 MiB has to
    // be written.
    const auto source = [](const std::string& path, long long size) {
        ThumbnailSource found;
        found.found = true;
        found.path = path;
        found.size = size;
        return found;
    };
    const ThumbnailSource small = source("/m/small.stl", 1 << 20);
    const ThumbnailSource large = source("/m/large.stl", 64 << 20);
    EXPECT_EQ(limitOf({small, source("/m/small.3mf", 1 << 20)}), kSmallModelAddressSpaceLimit);
    // One large file is enough to give the whole batch the full limit, even beside a small one.
    EXPECT_EQ(limitOf({small, large}), kLoaderAddressSpaceLimit);
    // Full overrides the sizes: a small file gets the full limit too, as a retry alone needs. With
    // BySizes, the second value takes the place of the usual small limit, here 64 MiB.
    EXPECT_EQ(limitOf({small}, AddressSpace{AddressSpace::Full}), kLoaderAddressSpaceLimit);
    EXPECT_EQ(limitOf({small}, AddressSpace{AddressSpace::BySizes, 64 << 20}), std::size_t(64)
                                                                                   << 20);
}

// One way for the thumbnailer to end, and what the job must then tell for its single file. `name`
// becomes part of the test's name, so it has to be unique and made of letters and digits.
struct EndingCase {
    const char* name;
    platform::ChildEnding ending;
    int exitCode;
    const char* output;
    PictureOutcome expected;
};

class ThumbnailerEnding : public testing::TestWithParam<EndingCase> {};

// Under the small address space a failure the want of memory may cause is drawn again alone; a
// time limit is no want of memory, and waiting it out twice would only double the wait.
TEST_P(ThumbnailerEnding, UnderTheSmallAddressSpaceRetriesAllButATimeLimit) {
    const TemporaryFolder folder;
    const std::string model = modelCopies(folder, {"model.stl"}).front();
    const ThumbnailCache cache((folder / "cache").string(), kThumbnailer);
    const ThumbnailSource source = thumbnailSourceOf(model);
    ASSERT_TRUE(source.found);
    std::vector<PictureOutcome> outcomes;
    BackgroundJob job =
        thumbnailerJob(cache, ThumbnailSize::Normal, BackgroundWork::Thumbnails, {source},
                       {cache.picturePath(source.uri, ThumbnailSize::Normal)},
                       [&outcomes](const std::vector<PictureOutcome>& told) { outcomes = told; });
    // The retry rule belongs to the small limit, so the cases below would mean nothing if the
    // model had been given the full one.
    ASSERT_EQ(job.addressSpaceLimit, kSmallModelAddressSpaceLimit);
    platform::ChildOutcome ended;
    ended.ending = GetParam().ending;
    ended.exitCode = GetParam().exitCode;
    ended.output = GetParam().output;
    const CapturedStream quiet(std::cerr);
    // Called directly with the made-up ending. The outcomes are told within this call, so no event
    // loop has to run before they are checked.
    job.finished(ended);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], GetParam().expected);
    // Only a failure that is kept is recorded.
    EXPECT_EQ(cache.lookup(model, ThumbnailSize::Normal).state,
              GetParam().expected == PictureOutcome::NoPicture ? ThumbnailState::Failed
                                                               : ThumbnailState::Missing);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ThumbnailerEnding,
    testing::Values(
        EndingCase{"Crash", platform::ChildEnding::Signalled, 0, "", PictureOutcome::RetryAlone},
        EndingCase{"FailingExit", platform::ChildEnding::Exited, 3, "", PictureOutcome::RetryAlone},
        EndingCase{"Reason", platform::ChildEnding::Exited, 1, "failed: no memory\n",
                   PictureOutcome::RetryAlone},
        EndingCase{"TimeLimit", platform::ChildEnding::TimedOut, 0, "", PictureOutcome::NoPicture}),
    [](const testing::TestParamInfo<EndingCase>& ending) {
        return std::string(ending.param.name);
    });

TEST(ListThumbnails, AFileThatFailsUnderTheSmallAddressSpaceIsDrawnAloneUnderTheFullOne) {
    const TemporaryFolder folder;
    std::vector<std::string> paths = modelCopies(folder, {"a.stl", "b.stl", "c.stl"});
    // Becomes paths[3]: a model cut off after a bare facet, which no amount of memory can make
    // drawable.
    paths.push_back(folder.write("models/broken.stl", "solid broken\nfacet\n").string());
    const ThumbnailCache cache((folder / "cache").string(), kThumbnailer);
    BackgroundPool pool(2);
    {
        ListThumbnails thumbnails(pool, cache);
        // Too little for the thumbnailer to draw anything at all.
        thumbnails.smallAddressSpace = std::size_t(64) << 20;
        CapturedStream quiet(std::cerr);
        // The limit has to be set before this call, as it is here that the files are asked for.
        thumbnails.showing(listOf(paths), 0, paths, &paths);
        // A failure under the small limit is not recorded, so a Failed state for the broken file
        // shows that its second try, alone under the full limit, is over as well.
        ASSERT_TRUE(runEventsUntil([&] {
            return thumbnails.settled() && thumbnails.picturesBeingMade() == 0 &&
                   cache.lookup(paths[3], ThumbnailSize::Normal).state == ThumbnailState::Failed;
        }));
    }
    // With 64 MiB nothing could be drawn in the batch, so current pictures of these three must
    // come from their tries alone.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cache.lookup(paths[i], ThumbnailSize::Normal).state, ThumbnailState::Current)
            << paths[i];
    }
    // A file broken whatever its memory keeps its failure.
    EXPECT_EQ(cache.lookup(paths[3], ThumbnailSize::Normal).state, ThumbnailState::Failed);
    EXPECT_TRUE(testing_support::noChildLeft());
}

}  // namespace
