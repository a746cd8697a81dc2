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
    TemporaryFolder outputs;
    const std::string outPath = (outputs.path() / "stdout").string();
    const std::string errPath = (outputs.path() / "stderr").string();
    ProcessResult result;
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(workingFolder.c_str()) != 0) {
            _exit(126);
        }
        if (freopen(outPath.c_str(), "w", stdout) == nullptr ||
            freopen(errPath.c_str(), "w", stderr) == nullptr) {
            _exit(126);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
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
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

}  // namespace testing_support
