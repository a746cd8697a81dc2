// Line-preserving updates of config.ini through a temporary file and a rename.
#include "app/SettingsWriter.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "app/ConfigFiles.h"
#include "app/IniReader.h"
#include "platform/Platform.h"

namespace {

// Rewrites one key of an INI file by loading its lines, changing or adding a single line and
// replacing the whole file. The lines are scanned once for a place, and that place decides between
// overwriting a line, inserting one, or appending a new section. The result goes to a neighbouring
// temporary file that is renamed over the old one last, so a failed write leaves the old settings
// in place. Refusals are reported on standard error and returned as false.
std::vector<std::string> readLines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

bool isComment(const std::string& trimmed) {
    return trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#';
}

// The emptiness test must come first, since front and back need a character. Differing first and
// last characters also mean at least two of them, so findKey can subtract 2 from the length; "[]"
// gives an empty name.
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
            if (current == section && !place.keyFound) {
                place.sectionFound = true;
                place.line = i + 1;
            }
            continue;
        }
        // The first equals sign ends the key, so "path=a=b" has the key "path".
        const std::size_t equals = trimmed.find('=');
        if (current != section || equals == std::string::npos) {
            continue;
        }
        if (IniReader::trim(trimmed.substr(0, equals)) == key) {
            place.keyFound = true;
            place.line = i;
        } else if (!place.keyFound) {
            place.line = i + 1;
        }
    }
    return place;
}

bool refuse(const std::string& file, const std::string& section, const std::string& key,
            const std::string& reason) {
    std::cerr << "Setting " << section << "/" << key << " not saved: " << reason << ": " << file
              << std::endl;
    return false;
}

}  // namespace

bool saveSetting(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value) {
    if (file.empty()) {
        return refuse("(no home folder)", section, key, "there is no per-user config.ini");
    }
    // A line break would split the value into further lines, which the next reading could take for
    // keys or headers.
    if (value.find_first_of("\r\n") != std::string::npos) {
        return refuse(file, section, key, "the value spans lines");
    }
    std::vector<std::string> lines = readLines(file);
    const KeyPlace place = findKey(lines, section, key);
    const std::string setting = key + "=" + value;
    if (place.keyFound) {
        lines[place.line] = setting;
    } else if (place.sectionFound) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.line), setting);
    } else {
        if (!lines.empty() && !IniReader::trim(lines.back()).empty()) {
            lines.emplace_back();
        }
        lines.push_back("[" + section + "]");
        lines.push_back(setting);
    }

    const std::string temporary = file + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) {
            out << line << '\n';
        }
        // Closing flushes the buffer, so the check below also catches a late write error, as on a
        // full disk, besides a failed opening.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return refuse(file, section, key, "cannot write");
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return refuse(file, section, key, "cannot replace");
    }
    return true;
}

bool saveUserSetting(const std::string& section, const std::string& key, const std::string& value) {
    const std::string userFile = standardConfigPlaces().userFile;
    if (!userFile.empty()) {
        // The result is not looked at here: without the folder, opening the temporary file fails
        // and saveSetting reports it.
        platform::makeFolders(std::filesystem::path(userFile).parent_path().string());
    }
    return saveSetting(userFile, section, key, value);
}
