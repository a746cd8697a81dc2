#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

struct sqlite3;

namespace testing_support {

// A wait for another program's lock that a test of a lock held longer than the wait sets, so
// that it does not sit out the program's own wait.
constexpr std::chrono::milliseconds kShortLockWait{100};

// A connection of its own holding a lock on a library file, as another program would.
class LibraryLock {
public:
    // "BEGIN EXCLUSIVE" keeps readers and writers out; "BEGIN IMMEDIATE" (a write transaction)
    // keeps out only writers.
    explicit LibraryLock(const std::filesystem::path& database,
                         const std::string& begin = "BEGIN EXCLUSIVE");
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    void release();
    // Releases the lock from a thread of its own once `milliseconds` have passed.
    void releaseAfter(int milliseconds);

private:
    sqlite3* connection_ = nullptr;
    std::thread releaser_;
};

}  // namespace testing_support
