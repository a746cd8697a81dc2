// meshkeep-loader: reads one model file with Assimp and writes the meshes to standard output as
// a loader reply. It runs in its own process because the importer can crash or hang on some
// files; the program survives both.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

#include "viewer/loader/LoaderMessage.h"
#include "viewer/loader/SceneReading.h"

namespace {

bool writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: meshkeep-loader MODEL-FILE\n");
        return 2;
    }
    // A crash of the importer is reported by the program; a core file helps nobody.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The program ends a loader it waits for; this ends one whose program is gone.
    alarm(300);

    // Anything the importer prints goes to standard error; standard output carries the reply only.
    const int replyFd = dup(STDOUT_FILENO);
    if (replyFd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        return 3;
    }
    std::string reply;
    try {
        reply = encodeLoaderReply(readSceneFile(argv[1]));
    } catch (const std::exception& failure) {
        LoaderReply failed;
        failed.error = failure.what();
        reply = encodeLoaderReply(failed);
    }
    const bool sent = writeAll(replyFd, reply);
    // The program reads until the reply is closed: close it at once and leave without freeing
    // the large reply, which only delays the end the program waits for.
    close(replyFd);
    std::fflush(stderr);
    _exit(sent ? 0 : 4);
}
