// meshkeep-loader: reads one model file (3MF with lib3mf, the others with Assimp) and sends the
// meshes back as a loader reply: its message on standard output, its mesh data in the shared
// memory the program gave it as descriptor 3; with --facts it sends only the model's measured
// facts, on standard output. It runs in its own process because the importer can crash or hang
// on some files; the program survives both.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "loader/LoaderReply.h"
#include "loader/MeshFacts.h"
#include "loader/SceneReading.h"
#include "loader/ThreeMfReading.h"
#include "platform/HelperProcess.h"
#include "platform/SharedMemory.h"

int main(int argc, char** argv) {
    const bool measuring = argc == 3 && std::string(argv[1]) == "--facts";
    if (argc != 2 && !measuring) {
        std::fprintf(stderr,
                     "usage: meshkeep-loader MODEL-FILE\n"
                     "       meshkeep-loader --facts MODEL-FILE\n");
        return 2;
    }
    // A crash of the importer is reported by the program; a core file helps nobody.
    platform::disableCoreFiles();
    // The program ends a loader it waits for; this ends one whose program is gone.
    platform::endProcessAfter(std::chrono::seconds(300));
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
        std::string facts;
        try {
            facts = encodeFactsReply(measureModelFile(argv[2]));
        } catch (const std::exception& failure) {
            MeasuredFacts failed;
            failed.problem = failure.what();
            facts = encodeFactsReply(failed);
        }
        const bool sent = replyChannel.send(facts);
        replyChannel.close();
        std::fflush(stderr);
        platform::exitNow(sent ? 0 : 4);
    }
    LoaderReply reply;
    try {
        const std::string path = argv[1];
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
    const bool sent = replyChannel.send(message) && filled;
    // The program reads until the reply is closed: close it at once and leave without freeing
    // the large reply, which only delays the end the program waits for.
    replyChannel.close();
    std::fflush(stderr);
    platform::exitNow(sent ? 0 : 4);
}
