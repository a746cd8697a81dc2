// The POSIX child process: posix_spawn, a process group of its own, reaping and limits.
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"

extern char** environ;

namespace platform {

namespace {

// A helper's answer may be tens of megabytes: it is read in large chunks through a large pipe.
constexpr int kPipeSize = 1 << 20;
constexpr std::size_t kReadChunk = 1 << 20;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

int waitFor(pid_t child, int options) {
    int status = 0;
    pid_t result = 0;
    do {
        result = waitpid(child, &status, options);
    } while (result < 0 && errno == EINTR);
    if (result == child) {
        return status;
    }
    return result == 0 ? -1 : -2;
}

void recordStatus(int status, ChildOutcome& outcome) {
    if (WIFSIGNALED(status)) {
        outcome.ending = ChildEnding::Signalled;
        outcome.signal = WTERMSIG(status);
    } else {
        outcome.ending = ChildEnding::Exited;
        outcome.exitCode = WEXITSTATUS(status);
    }
}

}  // namespace

ChildOutcome runChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit, std::size_t outputLimit) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    ChildOutcome outcome;

    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) {
        outcome.problem = std::string("no pipe: ") + std::strerror(errno);
        return outcome;
    }
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
#ifdef F_SETPIPE_SZ
    // A larger pipe lets a helper write a big answer in fewer turns; the default size is kept
    // when the system refuses.
    fcntl(readEnd.get(), F_SETPIPE_SZ, kPipeSize);
#endif

    SpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Our database, X connection and other files are none of the helper's business.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

    std::vector<std::string> argumentCopies;
    argumentCopies.reserve(arguments.size() + 1);
    argumentCopies.push_back(program);
    argumentCopies.insert(argumentCopies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentCopies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // A group of its own, so that ending it also ends anything it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), actions.get(), &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        outcome.problem = program + ": " + std::strerror(spawned);
        return outcome;
    }
    writeEnd.close();

    const auto remainingMilliseconds = [&deadline] {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };
    const auto endChild = [&](ChildEnding ending) {
        kill(-child, SIGKILL);
        waitFor(child, 0);
        outcome.ending = ending;
        return outcome;
    };

    std::vector<char> buffer(kReadChunk);
    while (true) {
        pollfd waiting{readEnd.get(), POLLIN, 0};
        const int timeLeft = remainingMilliseconds();
        if (timeLeft == 0) {
            return endChild(ChildEnding::TimedOut);
        }
        const int ready = poll(&waiting, 1, timeLeft);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return endChild(ChildEnding::TimedOut);
        }
        const ssize_t got = read(readEnd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        if (outcome.output.size() + static_cast<std::size_t>(got) > outputLimit) {
            return endChild(ChildEnding::OutputTooLarge);
        }
        outcome.output.append(buffer.data(), static_cast<std::size_t>(got));
    }

    // The output is closed; the program may still be busy ending, or hang after closing it.
    while (true) {
        const int status = waitFor(child, WNOHANG);
        if (status >= 0) {
            recordStatus(status, outcome);
            return outcome;
        }
        if (status == -2) {
            outcome.problem = std::string("lost the child: ") + std::strerror(errno);
            return outcome;
        }
        if (remainingMilliseconds() == 0) {
            return endChild(ChildEnding::TimedOut);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string signalName(int signal) {
    const char* name = strsignal(signal);
    return name != nullptr ? std::string(name) : "signal " + std::to_string(signal);
}

}  // namespace platform

#endif
