// The library's file list entry, which the file list widget shows without knowing the library.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A file of the library: (file name, file location) as stored in Files, in UTF-8, and its
// FileUID (0 where the list was not read from the library). Equal entries have equal name and
// location: the FileUID only names the row they came from.
struct FileEntry : std::pair<std::string, std::string> {
    using std::pair<std::string, std::string>::pair;
    FileEntry(std::string name, std::string location, std::int64_t uid)
        : std::pair<std::string, std::string>(std::move(name), std::move(location)), fileUid(uid) {}
    std::int64_t fileUid = 0;
};
using FileList = std::vector<FileEntry>;
