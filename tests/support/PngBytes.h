// PNG files put together chunk by chunk, for pictures damaged in known ways.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

extern const std::string kPngSignature;

std::string bigEndian(std::uint32_t value);

// A chunk whose length field says `length`, whatever its data; its checksum is right.
std::string pngChunkClaiming(std::uint32_t length, const std::string& type,
                             const std::string& data);
std::string pngChunk(const std::string& type, const std::string& data);

// The IHDR chunk of a picture without interlacing; colour type 6 is RGBA.
std::string pngHeader(std::uint32_t width, std::uint32_t height, char depth = 8, char colour = 6);

// `bytes` as zlib compresses them, as an IDAT chunk holds them.
std::string zlibCompressed(const std::string& bytes);

// A whole PNG file whose header is made to claim `width` x `height` pixels, its checksum right.
std::string withClaimedSize(std::string png, std::uint32_t width, std::uint32_t height);

}  // namespace testing_support
