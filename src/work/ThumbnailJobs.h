// One job of the background pool for a kept thumbnailer: several files drawn into the cache.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "background/BackgroundPool.h"
#include "loader/LoaderLimits.h"
#include "thumbnails/ThumbnailCache.h"

// What became of one file of a thumbnailer's job.
enum class PictureOutcome {
    Made,        // a current picture is in the cache
    NoPicture,   // the thumbnailer failed on it (recorded), or no thumbnailer could start
    NotReached,  // the thumbnailer ended before it: it may be asked for again
    // The thumbnailer failed on it under the small address space, which may be the want of
    // memory: nothing is recorded, and it is to be drawn again alone (AddressSpace::Full).
    RetryAlone,
};

// The address space of a thumbnailer's job: the one its files' sizes give
// (addressSpaceLimitFor, with `small` for the small one), or the full one.
struct AddressSpace {
    enum Kind { BySizes, Full };
    Kind kind = BySizes;
    std::size_t small = kSmallModelAddressSpaceLimit;
};

// A job that asks one serving thumbnailer of `size` for pictures of `sources`, written to
// `pictures` (as ThumbnailCache::pictureToMake gave them). `done` is told each file's outcome,
// in order, from the event loop; a crash or a time limit fails the file being drawn alone.
BackgroundJob thumbnailerJob(const ThumbnailCache& cache, ThumbnailSize size, BackgroundWork work,
                             std::vector<ThumbnailSource> sources,
                             const std::vector<std::string>& pictures,
                             std::function<void(const std::vector<PictureOutcome>&)> done,
                             AddressSpace addressSpace = AddressSpace());
