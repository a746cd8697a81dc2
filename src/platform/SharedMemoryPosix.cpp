// The POSIX side of shared memory: memfd_create, seals and read-only mappings.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/SharedMemory.h"

namespace platform {

namespace {

// Hands a block of bytes from one process to another through a memfd. The writing side sizes the
// file, maps it, lets a callback fill it, unmaps it and seals it; the reading side checks the
// seals first, then takes the size and maps. That order is what lets the reader rely on the size.
// Both sides use this one mask, so the seals added are the seals demanded. The functions that take
// a descriptor only borrow it, while SharedMemoryFile closes its own.
constexpr int kSizeAndBytesSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// Reads errno, so it has to be called before anything else can change it.
std::string failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

SharedMemoryFile::~SharedMemoryFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

// The source is left at -1, so that only one object closes the descriptor.
SharedMemoryFile::SharedMemoryFile(SharedMemoryFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

SharedMemoryFile& SharedMemoryFile::operator=(SharedMemoryFile&& other) noexcept {
    // Without this test a self-assignment would close the descriptor that the object goes on
    // holding.
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

SharedMemoryFile SharedMemoryFile::create(const char* name, std::string& problem) {
    const int descriptor = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (descriptor < 0) {
        problem = failure("no shared memory");
    }
    // A failed create passes its negative descriptor on, which isOpen reports as not open.
    return SharedMemoryFile(descriptor);
}

ReadOnlyMapping::~ReadOnlyMapping() {
    unmap();
}

ReadOnlyMapping::ReadOnlyMapping(ReadOnlyMapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ReadOnlyMapping& ReadOnlyMapping::operator=(ReadOnlyMapping&& other) noexcept {
    if (this != &other) {
        unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void ReadOnlyMapping::unmap() {
    if (data_ != nullptr) {
        munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    data_ = nullptr;
    // Resetting both fields makes a second call harmless, so the destructor, the move and
    // mapSealed can all call it freely.
    size_ = 0;
}

bool ReadOnlyMapping::mapSealed(int descriptor, std::string& problem) {
    // The old mapping goes first: after a failure the object is empty and does not show earlier
    // bytes.
    unmap();
    const int seals = fcntl(descriptor, F_GET_SEALS);
    if (seals < 0) {
        problem = failure("not shared memory");
        return false;
    }
    // All three seals are needed; further ones, such as the seal on seals, do not matter.
    if ((seals & kSizeAndBytesSeals) != kSizeAndBytesSeals) {
        problem = "the shared memory is not sealed";
        return false;
    }
    struct stat status {};
    // Asked after the seals are known, so the size can no longer change before the mapping.
    // Reading a mapped page past the end of a shrunken file would raise SIGBUS.
    if (fstat(descriptor, &status) != 0) {
        problem = failure("shared memory");
        return false;
    }
    // mmap refuses a length of zero. An empty file is a success with null data and size 0.
    if (status.st_size == 0) {
        return true;
    }
    // Every page is read once: mapped in one go rather than fault by fault.
    void* mapped = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ,
                        MAP_SHARED | MAP_POPULATE, descriptor, 0);
    if (mapped == MAP_FAILED) {
        problem = failure("shared memory not mapped");
        return false;
    }
    data_ = static_cast<const std::uint8_t*>(mapped);
    size_ = static_cast<std::size_t>(status.st_size);
    return true;
}

bool fillAndSeal(int descriptor, std::size_t size, const std::function<void(std::uint8_t*)>& fill,
                 std::string& problem) {
    if (ftruncate(descriptor, static_cast<off_t>(size)) != 0) {
        problem = failure("shared memory not sized");
        return false;
    }
    // For a size of zero `fill` is not called, but the file is still sealed.
    if (size > 0) {
        // Every page is written: made in one go rather than fault by fault.
        void* mapped =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, descriptor, 0);
        if (mapped == MAP_FAILED) {
            problem = failure("shared memory not mapped");
            return false;
        }
        fill(static_cast<std::uint8_t*>(mapped));
        // A writable mapping left open would make the write seal fail.
        munmap(mapped, size);
    }
    if (fcntl(descriptor, F_ADD_SEALS, kSizeAndBytesSeals | F_SEAL_SEAL) != 0) {
        problem = failure("shared memory not sealed");
        return false;
    }
    return true;
}

bool fillAndSealWithin(int descriptor, std::size_t capacity, bool likelyFull,
                       const std::function<std::optional<std::size_t>(std::uint8_t*)>& fill,
                       std::string& problem) {
    if (ftruncate(descriptor, static_cast<off_t>(capacity)) != 0) {
        problem = failure("shared memory not sized");
        return false;
    }
    // With no capacity `fill` is not asked, and this 0 leads to an empty, sealed file.
    std::optional<std::size_t> kept = 0;
    if (capacity > 0) {
        // Otherwise only the pages written are ever made: the rest of the capacity costs nothing.
        void* mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                            MAP_SHARED | (likelyFull ? MAP_POPULATE : 0), descriptor, 0);
        if (mapped == MAP_FAILED) {
            problem = failure("shared memory not mapped");
            return false;
        }
        kept = fill(static_cast<std::uint8_t*>(mapped));
        munmap(mapped, capacity);
    }
    // A count above the capacity is treated like no count: 120 of 100 bytes empties the file and
    // returns false. `problem` is written here only when the emptying fails.
    if (!kept || *kept > capacity) {
        if (ftruncate(descriptor, 0) != 0) {
            problem = failure("shared memory not emptied");
        }
        return false;
    }
    // The cut must come before the seals, since the shrink seal would refuse it. A capacity of
    // 4096 with 1000 bytes kept leaves a file of 1000.
    if (ftruncate(descriptor, static_cast<off_t>(*kept)) != 0) {
        problem = failure("shared memory not sized");
        return false;
    }
    if (fcntl(descriptor, F_ADD_SEALS, kSizeAndBytesSeals | F_SEAL_SEAL) != 0) {
        problem = failure("shared memory not sealed");
        return false;
    }
    return true;
}

}  // namespace platform

#endif
