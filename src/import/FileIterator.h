// FileIterator: the recursive walk that collects the paths an import considers.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "text/PackedPaths.h"
#include "text/TextConversions.h"

// Counts every regular file a walk collects; reset before each import.
extern std::atomic<int> filesProcessed;

// Called with the running count while a walk collects files.
using WalkProgress = std::function<void(int filesSoFar)>;
// Asked before each entry; true ends the walk there, keeping what was collected.
using WalkStop = std::function<bool()>;

// An entry a walk passed over, and why, in words for the person who imported the folder.
struct SkippedPath {
    std::string path;
    std::string reason;
};

// Collects the full path of every regular file below a directory.
class FileIterator {
public:
    virtual ~FileIterator() = default;

    // Appends every regular file below `root` to `foundFiles` and counts it in `counter`.
    // Symbolic links to folders are not entered; folders that cannot be read are reported and
    // skipped. Nothing escapes: every failure ends as a line on standard error.
    void iterateDirectory(WideString root, std::atomic<int>& counter,
                          std::vector<WideString>& foundFiles,
                          const WalkProgress& progress = WalkProgress(),
                          const WalkStop& stopRequested = WalkStop());
    // The same walk with the paths in UTF-8, packed in one list, as an import stages them: at a
    // million files a UTF-16 string apiece would be the largest thing the import holds.
    void iterateDirectory(WideString root, std::atomic<int>& counter, PackedPaths& foundFiles,
                          const WalkProgress& progress = WalkProgress(),
                          const WalkStop& stopRequested = WalkStop());

    // The entries the last walk reported on standard error and passed over: folders that could
    // not be read, names that are not valid UTF-8, entries whose type could not be learnt (a
    // path too long among them).
    std::size_t skippedEntries() const { return skippedPaths_.size(); }
    // The same entries, each with its path (as the file system gave it) and its reason.
    const std::vector<SkippedPath>& skippedPaths() const { return skippedPaths_; }

private:
    std::vector<SkippedPath> skippedPaths_;
};
