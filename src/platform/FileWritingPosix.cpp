// The POSIX side of writing files others can write too.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/FileReading.h"
#include "platform/FileWriting.h"

namespace platform {

namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// Opens `path` for writing, creating it when missing. Without O_NONBLOCK opening a FIFO would
// wait for a reader for ever; with O_NOFOLLOW a link at the name is refused, not written through.
int openRegularForWriting(const std::string& path, int flags, WritableFile::Opened& opened) {
    const int fd =
        ::open(path.c_str(),
               O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | flags, 0666);
    if (fd < 0) {
        // ENXIO: a FIFO no one reads; ELOOP: a link; EISDIR: a folder.
        opened = errno == ENXIO || errno == ELOOP || errno == EISDIR
                     ? WritableFile::Opened::NotRegular
                     : WritableFile::Opened::Failed;
        return -1;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        opened = WritableFile::Opened::NotRegular;
        return -1;
    }
    opened = WritableFile::Opened::Yes;
    return fd;
}

// The mode a new file of this process gets. umask() can only be read by changing it, which
// would race with other threads creating files, so Linux's own record of it is read instead.
mode_t newFileMode() {
    std::string status;
    mode_t mask = 022;
    if (readRegularFile("/proc/self/status", status)) {
        const std::size_t line = status.find("\nUmask:");
        if (line != std::string::npos) {
            mask = static_cast<mode_t>(std::strtoul(status.c_str() + line + 7, nullptr, 8)) & 0777;
        }
    }
    return 0666 & ~mask;
}

}  // namespace

WritableFile::~WritableFile() {
    close();
}

WritableFile::WritableFile(WritableFile&& other) noexcept
    : fd_(other.fd_), sizeWhenOpened_(other.sizeWhenOpened_) {
    other.fd_ = -1;
}

WritableFile& WritableFile::operator=(WritableFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        sizeWhenOpened_ = other.sizeWhenOpened_;
        other.fd_ = -1;
    }
    return *this;
}

WritableFile::Opened WritableFile::open(const std::string& path, Start start) {
    close();
    Opened opened = Opened::Failed;
    // Emptied only once known to be a regular file: O_TRUNC would act before the check.
    fd_ = openRegularForWriting(path, start == Start::Append ? O_APPEND : 0, opened);
    if (fd_ < 0) {
        return opened;
    }
    if (start == Start::Empty && ftruncate(fd_, 0) != 0) {
        close();
        return Opened::Failed;
    }
    struct stat status {};
    sizeWhenOpened_ = fstat(fd_, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    return Opened::Yes;
}

bool WritableFile::write(const char* data, std::size_t size) {
    return fd_ >= 0 && writeAll(fd_, data, size);
}

void WritableFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool replaceFileContents(const std::string& target, const std::string& contents,
                         std::string& problem) {
    std::vector<char> temporary(target.begin(), target.end());
    const std::string pattern = ".new-XXXXXX";
    temporary.insert(temporary.end(), pattern.begin(), pattern.end());
    temporary.push_back('\0');
    // mkostemp creates with O_EXCL: an entry of that name, a link too, makes it pick another.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot write";
        return false;
    }
    const std::string temporaryPath(temporary.data());
    struct stat replaced {};
    const mode_t mode =
        ::stat(target.c_str(), &replaced) == 0 ? (replaced.st_mode & 07777) : newFileMode();
    const bool written =
        writeAll(fd, contents.data(), contents.size()) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temporaryPath.c_str());
        problem = "cannot write";
        return false;
    }
    if (::rename(temporaryPath.c_str(), target.c_str()) != 0) {
        ::unlink(temporaryPath.c_str());
        problem = "cannot replace";
        return false;
    }
    // The rename itself reaches the disk with its folder.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    const int folderFd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

FileLock::FileLock(const std::string& lockFile, std::chrono::milliseconds patience) {
    WritableFile::Opened opened = WritableFile::Opened::Failed;
    const int fd = openRegularForWriting(lockFile, 0, opened);
    if (fd < 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    fd_ = fd;
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        // Closing the descriptor releases the lock.
        ::close(fd_);
    }
}

}  // namespace platform

#endif
