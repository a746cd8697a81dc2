// The POSIX side of the platform layer.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

#include "platform/Platform.h"

// Answers questions about a POSIX system (file facts, folders, memory, the executable's own
// place), starts other programs and writes console lines. No function keeps state between calls,
// and what the system refuses comes back as a value such as false, an empty string, 0 or -1. The
// user folders build on one helper that reads the XDG variable or falls back to HOME, and files
// shipped with the program are looked for from the executable's folder.
extern char** environ;

namespace platform {

WideString longPathPrefix() {
    return WideString();
}

char16_t pathSeparator() {
    return u'/';
}

// An empty root leaves the entry relative instead of turning "a" into "/a", and a root that ends
// in a slash gets no second one: "/" and "a" give "/a".
WideString joinPath(const WideString& root, const WideString& entry) {
    if (root.empty()) {
        return entry;
    }
    if (root.back() == u'/') {
        return root + entry;
    }
    return root + u'/' + entry;
}

// Both results are written only on success. stat follows symbolic links, so a link reports the
// size and time of its target.
bool fileSizeAndTime(const std::string& path, std::int64_t& size, std::int64_t& modified) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    size = static_cast<std::int64_t>(status.st_size);
    modified = static_cast<std::int64_t>(status.st_mtime);
    return true;
}

bool isAbsentPath(const std::string& path) {
    struct stat status {};
    // errno means something only after stat has failed, hence the order. Other failures, such as a
    // folder that may not be searched, give false: false does not prove that the path exists.
    return ::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool isReadableFolder(const std::string& folder) {
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) {
        return false;
    }
    ::closedir(entries);
    return true;
}

bool isWritableFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    // access alone would say yes to root even for a file of mode 0444, so at least one write bit
    // must be set as well.
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::access(path.c_str(), W_OK) == 0;
}

std::size_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 for a value it cannot tell; 0 then stands for an unknown size. Otherwise
    // 4194304 pages of 4096 bytes make 17179869184 bytes.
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
        // readlink cuts a long path without an error and adds no NUL. Only a length below the
        // buffer's size proves the path is whole; a full buffer is doubled, 4096 to 8192, and read
        // again.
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

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // The normalising works on the text alone: "a/../b" becomes "b" below the current folder, with
    // no link resolved and no need for the path to exist.
    return error ? path : absolute.lexically_normal().string();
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
    // The installed place wins only when it exists and the one beside the executable does not.
    // With neither there, the place beside is returned, so the result may name a missing file.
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
    // An empty base must stay empty, or the result would be "/meshkeep" at the root of the file
    // system.
    return base.empty() ? base : base + "/meshkeep";
}

}  // namespace

std::string userConfigFolder() {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string userStateFolder() {
    return xdgFolder("XDG_STATE_HOME", ".local/state");
}

// A text to compare for equality: it changes when another file takes the path or when the size or
// time changes. The nanoseconds are not padded (5 s and 7 ns read "5.7"), so the last part is no
// decimal number.
std::string fileIdentity(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return std::string();
    }
    return std::to_string(status.st_dev) + " " + std::to_string(status.st_ino) + " " +
           std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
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
    // create_directories also returns false for a folder that was already there, so the answer
    // comes from looking at the result.
    return std::filesystem::is_directory(folder, error);
}

bool hasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

bool startDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                          std::string& problem) {
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken only once `words` is complete: a push_back after this could move the
    // strings and leave argv dangling.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // The spawned program finds the end of its arguments by this null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // What we hold open (the library, a loader's pipe) is none of the started program's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A session of its own: the terminal's hang-up and Ctrl+C that end us leave it running.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int result =
        posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so the message is made from the result and not
    // from errno.
    if (result != 0) {
        problem = std::strerror(result);
        return false;
    }
    // Reap the child without ignoring SIGCHLD for the whole process.
    std::thread([child] {
        // Waiting for this one child keeps it from staying a zombie and leaves the status of other
        // children alone. A wait interrupted by a signal is started again.
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool openFolderInFileManager(const std::string& folder) {
    // The folder travels as one argument: no shell ever sees it.
    std::string problem;
    // True says that xdg-open was started, not that a window opened.
    return startDetachedProgram("xdg-open", {folder}, problem);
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
