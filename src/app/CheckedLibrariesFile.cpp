// The libraries that passed the damage check, kept outside them in the user's state folder.
#include "app/CheckedLibrariesFile.h"

#include <filesystem>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/FileReading.h"
#include "platform/FileWriting.h"
#include "platform/Platform.h"

namespace {

// The line a library that passed has; empty when the file cannot be read.
std::string passedLine(const std::string& path, std::uint32_t changeCounter,
                       std::string& canonicalPath) {
    std::error_code error;
    canonicalPath = std::filesystem::canonical(path, error).string();
    const std::string identity = error ? std::string() : platform::fileIdentity(canonicalPath);
    if (identity.empty()) {
        return std::string();
    }
    return std::to_string(changeCounter) + " " + identity + "\t" + canonicalPath;
}

bool namesLibrary(const std::string& line, const std::string& canonicalPath) {
    const std::size_t tab = line.find('\t');
    return tab != std::string::npos && line.compare(tab + 1, std::string::npos, canonicalPath) == 0;
}

// Only a regular file is read: a FIFO put in its place would hold the window for ever. Anything
// else counts as no file, and the next library that passes puts a regular file in its place.
std::vector<std::string> readLines(const std::string& file) {
    std::vector<std::string> lines;
    std::string contents;
    const platform::FileReading read =
        platform::readRegularFileWithin(file, platform::kAnyFileSize, contents);
    if (read == platform::FileReading::NotRegularFile) {
        std::cerr << "Not a regular file, passed over: " << file << std::endl;
    } else if (read == platform::FileReading::Unreadable) {
        std::cerr << "Cannot read, passed over: " << file << std::endl;
    }
    std::istringstream input(contents);
    std::string line;
    while (std::getline(input, line)) {
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

CheckedLibrariesFile::CheckedLibrariesFile(std::string file) : file_(std::move(file)) {}

bool CheckedLibrariesFile::passedUnchanged(const std::string& path, std::uint32_t changeCounter) {
    std::string canonicalPath;
    const std::string wanted = passedLine(path, changeCounter, canonicalPath);
    if (wanted.empty() || file_.empty()) {
        return false;
    }
    for (const std::string& line : readLines(file_)) {
        if (line == wanted) {
            return true;
        }
    }
    return false;
}

void CheckedLibrariesFile::rememberPassed(const std::string& path, std::uint32_t changeCounter) {
    std::string canonicalPath;
    std::vector<std::string> lines{passedLine(path, changeCounter, canonicalPath)};
    if (lines.front().empty() || file_.empty()) {
        return;
    }
    for (std::string& line : readLines(file_)) {
        if (!namesLibrary(line, canonicalPath) && lines.size() < kLibrariesKept) {
            lines.push_back(std::move(line));
        }
    }
    std::string contents;
    for (const std::string& line : lines) {
        contents += line + '\n';
    }
    // Written beside and renamed over, so that a reader never finds half a file.
    std::string problem;
    platform::replaceFileContents(file_, contents, problem);
}

std::string CheckedLibrariesFile::userFile() {
    const std::string folder = platform::userStateFolder();
    if (folder.empty() || !platform::makeFolders(folder)) {
        return std::string();
    }
    return folder + "/checked-libraries";
}
