// meshkeep-thumbnailer: draws one model file into a PNG, without any display, as file managers
// and Meshkeep's thumbnail cache call it: meshkeep-thumbnailer -s SIZE INPUT OUTPUT, where
// INPUT is a path or a file:// URI. A file that cannot be read or drawn leaves OUTPUT alone and
// ends with one line on standard error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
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

int pictureSize(const std::string& text) {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const int size = std::stoi(text);
    return size >= 1 && size <= kLargestPicture ? size : 0;
}

// Reads the model and draws it; what went wrong comes back as the picture's problem.
ThumbnailPicture pictureOf(const std::string& path, int size) {
    try {
        const bool threeMf = isThreeMfPath(path);
        LoaderReply reply = threeMf ? readThreeMfFile(path) : readSceneFile(path);
        if (!reply.loaded) {
            ThumbnailPicture unread;
            unread.problem = reply.error.empty() ? "the file cannot be read" : reply.error;
            return unread;
        }
        return drawThumbnail(std::move(reply), size, threeMf);
    } catch (const std::exception& failure) {
        ThumbnailPicture failed;
        failed.problem = failure.what();
        return failed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int size = argc == 5 && std::string(argv[1]) == "-s" ? pictureSize(argv[2]) : 0;
    if (size == 0) {
        std::fprintf(stderr, "usage: meshkeep-thumbnailer -s SIZE INPUT-URI-OR-PATH OUTPUT\n");
        return 2;
    }
    const std::string input = argv[3];
    const std::string output = argv[4];
    // The loader's limits: a file that would take the machine fails here instead.
    platform::disableCoreFiles();
    platform::endProcessAfter(std::chrono::duration_cast<std::chrono::seconds>(kLoaderTimeLimit));
    platform::limitAddressSpace(kLoaderAddressSpaceLimit);
    // The importer and the driver talk on standard output; nobody reads it here.
    platform::silenceStandardOutput();

    const bool isUri = input.find("://") != std::string::npos;
    const std::string path = isUri ? pathOfFileUri(input) : input;
    if (path.empty()) {
        return fail(input, "not a local file");
    }
    const ThumbnailSource source = thumbnailSourceOf(path);
    if (!source.found) {
        return fail(input, "no such readable file");
    }
    ThumbnailPicture picture = pictureOf(source.path, size);
    if (!picture.drawn) {
        return fail(input, picture.problem);
    }
    if (!writePngFile(output, picture.image, thumbnailTexts(source))) {
        return fail(input, "cannot write " + output);
    }
    return 0;
}
