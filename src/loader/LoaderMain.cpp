// meshkeep-loader: reads one model file (3MF with lib3mf, the others with Assimp) and sends the
// meshes back as a loader reply: its message on standard output, its mesh data in the shared
// memory the program gave it as descriptor 3; with --facts it sends only the model's measured
// facts, on standard output, and with --facts and several files one framed reply per file, each
// as soon as that file is measured. It runs in its own process because the importer can crash
// or hang on some files; the program survives both.
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "loader/LoaderReply.h"
#include "loader/MeshFacts.h"
#include "loader/SceneReading.h"
#include "loader/StlReading.h"
#include "loader/ThreeMfReading.h"
#include "platform/HelperProcess.h"
#include "platform/SharedMemory.h"
#include "text/ModelFormats.h"

namespace {

// The program ends a loader it waits for; this ends one whose program is gone.
constexpr std::chrono::seconds kOrphanLifetime{300};

MeasuredFacts measuredOrFailed(const std::string& path) {
    try {
        return measureModelFile(path);
    } catch (const std::exception& failure) {
        MeasuredFacts failed;
        failed.problem = failure.what();
        return failed;
    }
}

// Each file's frame goes out as soon as it is measured, so that whatever ends this process
// midway leaves the program every file done before.
bool sendFramedFacts(platform::ReplyChannel& replyChannel, const std::vector<std::string>& paths) {
    for (std::size_t index = 0; index < paths.size(); ++index) {
        platform::endProcessAfter(kOrphanLifetime);
        if (!replyChannel.send(encodeFactsFrame(index, measuredOrFailed(paths[index])))) {
            return false;
        }
    }
    return true;
}

// The program reads until the reply is closed: close it at once and leave without freeing
// the large reply, which only delays the end the program waits for.
[[noreturn]] void sendAndLeave(platform::ReplyChannel& replyChannel, const std::string& message,
                               bool filled) {
    const bool sent = replyChannel.send(message) && filled;
    replyChannel.close();
    std::fflush(stderr);
    platform::exitNow(sent ? 0 : 4);
}

}  // namespace

int main(int argc, char** argv) {
    const bool measuring = argc >= 3 && std::string(argv[1]) == "--facts";
    if (argc != 2 && !measuring) {
        std::fprintf(stderr,
                     "usage: meshkeep-loader MODEL-FILE\n"
                     "       meshkeep-loader --facts MODEL-FILE [MODEL-FILE ...]\n");
        return 2;
    }
    // A crash of the importer is reported by the program; a core file helps nobody.
    platform::disableCoreFiles();
    platform::endProcessAfter(kOrphanLifetime);
    // Measuring runs in the background, beside a person using the window.
    if (measuring) {
        platform::yieldToForegroundWork();
    }

    // Anything the importer prints goes to standard error; standard output carries the reply only.
    platform::ReplyChannel replyChannel;
    if (!replyChannel.isOpen()) {
        return 3;
    }
    if (measuring) {
        const bool sent =
            argc == 3
                ? replyChannel.send(encodeFactsReply(measuredOrFailed(argv[2])))
                : sendFramedFacts(replyChannel, std::vector<std::string>(argv + 2, argv + argc));
        replyChannel.close();
        std::fflush(stderr);
        platform::exitNow(sent ? 0 : 4);
    }
    const std::string path = argv[1];
    // An STL the loader's own reader takes goes straight from the file into the shared memory.
    if (modelFormatOf(path) == ModelFormat::Stl) {
        if (const std::optional<std::string> message =
                writeStlReply(path, platform::kSharedMemoryDescriptor)) {
            sendAndLeave(replyChannel, *message, true);
        }
    }
    LoaderReply reply;
    try {
        reply = isThreeMfPath(path) ? readThreeMfFile(path) : readSceneFile(path);
    } catch (const std::exception& failure) {
        reply = LoaderReply();
        reply.error = failure.what();
    }
    std::string message;
    std::string problem;
    try {
        message = encodeReplyMessage(reply);
    } catch (const std::exception& failure) {
        reply = LoaderReply();
        reply.error = failure.what();
        message = encodeReplyMessage(reply);
    }
    // The mesh data goes straight from the meshes into the shared memory, once.
    const bool filled = platform::fillAndSeal(
        platform::kSharedMemoryDescriptor, replyBulkBytes(reply),
        [&reply](std::uint8_t* bulk) { writeReplyBulk(reply, bulk); }, problem);
    if (!filled) {
        std::fprintf(stderr, "meshkeep-loader: %s\n", problem.c_str());
    }
    // Sent even so: the program refuses a reply whose loader failed, and a reader of the bytes
    // alone (the fuzzer's seeds) still gets them.
    sendAndLeave(replyChannel, message, filled);
}
