/*
 * Puts a shell script ahead of the real programs on PATH, so that a start of the named program is
 * written down instead of carried out. The script appends its arguments and an end marker to a
 * record file, which arguments() polls while events run; the destructor restores PATH.
 */
#include "support/RecordingFileManager.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "support/GuiSupport.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// The line each start of the stand-in writes after its arguments.
const char kEndOfStart[] = "<end of start>";

std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

RecordingFileManager::RecordingFileManager(const std::string& program) {
    const fs::path script = bin / program;
    std::ofstream(script) << "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo '"
                          << kEndOfStart << "'; } >> '" << record.string() << "'\n";
    // A newly written file is not executable, and the shell search of PATH needs it to be.
    fs::permissions(script, fs::perms::owner_all);
    previousPath = std::getenv("PATH");
    setenv("PATH", (bin.path().string() + ":" + previousPath).c_str(), 1);
}

RecordingFileManager::~RecordingFileManager() {
    setenv("PATH", previousPath.c_str(), 1);
}

std::vector<std::string> RecordingFileManager::arguments() {
    std::vector<std::string> lines;
    runEventsUntil(
        [&] {
            // A marker on the last line shows that the start was written in full; after ten
            // seconds whatever is there is returned.
            lines = linesOf(record);
            return !lines.empty() && lines.back() == kEndOfStart;
        },
        10.0);
    lines.erase(std::remove(lines.begin(), lines.end(), kEndOfStart), lines.end());
    return lines;
}

}  // namespace testing_support
