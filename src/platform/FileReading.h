// Reading whole files that are regular files, without blocking on FIFOs or devices.
#pragma once

#include <string>

namespace platform {

// Reads a whole file into `contents` when it is a regular file. A FIFO, a device or a folder is
// refused without waiting on it.
bool readRegularFile(const std::string& path, std::string& contents);

}  // namespace platform
