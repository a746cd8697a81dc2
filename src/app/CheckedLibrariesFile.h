// The libraries that passed the damage check, remembered in a small file of the user's own.
#pragma once

#include <cstdint>
#include <string>

#include "database/DatabaseCalls.h"

// One line a library, "<change counter> <file identity>\t<canonical path>", the latest first; the
// identity tells the file as it was then (platform::fileIdentity), so any write to it, or another
// file put in its place, makes it a library that has not passed yet.
class CheckedLibrariesFile : public CheckedLibraries {
public:
    explicit CheckedLibrariesFile(std::string file);

    bool passedUnchanged(const std::string& path, std::uint32_t changeCounter) override;
    void rememberPassed(const std::string& path, std::uint32_t changeCounter) override;

    // The file the program keeps them in, in the user's state folder; empty without a home.
    static std::string userFile();

    // Enough for the libraries one uses; the oldest are forgotten and are checked once more.
    static constexpr std::size_t kLibrariesKept = 64;

private:
    std::string file_;
};
