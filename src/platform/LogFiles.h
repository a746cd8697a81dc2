// Where the import logs are written: by their bare names into the working directory, or into
// the per-user state folder when the program runs without a config.ini of its own there.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "platform/FileWriting.h"

namespace platform {

// The size a log in the log folder is kept within while it is written.
constexpr std::uintmax_t kGrowingLogLimitBytes = 8u * 1024u * 1024u;

// Sends the logs to `folder`, each kept within `limitBytes`; an empty folder keeps the bare
// names (the working directory), where the logs are never cut.
void setLogFolder(const std::string& folder, std::uintmax_t limitBytes = kGrowingLogLimitBytes);

// The path to open the log `name` at.
std::string logFilePath(const std::string& name);

// How a log is started. Appended: it grows over imports, and in the log folder one past its limit
// is moved to `name`.1 (replacing the older one) and started anew, when it is opened and as it is
// written. Emptied: it holds one import's text, and in the log folder what passes the limit is
// left out, a last line saying so.
enum class LogStart { Appended, Emptied };

// The stream that writes a log, opened without waiting on a FIFO and only when the log is a
// regular file; anything else at its name is left alone as though the log could not be opened,
// with one line on standard error. A stream that could not open has its failbit set.
class LogFile : public std::ostream {
public:
    LogFile(const std::string& name, LogStart start);
    ~LogFile() override;

    bool isOpen() const { return buffer_.isOpen(); }
    // Writes what is buffered and closes the file; later writes fail.
    void close();

private:
    class Buffer : public std::streambuf {
    public:
        Buffer(const std::string& path, LogStart start, std::uintmax_t limitBytes);
        ~Buffer() override;
        bool isOpen() const { return file_.isOpen(); }
        void close();

    protected:
        int overflow(int character) override;
        int sync() override;

    private:
        bool drain();
        void writeWithinLimit(const char* data, std::size_t size);
        void startAnew();

        std::string path_;
        LogStart start_;
        std::uintmax_t limit_;
        std::uintmax_t written_ = 0;
        bool cut_ = false;
        WritableFile file_;
        std::unique_ptr<char[]> buffer_;
    };

    Buffer buffer_;
};

}  // namespace platform
