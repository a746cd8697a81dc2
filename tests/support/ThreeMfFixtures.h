// Small 3MF files written with lib3mf's own writer, and images for them, made when a test runs.
#pragma once

#include <Model/COM/NMR_DLLInterfaces.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace testing_support {

// A lib3mf object, released with the library's own call.
struct Release {
    void operator()(NMR::PLib3MFBase* instance) const { NMR::lib3mf_release(instance); }
};
using Handle = std::unique_ptr<NMR::PLib3MFBase, Release>;

// The library's message for the last failed call on `instance`.
std::string lastErrorOf(NMR::PLib3MFBase* instance);

using Rgb = std::array<std::uint8_t, 3>;

// An image as rows from the top, as image files hold them.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> texels;
};

// The image as a PNG file's bytes.
std::string pngOf(const RgbImage& image);

// A mesh object in millimetres, each triangle with its own three corners.
struct ThreeMfFixture {
    std::vector<std::array<glm::vec3, 3>> triangles;
    // When not empty: the image every triangle is textured with, and each corner's coordinates
    // in it as 3MF gives them (v from the image's bottom).
    std::string png;
    std::vector<std::array<glm::vec2, 3>> texCoords;
    // When not empty: each corner's colour.
    std::vector<std::array<Rgb, 3>> cornerColors;
    // Build items of the object, each 100 mm further along x than the one before.
    std::size_t copies = 1;
};

// Writes the fixture as a 3MF file; a lib3mf failure fails the running test.
void writeThreeMf(const std::string& path, const ThreeMfFixture& fixture);

// The twelve triangles of the box from `low` to `high`, facing out.
std::vector<std::array<glm::vec3, 3>> boxTriangles(const glm::vec3& low, const glm::vec3& high);

}  // namespace testing_support
