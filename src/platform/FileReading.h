// Reading whole files that are regular files, without blocking on FIFOs or devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace platform {

enum class FileReading {
    Read,
    Absent,          // nothing by that name
    NotRegularFile,  // a FIFO, a device, a socket or a folder, which is never opened
    TooLarge,        // more than the bytes asked for at most
    Unreadable,
};

// A byte limit that holds every file.
constexpr std::size_t kAnyFileSize = std::numeric_limits<std::size_t>::max();

// Reads a whole file of at most `byteLimit` bytes into `contents` when it is a regular file
// (a symbolic link counts as what it leads to). `contents` is empty unless it is Read.
FileReading readRegularFileWithin(const std::string& path, std::size_t byteLimit,
                                  std::string& contents);

// The same without a bound, for files whose reader copes with any size.
bool readRegularFile(const std::string& path, std::string& contents);

// Reads at most the first `byteCount` bytes of a regular file into `start` and its whole size
// into `size`, as readRegularFileWithin would open it; `start` is empty unless it is Read.
FileReading readRegularFileStart(const std::string& path, std::size_t byteCount, std::string& start,
                                 std::uint64_t& size);

// A regular file mapped read-only as a whole, unmapped with the object; a reader that walks a
// large file once reads it so without copying it first.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps `path` when it is a regular file, as readRegularFileWithin would open it; an empty
    // file is Read with no bytes.
    FileReading map(const std::string& path);

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void unmap();

    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace platform
