// The POSIX side of a helper program's own process: resource limits, alarm, descriptors.
#ifndef _WIN32

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/HelperProcess.h"

namespace platform {

void disableCoreFiles() {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

void yieldToForegroundWork() {
    // Failing leaves the priority as it was, which is no worse than before.
    setpriority(PRIO_PROCESS, 0, 10);
}

void endProcessAfter(std::chrono::seconds delay) {
    alarm(static_cast<unsigned int>(delay.count()));
}

bool limitAddressSpace(std::size_t bytes) {
    rlimit bound{};
    if (getrlimit(RLIMIT_AS, &bound) != 0) {
        return false;
    }
    // The hard bound stays: a lower one set by whoever started us still holds.
    const rlim_t wanted = static_cast<rlim_t>(bytes);
    bound.rlim_cur =
        bound.rlim_max == RLIM_INFINITY || wanted < bound.rlim_max ? wanted : bound.rlim_max;
    return setrlimit(RLIMIT_AS, &bound) == 0;
}

std::size_t addressSpaceLimit() {
    rlimit bound{};
    if (getrlimit(RLIMIT_AS, &bound) != 0 || bound.rlim_cur == RLIM_INFINITY) {
        return 0;
    }
    return static_cast<std::size_t>(bound.rlim_cur);
}

void keepFreedMemory(std::size_t bytes) {
#ifdef __GLIBC__
    // Blocks below half the amount come from the heap rather than a mapping of their own, and
    // the heap's free top goes back to the system only past the whole amount.
    const int half = static_cast<int>(std::min<std::size_t>(bytes / 2, 1u << 30));
    mallopt(M_MMAP_THRESHOLD, half);
    mallopt(M_TRIM_THRESHOLD, 2 * half);
#else
    (void)bytes;
#endif
}

void silenceStandardOutput() {
    std::fflush(stdout);
    const int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere >= 0) {
        dup2(nowhere, STDOUT_FILENO);
        ::close(nowhere);
    }
}

void exitNow(int status) {
    _exit(status);
}

ReplyChannel::ReplyChannel() : descriptor_(dup(STDOUT_FILENO)) {
    if (descriptor_ >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close();
    }
}

ReplyChannel::~ReplyChannel() {
    close();
}

bool ReplyChannel::send(const std::string& bytes) {
    if (descriptor_ < 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(descriptor_, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

void ReplyChannel::close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

}  // namespace platform

#endif
