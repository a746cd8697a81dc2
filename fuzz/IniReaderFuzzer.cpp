// The configuration parser on any file content.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "app/IniReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The parser reads files; a memory file keeps the run off the disk.
    static const int file = memfd_create("config.ini", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    static std::ostringstream silenced;
    std::cerr.rdbuf(silenced.rdbuf());
    silenced.str(std::string());
    if (ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }

    IniReader reader;
    if (!reader.parse(path)) {
        return 0;
    }
    reader.getValue("Window", "width", "1010");
    reader.getValue("Graphics", "fullscreen", "false");
    for (const auto& [section, keys] : reader.sections) {
        for (const auto& [key, value] : keys) {
            // Whatever was stored is what a look-up finds.
            if (reader.getValue(section, key, "\x01missing") != value) {
                std::abort();
            }
        }
    }
    return 0;
}
