// meshkeep-loader: reads one model file (3MF with lib3mf, the others with Assimp) and writes the
// meshes to standard output as a loader reply, or with --facts only the model's measured facts. It
// runs in its own process because the importer can crash or hang on some files; the program
// survives both.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "loader/LoaderReply.h"
#include "loader/MeshFacts.h"
#include "loader/SceneReading.h"
#include "loader/ThreeMfReading.h"
#include "platform/HelperProcess.h"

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
    std::string reply;
    try {
        const std::string path = argv[argc - 1];
        if (measuring) {
            reply = encodeFactsReply(measureModelFile(path));
        } else {
            reply = encodeLoaderReply(isThreeMfPath(path) ? readThreeMfFile(path)
                                                          : readSceneFile(path));
        }
    } catch (const std::exception& failure) {
        if (measuring) {
            MeasuredFacts failed;
            failed.problem = failure.what();
            reply = encodeFactsReply(failed);
        } else {
            LoaderReply failed;
            failed.error = failure.what();
            reply = encodeLoaderReply(failed);
        }
    }
    const bool sent = replyChannel.send(reply);
    // The program reads until the reply is closed: close it at once and leave without freeing
    // the large reply, which only delays the end the program waits for.
    replyChannel.close();
    std::fflush(stderr);
    platform::exitNow(sent ? 0 : 4);
}
