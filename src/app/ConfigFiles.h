// Which config.ini the program reads: the working directory's when it holds one, otherwise the
// per-user one, made from the installed default on the first start.
#pragma once

#include <string>

#include "app/IniReader.h"

struct ConfigPlaces {
    std::string workingFile = "config.ini";
    // The per-user config.ini; empty when no home folder is known.
    std::string userFile;
    // The default a first start copies to userFile.
    std::string defaultFile;
    // Where the logs go when userFile is used.
    std::string stateFolder;
};

// The places of this user and of the running program.
ConfigPlaces standardConfigPlaces();

enum class ConfigSource { WorkingDirectory, User, None };

// Reads the configuration into `config`. With a working-directory file, that file alone decides
// success, and its values win over the per-user file's for the keys it holds, but for a setting
// that names a program to run ([Tools] slicer=), which comes from the per-user file only (a line
// on standard error says so when the working-directory file names one). Without one, the
// per-user file is read, created first from the default when missing, and the logs are sent to
// the state folder. None: nothing could be read (the reader has written its line).
ConfigSource loadConfiguration(const ConfigPlaces& places, IniReader& config);

// The start-up: loads the configuration, and when none can be read writes "Failed to load INI
// file" and also shows it in an alert, since a program started from a menu has no console.
bool loadStartupConfiguration(const ConfigPlaces& places, IniReader& config);
