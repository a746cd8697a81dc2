#include "support/RecordingFileManager.h"

#include <cstdlib>
#include <fstream>

#include "support/GuiSupport.h"

namespace testing_support {

namespace fs = std::filesystem;

RecordingFileManager::RecordingFileManager(const std::string& program) {
    const fs::path script = bin / program;
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                          << record.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    previousPath = std::getenv("PATH");
    setenv("PATH", (bin.path().string() + ":" + previousPath).c_str(), 1);
}

RecordingFileManager::~RecordingFileManager() {
    setenv("PATH", previousPath.c_str(), 1);
}

std::vector<std::string> RecordingFileManager::arguments() {
    for (int i = 0; i < 100 && !fs::exists(record); ++i) {
        pumpEvents(0.02);
    }
    pumpEvents(0.1);
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace testing_support
