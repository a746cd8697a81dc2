// The POSIX side of the platform layer.
#ifndef _WIN32

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

#include "platform/Platform.h"

extern char** environ;

namespace platform {

WideString longPathPrefix() {
    return WideString();
}

char16_t pathSeparator() {
    return u'/';
}

WideString joinPath(const WideString& root, const WideString& entry) {
    if (root.empty()) {
        return entry;
    }
    if (root.back() == u'/') {
        return root + entry;
    }
    return root + u'/' + entry;
}

std::size_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
}

std::string executableDirectory() {
    std::vector<char> buffer(4096);
    while (true) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::string();
        }
        if (static_cast<size_t>(length) < buffer.size()) {
            const std::string path(buffer.data(), static_cast<size_t>(length));
            const size_t slash = path.find_last_of('/');
            if (slash == std::string::npos) {
                return path;
            }
            return path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string programFilePath(const std::string& besideExecutable,
                            const std::string& installedPlace) {
    return programFilePath(executableDirectory(), besideExecutable, installedPlace);
}

std::string programFilePath(const std::string& executableFolder,
                            const std::string& besideExecutable,
                            const std::string& installedPlace) {
    const std::string beside = executableFolder + "/" + besideExecutable;
    const std::string installed = executableFolder + "/" + installedPlace;
    std::error_code ignored;
    if (!std::filesystem::exists(beside, ignored) && std::filesystem::exists(installed, ignored)) {
        return installed;
    }
    return beside;
}

namespace {

// An XDG base folder: the variable when it holds an absolute path (relative ones are invalid
// and ignored), otherwise the default below the home folder.
std::string xdgBaseFolder(const char* variable, const char* belowHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return std::string(value);
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        return std::string();
    }
    return std::string(home) + "/" + belowHome;
}

std::string xdgFolder(const char* variable, const char* belowHome) {
    const std::string base = xdgBaseFolder(variable, belowHome);
    return base.empty() ? base : base + "/meshkeep";
}

}  // namespace

std::string userConfigFolder() {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string userStateFolder() {
    return xdgFolder("XDG_STATE_HOME", ".local/state");
}

std::string userCacheRoot() {
    return xdgBaseFolder("XDG_CACHE_HOME", ".cache");
}

long long fileModifiedSeconds(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<long long>(status.st_mtime);
}

bool makeFolders(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

bool hasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

bool openFolderInFileManager(const std::string& folder) {
    // The folder travels as one argument: no shell ever sees it.
    std::string program = "xdg-open";
    std::string argument = folder;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    // Reap the child without ignoring SIGCHLD for the whole process.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

void writeWideLine(ConsoleStream stream, const WideString& text) {
    writeWideLine(stream, std::string(), text);
}

void writeWideLine(ConsoleStream stream, const std::string& prefix, const WideString& text) {
    std::ostream& out = stream == ConsoleStream::Output ? std::cout : std::cerr;
    out << prefix << wideToUtf8(text) << std::endl;
}

}  // namespace platform

#endif
