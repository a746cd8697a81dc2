// The POSIX side of reading regular files.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/FileReading.h"

namespace platform {

namespace {

// Appends the open file's bytes to `contents`, which must come in empty because its size is what
// counts against `byteLimit`. Each piece is checked before it is appended, so the size never
// passes the limit and the subtraction in that check cannot wrap. Closing `fd` is left to the
// caller.
FileReading readOpenFile(int fd, std::size_t byteLimit, std::string& contents) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return FileReading::Unreadable;
    }
    // Checked again on the open file: the name may have been replaced since.
    if (!S_ISREG(status.st_mode)) {
        return FileReading::NotRegularFile;
    }
    // Refuses an oversized file before a byte is read; a size equal to the limit passes.
    if (static_cast<unsigned long long>(status.st_size) > byteLimit) {
        return FileReading::TooLarge;
    }
    // Only a head start for the string: the loop goes by what read() returns, so a file that
    // reports size 0 yet holds text, as those under /proc do, is still read to its end.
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

namespace {

// Opens `path` for reading only when it is a regular file; -1 with `result` set otherwise.
int openRegularFile(const std::string& path, FileReading& result) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        // ENOTDIR means that a part of the path before its last name is no folder, so nothing can
        // be there.
        result =
            errno == ENOENT || errno == ENOTDIR ? FileReading::Absent : FileReading::Unreadable;
        return -1;
    }
    // Opening a device may do something by itself; only a regular file is opened at all.
    if (!S_ISREG(status.st_mode)) {
        result = FileReading::NotRegularFile;
        return -1;
    }
    // Without O_NONBLOCK, opening a FIFO put in the file's place since would wait for a writer
    // for ever.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // The file can vanish between stat() and open(), which counts as absent too.
        result = errno == ENOENT ? FileReading::Absent : FileReading::Unreadable;
    }
    return fd;
}

// `size` gets the whole file's size, `start` at most `byteCount` bytes: with a count of 4096, a
// 5000-byte file gives 4096 bytes and a `size` of 5000, a 10-byte file gives 10 and 10.
FileReading readOpenFileStart(int fd, std::size_t byteCount, std::string& start,
                              std::uint64_t& size) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return FileReading::Unreadable;
    }
    if (!S_ISREG(status.st_mode)) {
        return FileReading::NotRegularFile;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    // The smaller value is picked in 64 bits, so a file size beyond std::size_t is not cut short
    // before the comparison.
    start.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, byteCount)));
    std::size_t got = 0;
    while (got < start.size()) {
        const ssize_t part = read(fd, &start[got], start.size() - got);
        if (part < 0 && errno == EINTR) {
            continue;
        }
        if (part < 0) {
            return FileReading::Unreadable;
        }
        // The file shrank since fstat(); the resize after the loop drops the tail that was never
        // filled.
        if (part == 0) {
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    start.resize(got);
    return FileReading::Read;
}

}  // namespace

FileReading readRegularFileWithin(const std::string& path, std::size_t byteLimit,
                                  std::string& contents) {
    contents.clear();
    FileReading result = FileReading::Read;
    const int fd = openRegularFile(path, result);
    if (fd < 0) {
        return result;
    }
    result = readOpenFile(fd, byteLimit, contents);
    close(fd);
    // A failure midway leaves a partial text behind, which must not pass for the file's contents.
    if (result != FileReading::Read) {
        contents.clear();
    }
    return result;
}

FileReading readRegularFileStart(const std::string& path, std::size_t byteCount, std::string& start,
                                 std::uint64_t& size) {
    start.clear();
    size = 0;
    FileReading result = FileReading::Read;
    const int fd = openRegularFile(path, result);
    if (fd < 0) {
        return result;
    }
    result = readOpenFileStart(fd, byteCount, start, size);
    close(fd);
    if (result != FileReading::Read) {
        start.clear();
    }
    return result;
}

bool readRegularFile(const std::string& path, std::string& contents) {
    return readRegularFileWithin(path, kAnyFileSize, contents) == FileReading::Read;
}

MappedFile::~MappedFile() {
    unmap();
}

// The source is left empty, so its destructor does not unmap what now belongs here.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

// munmap() needs the length that was mapped, so `data_` and `size_` change together. Once both are
// reset, a second call does nothing.
void MappedFile::unmap() {
    if (data_ != nullptr) {
        munmap(const_cast<char*>(data_), size_);
    }
    data_ = nullptr;
    size_ = 0;
}

// The previous mapping goes first, so after a failure the object is empty rather than still
// showing the old file. An empty file gives Read with a null `data_` and size 0, since mmap()
// refuses a length of zero.
FileReading MappedFile::map(const std::string& path) {
    unmap();
    FileReading result = FileReading::Read;
    const int fd = openRegularFile(path, result);
    if (fd < 0) {
        return result;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return FileReading::NotRegularFile;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size > 0) {
        // Every page is read: mapped in one go rather than fault by fault.
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapped == MAP_FAILED) {
            close(fd);
            return FileReading::Unreadable;
        }
        data_ = static_cast<const char*>(mapped);
        size_ = size;
    }
    // The mapping outlives the descriptor it was made from.
    close(fd);
    return FileReading::Read;
}

}  // namespace platform

#endif
