/*
 * Assembles PNG data from its parts: big-endian numbers, checksummed chunks, a header and
 * zlib-packed bytes. All chunks go through pngChunkClaiming, which lets the length field differ
 * from the data while the checksum still matches.
 */
#include "support/PngBytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace testing_support {

namespace {

std::uint32_t checksum(const std::string& bytes) {
    // PNG's checksum covers a chunk's type and data but not its length, so a false length leaves
    // it valid.
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace

const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string pngChunkClaiming(std::uint32_t length, const std::string& type,
                             const std::string& data) {
    return bigEndian(length) + type + data + bigEndian(checksum(type + data));
}

std::string pngChunk(const std::string& type, const std::string& data) {
    return pngChunkClaiming(static_cast<std::uint32_t>(data.size()), type, data);
}

std::string pngHeader(std::uint32_t width, std::uint32_t height, char depth, char colour) {
    // The explicit length 3 is needed because a plain literal would end at its first zero byte.
    return pngChunk(
        "IHDR", bigEndian(width) + bigEndian(height) + depth + colour + std::string("\0\0\0", 3));
}

std::string zlibCompressed(const std::string& bytes) {
    // compressBound gives the worst-case size; compress then sets size to what it used, and the
    // string is cut to that.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(size, '\0');
    EXPECT_EQ(
        compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                 reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size())),
        Z_OK);
    packed.resize(size);
    return packed;
}

std::string withClaimedSize(std::string png, std::uint32_t width, std::uint32_t height) {
    // The header chunk follows the signature: its length, its type, then width and height.
    const std::string header = png.substr(kPngSignature.size(), 8 + 13);
    std::string claimed = header.substr(8);
    claimed.replace(0, 8, bigEndian(width) + bigEndian(height));
    // Old and new chunk are both 25 bytes long, so everything after the header stays where it was.
    png.replace(kPngSignature.size(), 8 + 13 + 4, pngChunk("IHDR", claimed));
    return png;
}

}  // namespace testing_support
