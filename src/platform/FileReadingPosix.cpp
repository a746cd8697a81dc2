// The POSIX side of reading regular files.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileReading.h"

namespace platform {

// Opens the path and then asks the open descriptor what it is, so the file that was checked is the
// one that is read, block by block until read returns 0. The contents start empty and are emptied
// again on failure, so false never comes with part of a file.
bool readRegularFile(const std::string& path, std::string& contents) {
    contents.clear();
    // Without O_NONBLOCK, opening a FIFO would wait for a writer for ever.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (ok) {
        // Only a hint for the allocation: the loop below decides where the file ends.
        contents.reserve(static_cast<std::size_t>(status.st_size));
        char buffer[65536];
        while (true) {
            const ssize_t got = read(fd, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                ok = false;
            }
            if (got <= 0) {
                break;
            }
            contents.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    if (!ok) {
        contents.clear();
    }
    return ok;
}

}  // namespace platform

#endif
