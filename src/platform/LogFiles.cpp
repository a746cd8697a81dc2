// The folder the import logs go to, and the turnover of the logs that only grow.
#include "platform/LogFiles.h"

#include <filesystem>

namespace platform {

namespace {

std::string& logFolder() {
    static std::string folder;
    return folder;
}

}  // namespace

void setLogFolder(const std::string& folder) {
    logFolder() = folder;
}

std::string logFilePath(const std::string& name) {
    if (logFolder().empty()) {
        return name;
    }
    return logFolder() + "/" + name;
}

std::string growingLogFilePath(const std::string& name) {
    const std::string path = logFilePath(name);
    if (logFolder().empty()) {
        return path;
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > kGrowingLogLimitBytes) {
        std::filesystem::rename(path, path + ".1", error);
    }
    return path;
}

}  // namespace platform
