// Asking a serving thumbnailer for a few pictures, and reading its answers.
#include "work/ThumbnailJobs.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Text after the last newline is left out, as it may be an answer cut short: "ok\nfa" gives the
// single line "ok".
std::vector<std::string> completeLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = output.find('\n'); end != std::string::npos;
         end = output.find('\n', start)) {
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Line i of the output answers source i, so the first source without a line is the one being drawn
// when the thumbnailer ended. With three sources, the output "ok\n" and a crash, file 0 goes to
// the cache as a success, file 1 counts as failed and file 2 stays NotReached.
std::vector<PictureOutcome> outcomesOf(const ThumbnailCache& cache, ThumbnailSize size,
                                       const std::vector<ThumbnailSource>& sources,
                                       const platform::ChildOutcome& outcome,
                                       bool smallAddressSpace) {
    using platform::ChildEnding;
    std::vector<PictureOutcome> outcomes(sources.size(), PictureOutcome::NotReached);
    if (outcome.ending == ChildEnding::NotStarted) {
        // No thumbnailer says nothing about the files: no picture, and nothing recorded.
        std::fill(outcomes.begin(), outcomes.end(), PictureOutcome::NoPicture);
        return outcomes;
    }
    const std::vector<std::string> lines = completeLines(outcome.output);
    // After an exit with 0 or 1 no unanswered file is blamed: they all stay NotReached and may be
    // asked for again.
    const bool endedByItself =
        outcome.ending == ChildEnding::Exited && (outcome.exitCode == 0 || outcome.exitCode == 1);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        bool failed = false;
        // A failure the want of memory may cause: not a time limit.
        bool mayWantMemory = false;
        if (i < lines.size()) {
            failed = lines[i] != "ok";
            mayWantMemory = failed;
        } else if (i == lines.size() && !endedByItself) {
            // The file it was drawing when it crashed or ran out of time.
            failed = true;
            mayWantMemory = outcome.ending != ChildEnding::TimedOut;
        } else {
            continue;
        }
        // This has to come before tookPicture, which is told of failures too: a failure that more
        // memory may cure must not reach the cache.
        if (mayWantMemory && smallAddressSpace) {
            outcomes[i] = PictureOutcome::RetryAlone;
            continue;
        }
        // An "ok" whose picture the cache does not take leaves the file NotReached, since neither
        // branch applies.
        if (cache.tookPicture(sources[i], size, failed)) {
            outcomes[i] = PictureOutcome::Made;
        } else if (failed) {
            outcomes[i] = PictureOutcome::NoPicture;
        }
    }
    return outcomes;
}

}  // namespace

BackgroundJob thumbnailerJob(const ThumbnailCache& cache, ThumbnailSize size, BackgroundWork work,
                             std::vector<ThumbnailSource> sources,
                             const std::vector<std::string>& pictures,
                             std::function<void(const std::vector<PictureOutcome>&)> done,
                             AddressSpace addressSpace) {
    BackgroundJob job;
    job.work = work;
    if (addressSpace.kind == AddressSpace::Full) {
        job.addressSpaceLimit = kLoaderAddressSpaceLimit;
    } else {
        std::vector<ModelFileSize> sizes;
        for (const ThumbnailSource& source : sources) {
            sizes.push_back({source.path, source.found ? source.size : -1});
        }
        job.addressSpaceLimit = addressSpaceLimitFor(sizes, addressSpace.small);
    }
    // Taken from the limit, not from the kind: sizes may also lead to the full limit, and a
    // failure there is final. A job under AddressSpace::Full therefore gives no RetryAlone, which
    // keeps a file from being retried without end.
    const bool smallAddressSpace = job.addressSpaceLimit < kLoaderAddressSpaceLimit;
    job.program = cache.thumbnailer();
    job.arguments = ThumbnailCache::servingArguments(size);
    job.input = ThumbnailCache::servingRequest(sources, pictures);
    job.keepProgram = true;
    // Each file has the whole limit: every answer starts it again.
    job.timeLimit = kThumbnailerTimeLimit;
    // Newlines are counted from the start of the output at each call, and `answered` keeps the
    // last count. With four files asked, going from one line to two is Advanced, four is Done and
    // five is Refused. The size is read here, before `sources` is moved into `finished` below.
    job.progress = [asked = sources.size(),
                    answered = std::size_t(0)](const std::string& output) mutable {
        const auto lines = static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
        if (lines > asked) {
            return OutputProgress::Refused;
        }
        if (lines == asked) {
            return OutputProgress::Done;
        }
        const bool advanced = lines > answered;
        answered = lines;
        return advanced ? OutputProgress::Advanced : OutputProgress::Unchanged;
    };
    job.finished = [cache, size, sources = std::move(sources), done = std::move(done),
                    smallAddressSpace](platform::ChildOutcome outcome) {
        done(outcomesOf(cache, size, sources, outcome, smallAddressSpace));
    };
    return job;
}
