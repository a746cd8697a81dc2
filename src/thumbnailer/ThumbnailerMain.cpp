// meshkeep-thumbnailer: draws one model file into a PNG, without any display, as file managers
// and Meshkeep's thumbnail cache call it: meshkeep-thumbnailer -s SIZE INPUT OUTPUT, where
// INPUT is a path or a file:// URI. A file that cannot be read or drawn leaves OUTPUT alone and
// ends with one line on standard error. Several pairs (-s SIZE INPUT OUTPUT INPUT OUTPUT ...)
// are drawn in one context, each within the time limit on its own, with one result line per
// file on standard output: "ok" or "failed: REASON".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "loader/SceneReading.h"
#include "loader/ThreeMfReading.h"
#include "platform/HelperProcess.h"
#include "thumbnailer/ThumbnailPicture.h"
#include "thumbnails/ThumbnailCache.h"
#include "viewer/LoaderRun.h"

namespace {

constexpr int kLargestPicture = 2048;

// An importer's message may run over several lines or end in blanks; the caller reads one line.
std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

int fail(const std::string& input, const std::string& reason) {
    std::fprintf(stderr, "meshkeep-thumbnailer: %s: %s\n", oneLine(input).c_str(),
                 oneLine(reason).c_str());
    std::fflush(stderr);
    return 1;
}

const std::chrono::seconds kTimeLimitPerFile =
    std::chrono::duration_cast<std::chrono::seconds>(kLoaderTimeLimit);

int pictureSize(const std::string& text) {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const int size = std::stoi(text);
    return size >= 1 && size <= kLargestPicture ? size : 0;
}

// Reads the model and draws it; what went wrong comes back as the picture's problem.
ThumbnailPicture pictureOf(const std::string& path, int size,
                           std::optional<OffscreenContext>& context) {
    try {
        const bool threeMf = isThreeMfPath(path);
        LoaderReply reply = threeMf ? readThreeMfFile(path) : readSceneFile(path);
        if (!reply.loaded) {
            ThumbnailPicture unread;
            unread.problem = reply.error.empty() ? "the file cannot be read" : reply.error;
            return unread;
        }
        // Made for the first file read, and kept for the files after it.
        if (!context) {
            context.emplace();
        }
        return drawThumbnail(std::move(reply), size, threeMf, *context);
    } catch (const std::exception& failure) {
        ThumbnailPicture failed;
        failed.problem = failure.what();
        return failed;
    }
}

// Draws INPUT into OUTPUT; the empty string when it did, else why not.
std::string makePicture(const std::string& input, const std::string& output, int size,
                        std::optional<OffscreenContext>& context) {
    const bool isUri = input.find("://") != std::string::npos;
    const std::string path = isUri ? pathOfFileUri(input) : input;
    if (path.empty()) {
        return "not a local file";
    }
    const ThumbnailSource source = thumbnailSourceOf(path);
    if (!source.found) {
        return "no such readable file";
    }
    ThumbnailPicture picture = pictureOf(source.path, size, context);
    if (!picture.drawn) {
        return picture.problem.empty() ? "the file cannot be drawn" : picture.problem;
    }
    if (!writePngFile(output, picture.image, thumbnailTexts(source))) {
        return "cannot write " + output;
    }
    return std::string();
}

// The several-files form: a file that fails is told and the next one drawn.
int makePictures(char** pairs, int pairCount, int size, platform::ReplyChannel& results) {
    std::optional<OffscreenContext> context;
    int status = 0;
    for (int i = 0; i < pairCount; ++i) {
        // Each file has the whole limit: a slow one does not cut short those after it.
        platform::endProcessAfter(kTimeLimitPerFile);
        const std::string input = pairs[2 * i];
        const std::string problem = makePicture(input, pairs[2 * i + 1], size, context);
        if (!problem.empty()) {
            status = fail(input, problem);
        }
        if (!results.send(problem.empty() ? "ok\n" : "failed: " + oneLine(problem) + "\n")) {
            return 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const bool pairsGiven = argc >= 5 && (argc - 3) % 2 == 0;
    const int size = pairsGiven && std::string(argv[1]) == "-s" ? pictureSize(argv[2]) : 0;
    if (size == 0) {
        std::fprintf(stderr,
                     "usage: meshkeep-thumbnailer -s SIZE INPUT-URI-OR-PATH OUTPUT "
                     "[INPUT-URI-OR-PATH OUTPUT ...]\n");
        return 2;
    }
    // The loader's limits: a file that would take the machine fails here instead.
    platform::disableCoreFiles();
    platform::endProcessAfter(kTimeLimitPerFile);
    platform::limitAddressSpace(kLoaderAddressSpaceLimit);
    const int pairCount = (argc - 3) / 2;
    if (pairCount > 1) {
        // Standard output carries the results; the importer's and the driver's talk goes nowhere.
        platform::ReplyChannel results;
        platform::silenceStandardOutput();
        return makePictures(argv + 3, pairCount, size, results);
    }
    // The importer and the driver talk on standard output; nobody reads it here.
    platform::silenceStandardOutput();
    std::optional<OffscreenContext> context;
    const std::string problem = makePicture(argv[3], argv[4], size, context);
    return problem.empty() ? 0 : fail(argv[3], problem);
}
