// Zip archives written byte by byte, for tests that need packages no library would write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct ZipEntry {
    std::string name;
    // The bytes as they stand in the archive: the content itself when stored, else deflated.
    std::string data;
    bool deflated = false;
    // What the headers claim; for a stored entry left at 0 they are taken from `data`.
    std::uint32_t crc = 0;
    std::uint32_t uncompressedSize = 0;
};

std::uint32_t crc32Of(const std::string& bytes);

// A whole archive: local headers, data, central directory and its end record.
std::string zipArchive(const std::vector<ZipEntry>& entries);

// A deflate stream that expands to `prefix` followed by `repeats` × 258 copies of its last byte,
// some 13 bits for every 258 bytes.
std::string deflatedRepeats(const std::string& prefix, std::uint64_t repeats);

// The parts every 3MF package has, around the given model document (stored).
std::vector<ZipEntry> threeMfPackage(const std::string& modelXml);

}  // namespace testing_support
