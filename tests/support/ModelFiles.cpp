/*
 * Turns a flat list of triangle corners into the content of STL, OBJ, PLY and 3MF files, and
 * builds PLY files from typed records. The STL writers repeat each corner as it comes, while the
 * OBJ, PLY and 3MF writers first pass the list through shared() to get distinct vertices and
 * indices. Each writer returns the content as a string, which writeBytes can put on disk.
 */
#include "support/ModelFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>

#include "support/ZipArchive.h"

namespace testing_support {

namespace {

std::string number(float value) {
    // Six significant digits: 0.1f gives "0.1" and 1234567 gives "1.23457e+06", so finer
    // differences between corners are lost in the text formats.
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string point(const glm::vec3& corner, const char* separator = " ") {
    return number(corner.x) + separator + number(corner.y) + separator + number(corner.z);
}

// The distinct corners in order of first use, and each corner's number among them.
struct SharedVertices {
    std::vector<glm::vec3> vertices;
    std::vector<std::size_t> indices;
};

// Corners are matched by exact coordinates, so nearly equal ones stay apart. emplace offers the
// next free number and leaves an entry that is already there alone, so a repeated corner gets its
// first number back: a, b, c, a, c, d gives four vertices and the indices 0, 1, 2, 0, 2, 3. The
// vertex must be pushed only after a successful emplace, or numbers and positions drift apart.
SharedVertices shared(const Corners& corners) {
    SharedVertices result;
    std::map<std::tuple<float, float, float>, std::size_t> known;
    for (const glm::vec3& corner : corners) {
        const auto key = std::make_tuple(corner.x, corner.y, corner.z);
        const auto found = known.emplace(key, result.vertices.size());
        if (found.second) {
            result.vertices.push_back(corner);
        }
        result.indices.push_back(found.first->second);
    }
    return result;
}

void appendLittleEndian(std::string& bytes, std::uint32_t value) {
    for (int b = 0; b < 4; ++b) {
        // Shifting puts the low byte first whatever the machine's own order: 12 becomes 0C 00 00
        // 00.
        bytes += static_cast<char>((value >> (8 * b)) & 0xFF);
    }
}

void appendFloat(std::string& bytes, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittleEndian(bytes, bits);
}

}  // namespace

// Each 0 or 1 in the face table picks low or high on one axis. The outward turning relies on low
// being below high: swapping the two on a single axis mirrors the box and turns its faces inwards.
Corners boxCorners(const glm::vec3& low, const glm::vec3& high) {
    const auto at = [&](int x, int y, int z) {
        return glm::vec3(x ? high.x : low.x, y ? high.y : low.y, z ? high.z : low.z);
    };
    // Each face as four corners counter-clockwise seen from outside, split into two triangles.
    const int faces[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},  // bottom, z = low
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},  // top
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},  // front, y = low
        {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},  // back
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},  // left, x = low
        {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},  // right
    };
    Corners corners;
    for (const auto& face : faces) {
        const glm::vec3 a = at(face[0][0], face[0][1], face[0][2]);
        const glm::vec3 b = at(face[1][0], face[1][1], face[1][2]);
        const glm::vec3 c = at(face[2][0], face[2][1], face[2][2]);
        const glm::vec3 d = at(face[3][0], face[3][1], face[3][2]);
        // Splitting along the diagonal from a to c keeps the face's turning in both halves; six
        // faces give 36 corners.
        corners.insert(corners.end(), {a, b, c, a, c, d});
    }
    return corners;
}

Corners moved(const Corners& corners, const glm::vec3& offset) {
    Corners result;
    for (const glm::vec3& corner : corners) {
        result.push_back(corner + offset);
    }
    return result;
}

std::string asciiStl(const Corners& corners) {
    std::string text = "solid generated\n";
    // Adding to t, not subtracting from the unsigned size, keeps an empty list from wrapping
    // round; one or two corners left over at the end are not written.
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        text += "facet normal 0 0 0\nouter loop\n";
        for (std::size_t i = t; i < t + 3; ++i) {
            text += "vertex " + point(corners[i]) + "\n";
        }
        text += "endloop\nendfacet\n";
    }
    return text + "endsolid generated\n";
}

std::string plateStl(float size) {
    return asciiStl(boxCorners(glm::vec3(0.0f), glm::vec3(size, size, 2.0f)));
}

// The header is 80 spaces, so it does not begin with "solid" as an ASCII STL does. Each triangle
// takes 50 bytes: a zero normal (12), three corners (36) and two zero attribute bytes. A box's
// twelve triangles make 80 + 4 + 600 = 684 bytes.
std::string binaryStl(const Corners& corners) {
    std::string bytes(80, ' ');
    appendLittleEndian(bytes, static_cast<std::uint32_t>(corners.size() / 3));
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        for (int i = 0; i < 3; ++i) {
            appendFloat(bytes, 0.0f);
        }
        for (std::size_t i = t; i < t + 3; ++i) {
            appendFloat(bytes, corners[i].x);
            appendFloat(bytes, corners[i].y);
            appendFloat(bytes, corners[i].z);
        }
        bytes += std::string(2, '\0');
    }
    return bytes;
}

std::string objText(const Corners& corners) {
    const SharedVertices mesh = shared(corners);
    std::string text;
    for (const glm::vec3& vertex : mesh.vertices) {
        text += "v " + point(vertex) + "\n";
    }
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        // OBJ numbers vertices from 1, the shared indices start at 0: a box's first two triangles,
        // 0 1 2 and 0 2 3, become "f 1 2 3" and "f 1 3 4".
        text += "f " + std::to_string(mesh.indices[t] + 1) + " " +
                std::to_string(mesh.indices[t + 1] + 1) + " " +
                std::to_string(mesh.indices[t + 2] + 1) + "\n";
    }
    return text;
}

std::string plyText(const Corners& corners) {
    const SharedVertices mesh = shared(corners);
    // A reader finds where the vertices end and the faces begin by these counts, so they come from
    // the lists written below: 8 and 12 for a box.
    std::string text = "ply\nformat ascii 1.0\nelement vertex " +
                       std::to_string(mesh.vertices.size()) +
                       "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                       std::to_string(mesh.indices.size() / 3) +
                       "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const glm::vec3& vertex : mesh.vertices) {
        text += point(vertex) + "\n";
    }
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        text += "3 " + std::to_string(mesh.indices[t]) + " " + std::to_string(mesh.indices[t + 1]) +
                " " + std::to_string(mesh.indices[t + 2]) + "\n";
    }
    return text;
}

// The build item refers to the object by its id, 1. The unit and transform go into the XML
// unescaped, so they must hold no quotes or markup characters.
std::string threeMfFile(const Corners& corners, const std::string& unit,
                        const std::string& transform) {
    const SharedVertices mesh = shared(corners);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"" + unit +
        "\" xml:lang=\"en-US\" "
        "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources>"
        "<object id=\"1\" type=\"model\"><mesh><vertices>";
    for (const glm::vec3& vertex : mesh.vertices) {
        xml += "<vertex x=\"" + number(vertex.x) + "\" y=\"" + number(vertex.y) + "\" z=\"" +
               number(vertex.z) + "\"/>";
    }
    xml += "</vertices><triangles>";
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        xml += "<triangle v1=\"" + std::to_string(mesh.indices[t]) + "\" v2=\"" +
               std::to_string(mesh.indices[t + 1]) + "\" v3=\"" +
               std::to_string(mesh.indices[t + 2]) + "\"/>";
    }
    xml += "</triangles></mesh></object></resources><build><item objectid=\"1\"";
    if (!transform.empty()) {
        xml += " transform=\"" + transform + "\"";
    }
    xml += "/></build></model>";
    return zipArchive(threeMfPackage(xml));
}

namespace {

template <typename T>
void appendBytes(std::string& out, double value, bool bigEndian) {
    // The value must fit T. Converting first fixes the width: 258 as a ushort is 02 01 in memory
    // and 01 02 once reversed.
    const T typed = static_cast<T>(value);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &typed, sizeof(T));
    // The machines the tests run on are little-endian.
    if (bigEndian) {
        std::reverse(bytes, bytes + sizeof(T));
    }
    out.append(bytes, sizeof(T));
}

void appendBinary(std::string& out, const PlyValue& value, bool bigEndian) {
    const std::map<std::string, void (*)(std::string&, double, bool)> writers = {
        {"char", appendBytes<std::int8_t>},   {"uchar", appendBytes<std::uint8_t>},
        {"short", appendBytes<std::int16_t>}, {"ushort", appendBytes<std::uint16_t>},
        {"int", appendBytes<std::int32_t>},   {"uint", appendBytes<std::uint32_t>},
        {"float", appendBytes<float>},        {"double", appendBytes<double>},
    };
    // A type name not in the table, such as "int32", makes at() throw std::out_of_range.
    writers.at(value.type)(out, value.value, bigEndian);
}

}  // namespace

// Header and records are not checked against each other, so the caller keeps their counts and
// types in step. The header must end with a newline, since "end_header" is joined straight onto
// it. A face of a uchar 3 and the ints 0, 1, 2 becomes the line "3 0 1 2" in ASCII, or 1 + 12 = 13
// bytes in binary with nothing between records.
std::string plyFile(PlyEncoding encoding, const std::string& header,
                    const std::vector<PlyRecord>& records) {
    const char* format = encoding == PlyEncoding::Ascii          ? "ascii"
                         : encoding == PlyEncoding::LittleEndian ? "binary_little_endian"
                                                                 : "binary_big_endian";
    std::string text = std::string("ply\nformat ") + format + " 1.0\n" + header + "end_header\n";
    for (const PlyRecord& record : records) {
        for (std::size_t i = 0; i < record.size(); ++i) {
            if (encoding == PlyEncoding::Ascii) {
                char value[40];
                // Nine significant digits are enough to bring any float back exactly; the value's
                // type plays no part in ASCII.
                std::snprintf(value, sizeof value, "%.9g", record[i].value);
                text += (i > 0 ? " " : "") + std::string(value);
            } else {
                appendBinary(text, record[i], encoding == PlyEncoding::BigEndian);
            }
        }
        if (encoding == PlyEncoding::Ascii) {
            text += "\n";
        }
    }
    return text;
}

void writeBytes(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the file can be read as soon as
    // the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace testing_support
