// The INI reader: one pass over config.ini into sections, keys and values.
#include "app/IniReader.h"

#include <iostream>
#include <sstream>

#include "platform/FileReading.h"

namespace {
// Splits a file's text into lines and stores the values in nested maps, which getValue then
// searches. parse trims section names, keys and values alike, so look-ups need trimmed names in
// the same letter case. The maps are not emptied first, so parsing a second file adds to what the
// first one left.
const char* const kBlankCharacters = " \t\n\r\f\v";
}

bool IniReader::parse(const std::string& fileName) {
    // Only a regular file is read: a FIFO or a device named config.ini would block the start.
    std::string contents;
    if (!platform::readRegularFile(fileName, contents)) {
        std::cerr << "Error opening file: " << fileName << std::endl;
        return false;
    }
    std::istringstream file(contents);
    std::string currentSection;
    std::string line;
    while (std::getline(file, line)) {
        line = trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        // One character cannot be both brackets, so the line has at least two and size() - 2 does
        // not wrap.
        if (line.front() == '[' && line.back() == ']') {
            currentSection = trim(line.substr(1, line.size() - 2));
            // A header met again drops the keys read under it before.
            sections[currentSection] = {};
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        // Only the first '=' splits: "a = b=c" stores "b=c" under "a". A repeated key keeps its
        // last value.
        sections[currentSection][trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
    }
    return true;
}

std::string IniReader::getValue(const std::string& section, const std::string& key,
                                std::string defaultValue) const {
    const auto sectionIt = sections.find(section);
    if (sectionIt == sections.end()) {
        return defaultValue;
    }
    const auto keyIt = sectionIt->second.find(key);
    if (keyIt == sectionIt->second.end()) {
        return defaultValue;
    }
    return keyIt->second;
}

std::string IniReader::trim(const std::string& text) {
    const size_t first = text.find_first_not_of(kBlankCharacters);
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(kBlankCharacters);
    return text.substr(first, last - first + 1);
}
