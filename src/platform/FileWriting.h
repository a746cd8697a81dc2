// Writing files that others can write too: never blocking on a FIFO, never through a link put
// where the file belongs, never leaving half a file behind.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

// A regular file open for writing, closed by its owner.
class WritableFile {
public:
    enum class Start { Append, Empty };
    enum class Opened { Yes, NotRegular, Failed };

    WritableFile() = default;
    ~WritableFile();
    WritableFile(const WritableFile&) = delete;
    WritableFile& operator=(const WritableFile&) = delete;
    WritableFile(WritableFile&& other) noexcept;
    WritableFile& operator=(WritableFile&& other) noexcept;

    // Opens or creates `path` without waiting on a FIFO and without following a link at its
    // name. Only a regular file is used: a FIFO, a device, a folder or a link gives NotRegular
    // and leaves it untouched. Empty starts an existing file anew.
    Opened open(const std::string& path, Start start);
    bool isOpen() const { return fd_ >= 0; }
    // The size when opened, in bytes.
    std::uint64_t sizeWhenOpened() const { return sizeWhenOpened_; }
    // Writes all of `data`; false when the file took less.
    bool write(const char* data, std::size_t size);
    void close();

private:
    int fd_ = -1;
    std::uint64_t sizeWhenOpened_ = 0;
};

// Replaces the contents of `target` by `contents`: they are written into a new file of a name of
// its own beside it (created exclusively, never through a link), flushed to the disk, given the
// mode of the file they replace, and renamed over it. False with `problem` set when `target` is
// left as it was.
bool replaceFileContents(const std::string& target, const std::string& contents,
                         std::string& problem);

// An exclusive lock on `lockFile` (created when missing, a regular file only), held while the
// object lives, so that processes that take it before a read-modify-write of one file take turns.
// Another holder is waited for at most `patience`.
class FileLock {
public:
    FileLock(const std::string& lockFile, std::chrono::milliseconds patience);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform
