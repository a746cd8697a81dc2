// Where the import logs are written: by their bare names into the working directory, or into
// the per-user state folder when the program runs without a config.ini of its own there.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The size past which a log that grows by a line per imported file is started anew.
constexpr std::uintmax_t kGrowingLogLimitBytes = 8u * 1024u * 1024u;

// Sends the logs to `folder`; an empty folder keeps the bare names (the working directory).
void setLogFolder(const std::string& folder);

// The path to open the log `name` at.
std::string logFilePath(const std::string& name);

// Same, for a log that is appended to for ever: in the log folder, a file past
// kGrowingLogLimitBytes is first moved to `name`.1 (replacing the older one).
std::string growingLogFilePath(const std::string& name);

}  // namespace platform
