// Memory shared with a helper process: an anonymous file the helper fills and seals, mapped
// read-only by the program once it can trust the size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// An anonymous in-memory file (memfd) that can be sealed; the descriptor closes with the object.
class SharedMemoryFile {
public:
    SharedMemoryFile() = default;
    explicit SharedMemoryFile(int descriptor) : descriptor_(descriptor) {}
    ~SharedMemoryFile();
    SharedMemoryFile(SharedMemoryFile&& other) noexcept;
    SharedMemoryFile& operator=(SharedMemoryFile&& other) noexcept;
    SharedMemoryFile(const SharedMemoryFile&) = delete;
    SharedMemoryFile& operator=(const SharedMemoryFile&) = delete;

    // An empty file, closed on exec, that allows seals; not open (with `problem`) on failure.
    static SharedMemoryFile create(const char* name, std::string& problem);

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }

private:
    int descriptor_ = -1;
};

// A read-only mapping of a whole file; unmapped with the object.
class ReadOnlyMapping {
public:
    ReadOnlyMapping() = default;
    ~ReadOnlyMapping();
    ReadOnlyMapping(ReadOnlyMapping&& other) noexcept;
    ReadOnlyMapping& operator=(ReadOnlyMapping&& other) noexcept;
    ReadOnlyMapping(const ReadOnlyMapping&) = delete;
    ReadOnlyMapping& operator=(const ReadOnlyMapping&) = delete;

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

    // Maps the file of `descriptor` only when it is sealed against shrinking, growing and
    // writing, so that its size and bytes stay as they are checked; false with `problem`.
    bool mapSealed(int descriptor, std::string& problem);

private:
    void unmap();

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Sets the file of `descriptor` to `size` bytes, lets `fill` write them through a mapping,
// and seals it against shrinking, growing, writing and further seals; false with `problem`.
bool fillAndSeal(int descriptor, std::size_t size, const std::function<void(std::uint8_t*)>& fill,
                 std::string& problem);

// The same for a fill that learns its size as it writes: the file is made `capacity` bytes,
// `fill` writes at most that many and returns how many it kept, and the file is cut to them
// before it is sealed. A fill that returns nothing leaves the file empty and unsealed for
// another fill: false with `problem` empty. `likelyFull` makes every page at once.
bool fillAndSealWithin(int descriptor, std::size_t capacity, bool likelyFull,
                       const std::function<std::optional<std::size_t>(std::uint8_t*)>& fill,
                       std::string& problem);

// The descriptor a helper finds its shared memory at, when its parent gives it one.
constexpr int kSharedMemoryDescriptor = 3;

}  // namespace platform
