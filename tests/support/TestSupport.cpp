/*
 * Gives tests objects that change process-wide state and put it back when they go, and helpers
 * that run another program and gather what it leaves. Each object saves the old value in its
 * constructor and restores it in its destructor, so nested ones for the same state must end in
 * reverse order. To run a program, the process forks, the child sends its output to files in a
 * temporary folder, and the parent waits for it before reading them.
 */
#include "support/TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testing_support {

CapturedStream::CapturedStream(std::ostream& stream)
    : stream_(stream), previous_(stream.rdbuf(buffer_.rdbuf())) {}

CapturedStream::~CapturedStream() {
    stream_.rdbuf(previous_);
}

// A final newline adds no empty line, though an inner one does: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> CapturedStream::lines() const {
    std::vector<std::string> result;
    std::istringstream in(buffer_.str());
    std::string line;
    while (std::getline(in, line)) {
        result.push_back(line);
    }
    return result;
}

WorkingDirectory::WorkingDirectory(const std::filesystem::path& folder)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

ProcessResult runProgram(const std::string& program, const std::filesystem::path& workingFolder) {
    return runProgram(program, workingFolder, {}, {});
}

ProcessResult runProgram(const std::string& program, const std::filesystem::path& workingFolder,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
    TemporaryFolder outputs;
    const std::string outPath = (outputs.path() / "stdout").string();
    const std::string errPath = (outputs.path() / "stderr").string();
    // execv takes writable char pointers, so argv points into these copies, which must not grow or
    // change once argv is filled.
    std::vector<std::string> argumentCopies;
    argumentCopies.push_back(program);
    argumentCopies.insert(argumentCopies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentCopies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ProcessResult result;
    const pid_t child = fork();
    if (child == 0) {
        for (const std::string& variable : environment) {
            // The first equals sign splits, so "A=b=c" sets A to "b=c".
            const std::size_t equals = variable.find('=');
            if (equals == std::string::npos) {
                unsetenv(variable.c_str());
            } else {
                setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1);
            }
        }
        if (chdir(workingFolder.c_str()) != 0) {
            _exit(126);
        }
        if (freopen(outPath.c_str(), "w", stdout) == nullptr ||
            freopen(errPath.c_str(), "w", stderr) == nullptr) {
            _exit(126);
        }
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit keeps the child from flushing buffers and running
        // exit handlers inherited from the test.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A signal's number comes back negative: a child killed by signal 9 gives -9, which no exit
    // status can equal.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    result.standardOutput = readFile(outPath);
    result.standardError = readFile(errPath);
    return result;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool noChildLeft() {
    int status = 0;
    // A child still running gives 0 and a finished one its pid, both false here; the finished one
    // is reaped by this call.
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

EnvironmentValue::EnvironmentValue(const char* name, const char* value) : name_(name) {
    const char* previous = std::getenv(name);
    // Kept apart from the value, because a variable that was unset must be removed again and not
    // left empty.
    hadValue_ = previous != nullptr;
    previous_ = hadValue_ ? previous : "";
    setenv(name, value, 1);
}

EnvironmentValue::~EnvironmentValue() {
    if (hadValue_) {
        setenv(name_, previous_.c_str(), 1);
    } else {
        unsetenv(name_);
    }
}

}  // namespace testing_support
