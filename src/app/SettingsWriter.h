// Settings the program remembers, written into the per-user config.ini only.
#pragma once

#include <functional>
#include <string>

// Sets `key` in `section` of the INI file `file` to `value`, keeping every other line (comments,
// unknown sections and keys) as it is; a missing key is added at the end of its section, a
// missing section at the end of the file. An empty value takes the key's lines out instead. Under a
// lock on `file`.lock, the file is read again and written to a temporary file of its own beside it,
// flushed and renamed over it, so that two programs saving at once both keep their settings. A link
// is followed: its target is rewritten, the link kept. A read-only file, or one that is no regular
// file, is left alone. When the setting is not saved, one line goes to standard error and to what
// showSettingFailuresWith installed, and the result is false.
bool saveSetting(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value);

// Same, into the per-user config.ini; never into the working directory's.
bool saveUserSetting(const std::string& section, const std::string& key, const std::string& value);

// Where a line about a setting not saved is shown besides standard error (the window's status
// bar); an empty function shows it nowhere else.
void showSettingFailuresWith(std::function<void(const std::string& line)> show);
