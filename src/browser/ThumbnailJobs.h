// One job of the background pool for a kept thumbnailer: several files drawn into the cache.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "browser/BackgroundPool.h"
#include "thumbnails/ThumbnailCache.h"

// What became of one file of a thumbnailer's job.
enum class PictureOutcome {
    Made,        // a current picture is in the cache
    NoPicture,   // the thumbnailer failed on it (recorded), or no thumbnailer could start
    NotReached,  // the thumbnailer ended before it: it may be asked for again
};

// A job that asks one serving thumbnailer of `size` for pictures of `sources`, written to
// `pictures` (as ThumbnailCache::pictureToMake gave them). `done` is told each file's outcome,
// in order, from the event loop; a crash or a time limit fails the file being drawn alone.
BackgroundJob thumbnailerJob(const ThumbnailCache& cache, ThumbnailSize size, BackgroundWork work,
                             std::vector<ThumbnailSource> sources,
                             const std::vector<std::string>& pictures,
                             std::function<void(const std::vector<PictureOutcome>&)> done);
