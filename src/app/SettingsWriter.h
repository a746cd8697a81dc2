// Settings the program remembers, written into the per-user config.ini only.
#pragma once

#include <string>

// Sets `key` in `section` of the INI file `file` to `value`, keeping every other line (comments,
// unknown sections and keys) as it is; a missing key is added at the end of its section, a
// missing section at the end of the file. Writes a temporary file beside it and renames it over
// the file. When it cannot write, the setting is not saved, one line goes to standard error and
// the result is false.
bool saveSetting(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value);

// Same, into the per-user config.ini; never into the working directory's.
bool saveUserSetting(const std::string& section, const std::string& key, const std::string& value);
