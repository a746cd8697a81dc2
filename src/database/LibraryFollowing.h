// What a library keeps to follow the disk: the folders it was imported from, and its files that
// were not found at their locations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The top folders of the imports, each with the time (seconds since 1970) it was last imported.
extern const char* const kCreateImportRootsTable;
// The files of the library that a rescan found neither at their location nor anywhere else,
// each with the time it was first found gone.
extern const char* const kCreateMissingFilesTable;

// A file of the library as a rescan compares it with the disk.
struct StoredFile {
    std::int64_t fileUid = 0;
    std::string location;
    // Its size in bytes and its mesh fingerprint when measured (read only for the files that a
    // rescan did not find); an unmeasured file has neither, one that could not be measured a
    // size and no fingerprint.
    std::optional<std::int64_t> measuredSize;
    std::string fingerprint;
    bool missing = false;
};

// A file found at another location: its row keeps its FileUID, hand-made tags and facts.
struct FileMove {
    std::int64_t fileUid = 0;
    std::string fromLocation;
    std::string toLocation;
};

// What a rescan changes besides the new files it imports.
struct RescanChanges {
    std::vector<FileMove> moves;
    // Gone and found nowhere: kept with their tags, marked missing.
    std::vector<std::int64_t> nowMissing;
    // Marked missing before and at their location again.
    std::vector<std::int64_t> foundAgain;
};
