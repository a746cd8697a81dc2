// A FIFO put where a file belongs, to show that a reader never waits on it.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

namespace testing_support {

// Makes a FIFO at `path` and watches it until it goes: whenever a reader has it open (or waits
// in opening it), a writer opens it for a moment, which lets that reader go on with an empty
// file and is remembered. A reader that would wait on the FIFO for ever thus makes its test fail
// instead of hang.
class WatchedFifo {
public:
    explicit WatchedFifo(std::filesystem::path path);
    ~WatchedFifo();
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Whether anything opened the FIFO for reading.
    bool opened() const { return opened_; }

private:
    void watch();

    std::filesystem::path path_;
    std::atomic<bool> opened_{false};
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

}  // namespace testing_support
