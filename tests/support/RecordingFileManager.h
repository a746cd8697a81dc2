#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/TemporaryFolder.h"

namespace testing_support {

// A stand-in for xdg-open (or another program) that records the arguments it was started with,
// one a line; its folder leads the PATH for its lifetime.
class RecordingFileManager {
public:
    explicit RecordingFileManager(const std::string& program = "xdg-open");
    ~RecordingFileManager();
    RecordingFileManager(const RecordingFileManager&) = delete;
    RecordingFileManager& operator=(const RecordingFileManager&) = delete;

    // The arguments recorded, once the stand-in has run (waited for, at most ten seconds).
    std::vector<std::string> arguments();

    TemporaryFolder bin;
    std::filesystem::path record = bin / "arguments.txt";
    std::string previousPath;
};

}  // namespace testing_support
