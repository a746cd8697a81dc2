// The POSIX child process: vfork and exec, a process group of its own, reaping and limits.
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/SharedMemory.h"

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
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// Sends errno through `errorFd` to the parent and ends the forked child.
[[noreturn]] void failBeforeExec(int errorFd) {
    const int error = errno;
    const ssize_t ignored = write(errorFd, &error, sizeof(error));
    (void)ignored;
    _exit(127);
}

// The child starts with every signal blocked: a handler of ours would run in memory it shares
// with the parent. Caught signals go back to their default, then the caller's mask returns.
bool restoreSignals(const sigset_t& callerSignals) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        struct sigaction current {};
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
            current.sa_handler != SIG_IGN) {
            sigaction(signalNumber, &byDefault, nullptr);
        }
    }
    return sigprocmask(SIG_SETMASK, &callerSignals, nullptr) == 0;
}

// What the child needs until exec, all made before it starts.
struct ChildStart {
    const char* program;
    char* const* argv;
    char* const* envp;
    int outputFd;
    // -1: the child reads /dev/null.
    int inputFd;
    int errorFd;
    std::size_t addressSpaceLimit;
    int sharedFd;
    sigset_t callerSignals;
};

// Runs in the vforked child until exec, in the parent's memory: async-signal-safe calls only,
// no allocation, no return. On failure it sends errno through `errorFd` (closed on a
// successful exec) and ends.
[[noreturn]] void becomeChild(const ChildStart& start) {
    const char* const program = start.program;
    char* const* const argv = start.argv;
    char* const* const envp = start.envp;
    const int outputFd = start.outputFd;
    const int inputFd = start.inputFd;
    int errorFd = start.errorFd;
    const std::size_t addressSpaceLimit = start.addressSpaceLimit;
    const int sharedFd = start.sharedFd;
    const sigset_t& callerSignals = start.callerSignals;
    const auto fail = [&errorFd]() { failBeforeExec(errorFd); };
    if (!restoreSignals(callerSignals)) {
        fail();
    }
    if (dup2(outputFd, STDOUT_FILENO) < 0) {
        fail();
    }
    const int readFrom = inputFd >= 0 ? inputFd : open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (readFrom < 0 || dup2(readFrom, STDIN_FILENO) < 0) {
        fail();
    }
    // A group of its own, so that ending it also ends anything it started.
    if (setpgid(0, 0) != 0) {
        fail();
    }
    if (addressSpaceLimit > 0) {
        const rlimit bound{static_cast<rlim_t>(addressSpaceLimit),
                           static_cast<rlim_t>(addressSpaceLimit)};
        if (setrlimit(RLIMIT_AS, &bound) != 0) {
            fail();
        }
    }
    int firstClosed = STDERR_FILENO + 1;
    if (sharedFd >= 0) {
        if (errorFd == kSharedMemoryDescriptor) {
            errorFd = fcntl(errorFd, F_DUPFD_CLOEXEC, kSharedMemoryDescriptor + 1);
            if (errorFd < 0) {
                _exit(127);
            }
        }
        if (sharedFd == kSharedMemoryDescriptor) {
            if (fcntl(sharedFd, F_SETFD, 0) != 0) {
                fail();
            }
        } else if (dup2(sharedFd, kSharedMemoryDescriptor) < 0) {
            fail();
        }
        // Writing to the shared file is bounded as its mapping is.
        if (addressSpaceLimit > 0) {
            const rlimit fileBound{static_cast<rlim_t>(addressSpaceLimit),
                                   static_cast<rlim_t>(addressSpaceLimit)};
            if (setrlimit(RLIMIT_FSIZE, &fileBound) != 0) {
                fail();
            }
        }
        firstClosed = kSharedMemoryDescriptor + 1;
    }
    // Our database, X connection and other files are none of the helper's business.
    if (errorFd > firstClosed) {
        close_range(static_cast<unsigned int>(firstClosed), static_cast<unsigned int>(errorFd - 1),
                    0);
    }
    close_range(static_cast<unsigned int>(errorFd + 1), ~0U, 0);
    execve(program, argv, envp);
    failBeforeExec(errorFd);
}

constexpr const char* kTunables = "GLIBC_TUNABLES=";
constexpr const char* kHugePagesTunable = "glibc.malloc.hugetlb=1";

// Our environment for a child, with huge pages for its large blocks when asked; a tunables
// setting of the user's own is kept and extended.
std::vector<std::string> childEnvironment(ChildMemory memory) {
    std::vector<std::string> entries;
    bool tunablesSeen = false;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text = *entry;
        if (memory == ChildMemory::HugePages && text.rfind(kTunables, 0) == 0) {
            tunablesSeen = true;
            if (text.find("glibc.malloc.hugetlb=") == std::string::npos) {
                text += text.size() > std::strlen(kTunables) ? ":" : "";
                text += kHugePagesTunable;
            }
        }
        entries.push_back(std::move(text));
    }
    if (memory == ChildMemory::HugePages && !tunablesSeen) {
        entries.push_back(std::string(kTunables) + kHugePagesTunable);
    }
    return entries;
}

// Alone in a function of its own, so that nothing of the caller lives across the vfork.
[[gnu::noinline]] pid_t startChild(const ChildStart& start) {
    const pid_t child = vfork();
    if (child == 0) {
        becomeChild(start);
    }
    return child;
}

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

RunningChild::~RunningChild() {
    if (running()) {
        end(ChildEnding::TimedOut);
    }
    closeOutput();
    closeInput();
}

void RunningChild::closeInput() {
    if (inputFd_ >= 0) {
        ::close(inputFd_);
        inputFd_ = -1;
    }
}

void RunningChild::closeOutput() {
    if (outputFd_ >= 0) {
        ::close(outputFd_);
        outputFd_ = -1;
    }
}

bool RunningChild::start(const std::string& program, const std::vector<std::string>& arguments,
                         std::size_t addressSpaceLimit, std::string& problem, int sharedDescriptor,
                         ChildMemory memory, ChildInput input) {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) {
        problem = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
#ifdef F_SETPIPE_SZ
    // A larger pipe lets a helper write a big answer in fewer turns; the default size is kept
    // when the system refuses.
    fcntl(readEnd.get(), F_SETPIPE_SZ, kPipeSize);
#endif
    int inputEnds[2] = {-1, -1};
    if (input == ChildInput::Pipe && pipe2(inputEnds, O_CLOEXEC) != 0) {
        problem = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    Descriptor inputRead(inputEnds[0]);
    Descriptor inputWrite(inputEnds[1]);
    if (input == ChildInput::Pipe) {
#ifdef F_SETPIPE_SZ
        // Room for a whole request, so that writing one never waits for the helper.
        fcntl(inputWrite.get(), F_SETPIPE_SZ, kPipeSize);
#endif
    }

    std::vector<std::string> argumentCopies;
    argumentCopies.reserve(arguments.size() + 1);
    argumentCopies.push_back(program);
    argumentCopies.insert(argumentCopies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentCopies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Made before the fork: the child may not allocate.
    std::vector<std::string> environmentCopies = childEnvironment(memory);
    std::vector<char*> envp;
    for (std::string& entry : environmentCopies) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // posix_spawn cannot set a resource limit in the child; our own vfork and exec can.
    int errorEnds[2] = {-1, -1};
    if (pipe2(errorEnds, O_CLOEXEC) != 0) {
        problem = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    Descriptor errorRead(errorEnds[0]);
    Descriptor errorWrite(errorEnds[1]);
    // A fork would copy the page tables of our whole process, which for the window with a
    // large library costs milliseconds each time; vfork lends the child our memory until exec.
    ChildStart start{program.c_str(),   argv.data(),      envp.data(),
                     writeEnd.get(),    inputRead.get(),  errorWrite.get(),
                     addressSpaceLimit, sharedDescriptor, {}};
    sigset_t everySignal;
    sigfillset(&everySignal);
    pthread_sigmask(SIG_SETMASK, &everySignal, &start.callerSignals);
    const pid_t child = startChild(start);
    const int startErrno = errno;
    pthread_sigmask(SIG_SETMASK, &start.callerSignals, nullptr);
    if (child < 0) {
        problem = program + ": " + std::strerror(startErrno);
        return false;
    }
    writeEnd.close();
    inputRead.close();
    errorWrite.close();
    int startError = 0;
    ssize_t errorBytes = 0;
    do {
        errorBytes = read(errorRead.get(), &startError, sizeof(startError));
    } while (errorBytes < 0 && errno == EINTR);
    if (errorBytes == static_cast<ssize_t>(sizeof(startError))) {
        waitFor(child, 0);
        problem = program + ": " + std::strerror(startError);
        return false;
    }
    fcntl(readEnd.get(), F_SETFL, fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
    if (inputWrite.get() >= 0) {
        fcntl(inputWrite.get(), F_SETFL, fcntl(inputWrite.get(), F_GETFL) | O_NONBLOCK);
    }
    child_ = child;
    outputFd_ = readEnd.release();
    inputFd_ = inputWrite.release();
    return true;
}

bool RunningChild::writeInput(const std::string& bytes) {
    if (inputFd_ < 0) {
        return false;
    }
    // A program that has gone would raise SIGPIPE here: it is held back and taken, unless one
    // was already pending for someone else.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t callerSignals;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &callerSignals);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    std::size_t written = 0;
    bool brokenPipe = false;
    while (written < bytes.size()) {
        const ssize_t wrote = write(inputFd_, bytes.data() + written, bytes.size() - written);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            brokenPipe = wrote < 0 && errno == EPIPE;
            break;
        }
        written += static_cast<std::size_t>(wrote);
    }
    if (brokenPipe && !alreadyPending) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &callerSignals, nullptr);
    if (written < bytes.size()) {
        closeInput();
        return false;
    }
    return true;
}

RunningChild::Read RunningChild::readSome(std::string& output, std::size_t maxBytes) {
    if (outputFd_ < 0) {
        return Read::Closed;
    }
    const std::size_t before = output.size();
    output.resize(before + maxBytes);
    ssize_t got = 0;
    do {
        got = read(outputFd_, output.data() + before, maxBytes);
    } while (got < 0 && errno == EINTR);
    output.resize(before + static_cast<std::size_t>(got > 0 ? got : 0));
    if (got > 0) {
        return Read::Data;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return Read::Nothing;
    }
    closeOutput();
    return Read::Closed;
}

bool RunningChild::tryReap(ChildOutcome& outcome) {
    if (!running()) {
        return true;
    }
    const int status = waitFor(child_, WNOHANG);
    if (status == -1) {
        return false;
    }
    child_ = -1;
    if (status == -2) {
        outcome.problem = std::string("lost the child: ") + std::strerror(errno);
        return true;
    }
    recordStatus(status, outcome);
    return true;
}

void RunningChild::kill() {
    if (running()) {
        ::kill(-child_, SIGKILL);
    }
}

void RunningChild::end(ChildEnding ending, ChildOutcome* outcome) {
    closeOutput();
    closeInput();
    if (running()) {
        ::kill(-child_, SIGKILL);
        waitFor(child_, 0);
        child_ = -1;
    }
    if (outcome != nullptr) {
        outcome->ending = ending;
    }
}

ChildOutcome runChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit, std::size_t outputLimit,
                             std::size_t addressSpaceLimit, const OutputCheck& check,
                             int sharedDescriptor, ChildMemory memory) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    ChildOutcome outcome;
    RunningChild child;
    if (!child.start(program, arguments, addressSpaceLimit, outcome.problem, sharedDescriptor,
                     memory)) {
        return outcome;
    }

    const auto remainingMilliseconds = [&deadline] {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };
    const auto endChild = [&](ChildEnding ending) {
        child.end(ending, &outcome);
        return outcome;
    };

    while (true) {
        pollfd waiting{child.outputDescriptor(), POLLIN, 0};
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
        const std::size_t before = outcome.output.size();
        const RunningChild::Read read = child.readSome(outcome.output, kReadChunk);
        if (read == RunningChild::Read::Closed) {
            break;
        }
        if (read == RunningChild::Read::Nothing) {
            continue;
        }
        if (outcome.output.size() > outputLimit) {
            outcome.output.resize(before);
            return endChild(ChildEnding::OutputTooLarge);
        }
        if (check && !check(outcome.output)) {
            return endChild(ChildEnding::Refused);
        }
    }

    // The output is closed; the program may still be busy ending, or hang after closing it.
    while (!child.tryReap(outcome)) {
        if (remainingMilliseconds() == 0) {
            return endChild(ChildEnding::TimedOut);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return outcome;
}

std::string signalName(int signal) {
    const char* name = strsignal(signal);
    return name != nullptr ? std::string(name) : "signal " + std::to_string(signal);
}

}  // namespace platform

#endif
