// The choice between the working directory's config.ini and the per-user one.
#include "app/ConfigFiles.h"

#include <filesystem>
#include <iostream>

#include "platform/FileReading.h"
#include "platform/FileWriting.h"
#include "platform/LogFiles.h"
#include "platform/Platform.h"
#include "widgets/Dialogs.h"

namespace {

// Picks the config.ini to read, fills an IniReader from it and, for the per-user file, also
// prepares the file and the log folder. loadStartupConfiguration wraps loadConfiguration, which
// tests the working file first and calls copyDefault only when the per-user file is missing. That
// test looks at the entry itself and not at a link's target, so a dangling link counts as present
// and is not replaced by the default.
bool entryExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Copies through a temporary file, so that a cut-short copy never passes for the configuration.
bool copyDefault(const std::string& defaultFile, const std::string& userFile) {
    const std::filesystem::path user(userFile);
    std::string contents;
    if (defaultFile.empty() || !platform::makeFolders(user.parent_path().string()) ||
        !platform::readRegularFile(defaultFile, contents)) {
        return false;
    }
    std::string problem;
    return platform::replaceFileContents(userFile, contents, problem);
}

// Settings that name a program to run. A config.ini in the working folder may have come with a
// downloaded folder, so these are taken from the per-user file only.
struct ProgramSetting {
    const char* section;
    const char* key;
};
constexpr ProgramSetting kProgramSettings[] = {{"Tools", "slicer"}};

void dropProgramSettings(IniReader& config, const ConfigPlaces& places) {
    for (const ProgramSetting& setting : kProgramSettings) {
        const auto section = config.sections.find(setting.section);
        if (section == config.sections.end() || section->second.erase(setting.key) == 0) {
            continue;
        }
        const std::string userFile = places.userFile.empty() ? "(no home folder)" : places.userFile;
        std::cerr << places.workingFile << ": [" << setting.section << "] " << setting.key
                  << "= is not used from the working folder; it is read from " << userFile
                  << " only" << std::endl;
    }
}

// Values of `lower` for the keys `upper` does not hold.
void addMissingValues(IniReader& upper, const IniReader& lower) {
    for (const auto& [section, values] : lower.sections) {
        // insert skips keys already there: with a=1 in upper and a=2, b=3 in lower, the result is
        // a=1, b=3.
        upper.sections[section].insert(values.begin(), values.end());
    }
}

}  // namespace

ConfigPlaces standardConfigPlaces() {
    ConfigPlaces places;
    const std::string configFolder = platform::userConfigFolder();
    if (!configFolder.empty()) {
        places.userFile = configFolder + "/config.ini";
    }
    places.defaultFile = platform::programFilePath("config.ini", "../share/meshkeep/config.ini");
    places.stateFolder = platform::userStateFolder();
    return places;
}

ConfigSource loadConfiguration(const ConfigPlaces& places, IniReader& config) {
    if (entryExists(places.workingFile)) {
        if (!config.parse(places.workingFile)) {
            return ConfigSource::None;
        }
        dropProgramSettings(config, places);
        // A per-user file that is not a regular file is passed over with the reader's line.
        IniReader user;
        if (!places.userFile.empty() && entryExists(places.userFile) &&
            user.parse(places.userFile)) {
            addMissingValues(config, user);
        }
        return ConfigSource::WorkingDirectory;
    }
    const std::string userFile = places.userFile.empty() ? places.workingFile : places.userFile;
    if (!places.userFile.empty() && !entryExists(userFile)) {
        copyDefault(places.defaultFile, userFile);
    }
    if (!config.parse(userFile)) {
        return ConfigSource::None;
    }
    if (!places.stateFolder.empty() && platform::makeFolders(places.stateFolder)) {
        platform::setLogFolder(places.stateFolder);
    } else {
        std::cerr << "Could not create the log folder " << places.stateFolder
                  << "; the logs go to the working directory" << std::endl;
    }
    return ConfigSource::User;
}

bool loadStartupConfiguration(const ConfigPlaces& places, IniReader& config) {
    if (loadConfiguration(places, config) != ConfigSource::None) {
        return true;
    }
    std::cerr << "Failed to load INI file" << std::endl;
    if (platform::hasDisplay()) {
        const std::string userFile = places.userFile.empty() ? "(no home folder)" : places.userFile;
        dialogs().alert(
            "Failed to load INI file.\nThere is no config.ini in the working folder, "
            "and the settings file " +
            userFile + " could not be read or created.");
    }
    return false;
}
