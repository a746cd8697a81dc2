// The rows of ModelFacts: what was measured of a library's file, and when.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The table the facts of a library's files live in, apart from the library's own three tables.
extern const char* const kCreateModelFactsTable;

// The largest length (mm), volume (mm³) and triangle count of a model's facts. A value read
// from a library beyond them, not finite, or a negative length or count is no fact of any model
// (another program or damage wrote it) and is read as unknown. The volume's bound also keeps it
// a whole number the status bar can write.
constexpr double kLargestModelLength = 1e9;
constexpr double kLargestModelVolume = 1e18;
constexpr std::int64_t kMostModelTriangles = 1000000000000;

// The most rows one transaction of facts writes.
constexpr std::size_t kFactsPerBatch = 500;

struct ModelFactsRow {
    std::int64_t fileUid = 0;
    // The file's size in bytes and modification time (seconds since 1970) when measured.
    std::int64_t fileSize = 0;
    std::int64_t fileTime = 0;
    // False for a file that could not be measured: `problem` says why, the facts are NULL.
    bool measured = false;
    // Read from a library, a length or the volume that is unknown is NaN, an unknown triangle
    // count -1.
    double sizeX = 0.0;
    double sizeY = 0.0;
    double sizeZ = 0.0;
    std::int64_t triangles = 0;
    double volume = 0.0;
    bool closed = false;
    std::string fingerprint;
    std::string problem;
};

// A file of the library and, when it has a row of facts, the size and time it was measured at.
struct FileFactsState {
    std::int64_t fileUid = 0;
    std::string location;
    bool hasFacts = false;
    std::int64_t measuredSize = 0;
    std::int64_t measuredTime = 0;
};
