/*
 * Runs a thread that tries the FIFO's writing end every 10 ms, so that a blocked reader is let go
 * and noted, until the destructor stops and joins it.
 */
#include "support/WatchedFifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace testing_support {

WatchedFifo::WatchedFifo(std::filesystem::path path) : path_(std::move(path)) {
    if (mkfifo(path_.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make a FIFO at " + path_.string());
    }
    watcher_ = std::thread([this] { watch(); });
}

WatchedFifo::~WatchedFifo() {
    stop_ = true;
    watcher_.join();
}

void WatchedFifo::watch() {
    while (!stop_) {
        // Opening for writing without blocking succeeds only while a reader has it open.
        const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            struct stat status {};
            // Something else may stand at the path by now, such as a regular file, which opens
            // without a reader and must not count.
            if (fstat(writer, &status) == 0 && S_ISFIFO(status.st_mode)) {
                opened_ = true;
            }
            close(writer);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace testing_support
