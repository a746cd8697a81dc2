// The folder the import logs go to, and the stream that keeps each log there within its limit.
#include "platform/LogFiles.h"

#include <cstdio>
#include <iostream>

namespace platform {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

struct LogPlace {
    std::string folder;
    std::uintmax_t limitBytes = kGrowingLogLimitBytes;
};

// Built on first use, so it is ready even for a log opened while other statics are still being set
// up.
LogPlace& logPlace() {
    static LogPlace place;
    return place;
}

std::string cutNote(std::uintmax_t limitBytes) {
    return "\n[the rest is left out: logs in this folder are kept within " +
           std::to_string(limitBytes) + " bytes]\n";
}

// The length of the longest start of `data` within `room` bytes that ends a line; 0 if none.
std::size_t wholeLines(const char* data, std::size_t size, std::uintmax_t room) {
    // Searches backwards from the last byte that fits: for "ab\ncd" with a room of 4 it starts at
    // 'c' and returns 3, the length of "ab\n".
    for (std::size_t end = static_cast<std::size_t>(std::min<std::uintmax_t>(size, room)); end > 0;
         --end) {
        if (data[end - 1] == '\n') {
            return end;
        }
    }
    return 0;
}

}  // namespace

// Reaches only logs opened afterwards, as each LogFile takes its path and limit when it is made.
void setLogFolder(const std::string& folder, std::uintmax_t limitBytes) {
    logPlace() = LogPlace{folder, limitBytes};
}

std::string logFilePath(const std::string& name) {
    if (logPlace().folder.empty()) {
        return name;
    }
    return logPlace().folder + "/" + name;
}

// The base is built before `buffer_`, so it starts without a buffer and gets it in the body.
// rdbuf() also clears the stream's state, which is why the failbit is set after it. A limit of 0
// means unlimited.
LogFile::LogFile(const std::string& name, LogStart start)
    : std::ostream(nullptr),
      buffer_(logFilePath(name), start, logPlace().folder.empty() ? 0 : logPlace().limitBytes) {
    rdbuf(&buffer_);
    if (!buffer_.isOpen()) {
        setstate(std::ios::failbit);
    }
}

LogFile::~LogFile() {
    buffer_.pubsync();
}

void LogFile::close() {
    buffer_.close();
    setstate(std::ios::failbit);
}

LogFile::Buffer::Buffer(const std::string& path, LogStart start, std::uintmax_t limitBytes)
    : path_(path), start_(start), limit_(limitBytes), buffer_(new char[kBufferBytes]) {
    const WritableFile::Opened opened =
        file_.open(path, start == LogStart::Appended ? WritableFile::Start::Append
                                                     : WritableFile::Start::Empty);
    if (opened == WritableFile::Opened::NotRegular) {
        std::cerr << "Not a regular file, not written: " << path << std::endl;
    }
    written_ = file_.sizeWhenOpened();
    // Only an appended log can be past its limit here, as an emptied one starts at 0.
    if (file_.isOpen() && limit_ > 0 && written_ > limit_) {
        startAnew();
    }
    setp(buffer_.get(), buffer_.get() + kBufferBytes);
}

LogFile::Buffer::~Buffer() {
    drain();
}

void LogFile::Buffer::close() {
    drain();
    file_.close();
}

// Called when the put area is full. Draining frees all of it, so `character` always finds a place;
// an end-of-file value asks for the drain alone.
int LogFile::Buffer::overflow(int character) {
    if (!drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(character);
        pbump(1);
    }
    return traits_type::not_eof(character);
}

int LogFile::Buffer::sync() {
    return drain() ? 0 : -1;
}

// The pending length is taken before setp() moves the write position back; the bytes themselves
// stay in place to be written. With the file closed they are dropped and false is returned, which
// turns into an error on the stream.
bool LogFile::Buffer::drain() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.get(), buffer_.get() + kBufferBytes);
    if (!file_.isOpen()) {
        return false;
    }
    writeWithinLimit(buffer_.get(), pending);
    return true;
}

void LogFile::Buffer::writeWithinLimit(const char* data, std::size_t size) {
    if (limit_ == 0) {
        file_.write(data, size);
        written_ += size;
        return;
    }
    if (start_ == LogStart::Emptied) {
        if (cut_) {
            return;
        }
        const std::string note = cutNote(limit_);
        // The note's own length is kept free from the start. With a limit of 1000 the note takes
        // 72 bytes and text may fill 928: at 900 written, a piece of 50 gives 28 bytes and then
        // the note, exactly 1000.
        const std::uintmax_t textLimit = limit_ > note.size() ? limit_ - note.size() : 0;
        const std::uintmax_t room = written_ < textLimit ? textLimit - written_ : 0;
        if (size <= room) {
            file_.write(data, size);
            written_ += size;
            return;
        }
        file_.write(data, static_cast<std::size_t>(std::min<std::uintmax_t>(size, room)));
        // A limit shorter than the note cuts the note as well.
        file_.write(note.data(), std::min<std::size_t>(note.size(), limit_));
        written_ = limit_;
        cut_ = true;
        return;
    }
    // Splits at line ends: with a limit of 100, 90 written and 30 bytes whose only line end is the
    // 6th, 6 go here and 24 into a new file. The loop also ends when startAnew() could not reopen
    // the file.
    while (size > 0 && file_.isOpen()) {
        const std::uintmax_t room = written_ < limit_ ? limit_ - written_ : 0;
        std::size_t take = size <= room ? size : wholeLines(data, size, room);
        // No whole line fits behind what is there, but a new file has more room. `written_` is 0
        // after that, so this branch cannot repeat without progress.
        if (take == 0 && written_ > 0) {
            startAnew();
            continue;
        }
        if (take == 0) {
            // One line longer than the limit is cut into pieces of the limit.
            take = static_cast<std::size_t>(room);
        }
        file_.write(data, take);
        written_ += take;
        data += take;
        size -= take;
        if (size > 0) {
            startAnew();
        }
    }
}

// `written_` has to restart with the file, or the new one would count as full. If the opening
// fails, `file_` stays closed and later drains return false.
void LogFile::Buffer::startAnew() {
    file_.close();
    written_ = 0;
    std::rename(path_.c_str(), (path_ + ".1").c_str());
    if (file_.open(path_, WritableFile::Start::Empty) != WritableFile::Opened::Yes) {
        std::cerr << "Could not start the log anew: " << path_ << std::endl;
    }
}

}  // namespace platform
