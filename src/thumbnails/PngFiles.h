// PNG pictures with text chunks, as the thumbnail cache keeps them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Eight-bit RGBA, not premultiplied, rows from the top.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

struct PngText {
    std::string key;
    std::string value;
};

struct PngFile {
    bool read = false;
    RgbaImage image;
    std::vector<PngText> texts;
    // Why a file that is there was not read; empty when it was read or when there is none.
    std::string problem;
};

// The largest side a picture is read with, whatever is asked: 4 MiB of pixels.
constexpr int kLargestReadPictureSide = 1024;

// Writes `image` and `texts` to a new file beside `path`, readable by its owner alone, and renames
// it over `path`, so that a reader sees the old file or the whole new one. False, with nothing
// left behind, when it cannot.
bool writePngFile(const std::string& path, const RgbaImage& image,
                  const std::vector<PngText>& texts);

// Writes `image` and `texts` into the file at `path` itself, emptied first (made when it is not
// there), so that a caller holding it open reads the picture through its own descriptor. False
// when it cannot; the file may then hold part of a picture.
bool writePngFileInPlace(const std::string& path, const RgbaImage& image,
                         const std::vector<PngText>& texts);

// Makes a new empty file beside `path`, readable by its owner alone, never over a file or a link
// already there; its name, or empty when it cannot.
std::string newFileBeside(const std::string& path);

// Reads a PNG as RGBA with the text chunks before its pixels; `withPixels` false reads the
// text chunks alone. Other programs write the files read here, so only a regular file is read,
// without waiting on it, and a picture wider or taller than `largestSide` (itself at most
// kLargestReadPictureSide) is refused on its header, before its pixels are allocated; so is a
// file whose chunks are cut short or fail their checksum, or whose image data is too short.
PngFile readPngFile(const std::string& path, int largestSide, bool withPixels = true);
// A size is always given: a flag in its place would read as a side of 0 or 1.
PngFile readPngFile(const std::string& path, bool withPixels) = delete;

// The same, from the bytes of a file.
PngFile decodePng(const std::string& bytes, int largestSide, bool withPixels = true);

// The value of the text chunk `key`, if the file has one.
std::optional<std::string> pngText(const PngFile& file, const std::string& key);
