// meshkeep-thumbnailer: draws one model file into a PNG, without any display, as file managers
// and Meshkeep's thumbnail cache call it: meshkeep-thumbnailer -s SIZE INPUT OUTPUT, where
// INPUT is a path or a file URI. The picture is written into OUTPUT itself, which the caller
// may hold open and read through its own descriptor (as tumbler does). A file that cannot be
// read or drawn, or is over the model budget, leaves OUTPUT alone and ends with one line on
// standard error. With --serve -s SIZE it stays running for the window's background work: it
// reads INPUT and OUTPUT pairs from standard input, each ended by a NUL byte, draws each within
// the time limit on its own, writes each picture beside its OUTPUT and renames it over it, and
// answers each with one line on standard output, "ok" or "failed: REASON", until its input ends.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "drawing/MeshData.h"
#include "loader/LoaderLimits.h"
#include "loader/SceneReading.h"
#include "loader/ThreeMfReading.h"
#include "platform/HelperProcess.h"
#include "text/ModelFormats.h"
#include "thumbnailer/ThumbnailPicture.h"
#include "thumbnails/ThumbnailCache.h"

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

// What a serving thumbnailer keeps of the memory it frees.
constexpr std::size_t kKeptMemory = std::size_t(128) << 20;

int pictureSize(const std::string& text) {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const int size = std::stoi(text);
    return size >= 1 && size <= kLargestPicture ? size : 0;
}

// Reads the model, held to the model budget before its meshes are copied out of the importer
// (a 3MF package once read), and draws it; what went wrong comes back as the picture's problem.
ThumbnailPicture pictureOf(const std::string& path, int size, ThumbnailDrawing& drawing,
                           std::vector<std::string>& missingFiles) {
    const ModelBudget budget = defaultModelBudget();
    const auto overBudget = [&budget](const ReplyCounts& counts) {
        return overBudgetReason(counts, budget);
    };
    ThumbnailPicture unread;
    try {
        const bool threeMf = isThreeMfPath(path);
        LoaderReply reply =
            threeMf ? readThreeMfFile(path) : readSceneFile(path, overBudget, &missingFiles);
        if (reply.loaded) {
            reply.error = overBudget(replyCountsOf(reply.meshes));
        }
        if (!reply.loaded || !reply.error.empty()) {
            unread.problem = reply.error.empty() ? "the file cannot be read" : reply.error;
            return unread;
        }
        return drawing.draw(reply, size, modelDirectory(path));
    } catch (const std::exception& failure) {
        unread.problem = failure.what();
        return unread;
    }
}

// How a picture reaches OUTPUT: into the file itself, for a caller that holds it open, or
// beside it and renamed over it, for the window's own cache, where others read at any time.
enum class Writing { InPlace, Replacing };

// Draws INPUT into OUTPUT; the empty string when it did, else why not.
std::string makePicture(const std::string& input, const std::string& output, int size,
                        ThumbnailDrawing& drawing, Writing writing) {
    const bool isUri = looksLikeUri(input);
    const std::string path = isUri ? pathOfFileUri(input) : input;
    if (path.empty()) {
        return isUri && input.rfind("file:", 0) == 0
                   ? "a file URI whose escapes are broken or stand for a NUL or a \"/\""
                   : "not a local file";
    }
    const ThumbnailSource source = thumbnailSourceOf(path);
    if (!source.found) {
        return "no such readable file";
    }
    std::vector<std::string> missingFiles;
    ThumbnailPicture picture = pictureOf(source.path, size, drawing, missingFiles);
    if (!picture.drawn) {
        return picture.problem.empty() ? "the file cannot be drawn" : picture.problem;
    }
    missingFiles.insert(missingFiles.end(), picture.missingTextures.begin(),
                        picture.missingTextures.end());
    const std::vector<PngText> texts = thumbnailTexts(source, missingFiles);
    const bool written = writing == Writing::InPlace
                             ? writePngFileInPlace(output, picture.image, texts)
                             : writePngFile(output, picture.image, texts);
    if (!written) {
        return "cannot write " + output;
    }
    return std::string();
}

// Under less than the loader's address space a texture may fail for want of memory alone.
void drawWithinTheAddressSpace(ThumbnailDrawing& drawing) {
    const std::size_t limit = platform::addressSpaceLimit();
    drawing.undecodedTextureFails = limit != 0 && limit < kLoaderAddressSpaceLimit;
}

// The serving form: a file that fails is told and the next one drawn; waiting for the next
// request has no time limit, each file has the whole of it.
int servePictures(int size, platform::ReplyChannel& results) {
    // One model's meshes are freed as the next one's are read: a large model's memory is kept
    // for the next instead of being given back and faulted in again, which costs a large model
    // as much as drawing it. The pool ends a thumbnailer left without work within seconds.
    platform::keepFreedMemory(kKeptMemory);
    ThumbnailDrawing drawing;
    drawWithinTheAddressSpace(drawing);
    int status = 0;
    std::string input;
    std::string output;
    while (true) {
        platform::endProcessAfter(std::chrono::seconds(0));
        if (!std::getline(std::cin, input, '\0') || !std::getline(std::cin, output, '\0')) {
            return status;
        }
        platform::endProcessAfter(kTimeLimitPerFile);
        const std::string problem = makePicture(input, output, size, drawing, Writing::Replacing);
        if (!problem.empty()) {
            status = fail(input, problem);
        }
        if (!results.send(problem.empty() ? "ok\n" : "failed: " + oneLine(problem) + "\n")) {
            return 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool serving = argc == 4 && std::string(argv[1]) == "--serve";
    const int sizeAt = serving ? 2 : 1;
    const bool shapeRight = serving || argc == 5;
    const int size =
        shapeRight && std::string(argv[sizeAt]) == "-s" ? pictureSize(argv[sizeAt + 1]) : 0;
    if (size == 0) {
        std::fprintf(stderr,
                     "usage: meshkeep-thumbnailer -s SIZE INPUT-URI-OR-PATH OUTPUT, or "
                     "--serve -s SIZE with INPUT and OUTPUT pairs on standard input, each ended "
                     "by a NUL byte\n");
        return 2;
    }
    // The loader's limits: a file that would take the machine fails here instead.
    platform::disableCoreFiles();
    platform::endProcessAfter(kTimeLimitPerFile);
    platform::limitAddressSpace(kLoaderAddressSpaceLimit);
    if (serving) {
        // Standard output carries the results; the importer's and the driver's talk goes nowhere.
        platform::ReplyChannel results;
        platform::silenceStandardOutput();
        return servePictures(size, results);
    }
    // The importer and the driver talk on standard output; nobody reads it here.
    platform::silenceStandardOutput();
    ThumbnailDrawing drawing;
    drawWithinTheAddressSpace(drawing);
    const std::string problem = makePicture(argv[3], argv[4], size, drawing, Writing::InPlace);
    return problem.empty() ? 0 : fail(argv[3], problem);
}
