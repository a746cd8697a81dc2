// Model files of every format the loader reads, written from a list of triangles.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace testing_support {

// Three corners per triangle.
using Corners = std::vector<glm::vec3>;

// A box from `low` to `high`, its twelve triangles turning counter-clockwise seen from outside.
Corners boxCorners(const glm::vec3& low, const glm::vec3& high);

// The same corners moved by `offset`.
Corners moved(const Corners& corners, const glm::vec3& offset);

// The texts of each format, every coordinate written with "%g". The OBJ and PLY files share
// vertices between triangles; the 3MF model is in `unit` and its build item carries
// `transform` (3MF's twelve numbers) when it is not empty.
std::string asciiStl(const Corners& corners);
// An ASCII STL of a plate `size` mm square and 2 mm high: each size has a fingerprint of its own.
std::string plateStl(float size);
std::string binaryStl(const Corners& corners);
std::string objText(const Corners& corners);
std::string plyText(const Corners& corners);
std::string threeMfFile(const Corners& corners, const std::string& unit = "millimeter",
                        const std::string& transform = std::string());

// One value of a PLY record: its PLY type ("uchar", "int", "float", ...) and its value.
struct PlyValue {
    std::string type;
    double value = 0.0;
};
// The values of one vertex, face or other record, a list's length first and then its items.
using PlyRecord = std::vector<PlyValue>;
enum class PlyEncoding { Ascii, LittleEndian, BigEndian };

// A PLY file: the first line, the format line of `encoding`, the `header` lines (comments,
// elements, properties), "end_header", then the records, a line each in ASCII.
std::string plyFile(PlyEncoding encoding, const std::string& header,
                    const std::vector<PlyRecord>& records);

// Writes `content` to `path` as bytes.
void writeBytes(const std::filesystem::path& path, const std::string& content);

}  // namespace testing_support
