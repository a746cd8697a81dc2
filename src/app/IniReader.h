// IniReader: config.ini parsed once into memory, looked up by section and key.
#pragma once

#include <map>
#include <string>

// Reads an INI-style file once into memory and answers look-ups by section and key.
class IniReader {
public:
    virtual ~IniReader() = default;

    // Parses the whole file; false (with a line on standard error) if it cannot be opened or is
    // no regular file.
    bool parse(const std::string& fileName);

    std::string getValue(const std::string& section, const std::string& key,
                         std::string defaultValue) const;

    static std::string trim(const std::string& text);

    std::map<std::string, std::map<std::string, std::string>> sections;
};
