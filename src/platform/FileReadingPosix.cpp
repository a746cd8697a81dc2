// The POSIX side of reading regular files.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileReading.h"

namespace platform {

namespace {

FileReading readOpenFile(int fd, std::size_t byteLimit, std::string& contents) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return FileReading::Unreadable;
    }
    // Checked again on the open file: the name may have been replaced since.
    if (!S_ISREG(status.st_mode)) {
        return FileReading::NotRegularFile;
    }
    if (static_cast<unsigned long long>(status.st_size) > byteLimit) {
        return FileReading::TooLarge;
    }
    contents.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return FileReading::Unreadable;
        }
        if (got == 0) {
            return FileReading::Read;
        }
        // A file that grows while it is read is held to the bound as well.
        if (static_cast<std::size_t>(got) > byteLimit - contents.size()) {
            return FileReading::TooLarge;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

FileReading readRegularFileWithin(const std::string& path, std::size_t byteLimit,
                                  std::string& contents) {
    contents.clear();
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileReading::Absent : FileReading::Unreadable;
    }
    // Opening a device may do something by itself; only a regular file is opened at all.
    if (!S_ISREG(status.st_mode)) {
        return FileReading::NotRegularFile;
    }
    // Without O_NONBLOCK, opening a FIFO put in the file's place since would wait for a writer
    // for ever.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return errno == ENOENT ? FileReading::Absent : FileReading::Unreadable;
    }
    const FileReading result = readOpenFile(fd, byteLimit, contents);
    close(fd);
    if (result != FileReading::Read) {
        contents.clear();
    }
    return result;
}

bool readRegularFile(const std::string& path, std::string& contents) {
    return readRegularFileWithin(path, kAnyFileSize, contents) == FileReading::Read;
}

}  // namespace platform

#endif
