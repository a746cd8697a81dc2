// Line-preserving updates of config.ini under a lock, through a temporary file and a rename.
#include "app/SettingsWriter.h"

#include <filesystem>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

#include "app/ConfigFiles.h"
#include "app/IniReader.h"
#include "platform/FileReading.h"
#include "platform/FileWriting.h"
#include "platform/Platform.h"

namespace {

// Another Meshkeep holds the lock only while it rewrites the file.
constexpr std::chrono::milliseconds kLockPatience{2000};

// Starts as an empty function, so until showSettingFailuresWith installs one, refuse writes to
// standard error only.
std::function<void(const std::string&)>& failureShown() {
    static std::function<void(const std::string&)> show;
    return show;
}

// A final newline adds no extra line: "a\nb\n" and "a\nb" both give two lines. Blank lines are
// kept, and so is a '\r' at a line's end.
std::vector<std::string> splitLines(const std::string& contents) {
    std::vector<std::string> lines;
    std::istringstream in(contents);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// Ends every line with a newline, so a file that lacked the last one gains it; no lines give empty
// contents.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string contents;
    for (const std::string& line : lines) {
        contents += line;
        contents += '\n';
    }
    return contents;
}

// Blank lines count as comments, so findKey passes over them and they never move the place for a
// new key.
bool isComment(const std::string& trimmed) {
    return trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#';
}

// A match has at least two characters, as a lone "[" does not end in ']'; findKey relies on that
// when it takes size() - 2.
bool isHeader(const std::string& trimmed) {
    return !trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']';
}

// The line index of `key` in `section` as the reader would take it (its last occurrence), the
// index after the section's last key or header, or lines.size() when the section is absent.
struct KeyPlace {
    std::size_t line = 0;
    bool keyFound = false;
    bool sectionFound = false;
};

KeyPlace findKey(const std::vector<std::string>& lines, const std::string& section,
                 const std::string& key) {
    KeyPlace place;
    place.line = lines.size();
    std::string current;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string trimmed = IniReader::trim(lines[i]);
        if (isComment(trimmed)) {
            continue;
        }
        if (isHeader(trimmed)) {
            current = IniReader::trim(trimmed.substr(1, trimmed.size() - 2));
            // A section may appear more than once: its last header sets the place for a new key,
            // but once the key is found a later header no longer moves it.
            if (current == section && !place.keyFound) {
                place.sectionFound = true;
                place.line = i + 1;
            }
            continue;
        }
        const std::size_t equals = trimmed.find('=');
        if (current != section || equals == std::string::npos) {
            continue;
        }
        if (IniReader::trim(trimmed.substr(0, equals)) == key) {
            place.keyFound = true;
            // A later occurrence overwrites an earlier one, so the last one wins.
            place.line = i;
        } else if (!place.keyFound) {
            // The place follows the last setting, not the blank lines after it: for "[A]", "x=1",
            // "", "[B]", a search for y in A gives 2, and y goes in directly under x.
            place.line = i + 1;
        }
    }
    return place;
}

// The result is always false, so that saveSetting can report and leave in one statement.
bool refuse(const std::string& file, const std::string& section, const std::string& key,
            const std::string& reason) {
    const std::string line =
        "Setting " + section + "/" + key + " not saved: " + reason + ": " + file;
    std::cerr << line << std::endl;
    if (failureShown()) {
        failureShown()(line);
    }
    return false;
}

void setLine(std::vector<std::string>& lines, const std::string& section, const std::string& key,
             const std::string& value) {
    // An empty value is no setting: its lines go, so that the file keeps no empty entries.
    if (value.empty()) {
        // Searches again after each removal, because erasing shifts the later indexes; it ends
        // when no copy of the key is left. The section's header stays.
        for (KeyPlace place = findKey(lines, section, key); place.keyFound;
             place = findKey(lines, section, key)) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(place.line));
        }
        return;
    }
    const KeyPlace place = findKey(lines, section, key);
    const std::string setting = key + "=" + value;
    if (place.keyFound) {
        lines[place.line] = setting;
    } else if (place.sectionFound) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.line), setting);
    } else {
        // A blank line sets the new section apart, unless the file is empty or already ends in
        // one.
        if (!lines.empty() && !IniReader::trim(lines.back()).empty()) {
            lines.emplace_back();
        }
        lines.push_back("[" + section + "]");
        lines.push_back(setting);
    }
}

// The file a settings file's name stands for: through a link, the file it names, so that the
// link stays and its target is what changes.
std::string fileBehindLinks(const std::string& file, std::error_code& error) {
    // Kept apart from `error`, so that a file that does not exist yet is not reported as a link
    // that cannot be followed.
    std::error_code missing;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, missing))) {
        error.clear();
        return file;
    }
    return std::filesystem::weakly_canonical(file, error).string();
}

}  // namespace

bool saveSetting(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value) {
    if (file.empty()) {
        return refuse("(no home folder)", section, key, "there is no per-user config.ini");
    }
    // A line break would split the value, and its remainder would be read back as a line of its
    // own.
    if (value.find_first_of("\r\n") != std::string::npos) {
        return refuse(file, section, key, "the value spans lines");
    }
    std::error_code error;
    const std::string target = fileBehindLinks(file, error);
    if (error) {
        return refuse(file, section, key, "its link cannot be followed");
    }
    const std::filesystem::file_status status = std::filesystem::status(target, error);
    // A file that does not exist yet passes both checks below and is created by the replacement at
    // the end.
    const bool exists = std::filesystem::exists(status);
    if (exists && !std::filesystem::is_regular_file(status)) {
        return refuse(file, section, key, "not a regular file");
    }
    if (exists && !platform::isWritableFile(target)) {
        return refuse(file, section, key, "the file is read-only");
    }
    // Another Meshkeep saving at the same time waits, then its change is read and kept.
    const platform::FileLock lock(target + ".lock", kLockPatience);
    // The lock is held until the function returns, so reading, changing and replacing form one
    // step. Reading before it was held could write back old lines over another program's change.
    if (!lock.held()) {
        return refuse(file, section, key, "cannot lock");
    }
    std::string contents;
    const platform::FileReading read =
        platform::readRegularFileWithin(target, platform::kAnyFileSize, contents);
    // An absent file counts as one without lines. Any other failure stops here, since going on
    // would replace the user's file with one holding only this setting.
    if (read != platform::FileReading::Read && read != platform::FileReading::Absent) {
        return refuse(file, section, key, "cannot read");
    }
    std::vector<std::string> lines = splitLines(contents);
    setLine(lines, section, key, value);
    std::string problem;
    if (!platform::replaceFileContents(target, joinLines(lines), problem)) {
        return refuse(file, section, key, problem);
    }
    return true;
}

// The function is kept until the next call replaces it, so whatever it refers to must live that
// long; passing an empty one drops it.
void showSettingFailuresWith(std::function<void(const std::string& line)> show) {
    failureShown() = std::move(show);
}

bool saveUserSetting(const std::string& section, const std::string& key, const std::string& value) {
    const std::string userFile = standardConfigPlaces().userFile;
    // The folder has to exist first, because the lock and the temporary file are made beside
    // config.ini. An empty path goes on to saveSetting, which refuses it with a message.
    if (!userFile.empty()) {
        platform::makeFolders(std::filesystem::path(userFile).parent_path().string());
    }
    return saveSetting(userFile, section, key, value);
}
