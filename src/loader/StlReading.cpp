// The STL reader: a binary file walked once where it is mapped, ASCII parsed in one pass, each
// triangle written once where its mesh keeps it.
#include "loader/StlReading.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string_view>

#include <assimp/fast_atof.h>

#include "loader/LoaderLimits.h"
#include "platform/FileReading.h"
#include "platform/SharedMemory.h"

namespace {

constexpr std::size_t kHeaderBytes = 80;
constexpr std::size_t kBinaryStartBytes = kHeaderBytes + 4;
constexpr std::size_t kBinaryTriangleBytes = 50;
// "facet outer loop", three "vertex 0 0 0", "endloop endfacet", each word apart: no ASCII
// triangle takes fewer bytes, so a file's size bounds its triangles.
constexpr std::size_t kLeastAsciiTriangleBytes = 64;
// The importer refuses a solid's name this long.
constexpr std::size_t kLongestSolidLine = 1000;
// No model within the budget has more triangles.
constexpr std::size_t kMostTriangles = kMaxModelVertices / 3;

struct Triangle {
    glm::vec3 normal;
    glm::vec3 corners[3];
};

// White space as the importer skips it between words; any other byte, a NUL among them, is
// part of a word.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool isSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Thrown by the importer's number parser at a word that is no number.
struct NotANumber {
    template <typename... Parts>
    explicit NotANumber(Parts&&...) {}
};

// No number the importer reads takes more characters.
constexpr std::size_t kLongestNumber = 64;

std::uint32_t littleEndian32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

float littleEndianFloat(const char* bytes) {
    const std::uint32_t bits = littleEndian32(bytes);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The triangle count of a binary file whose size is exactly what its header announces.
std::optional<std::size_t> binaryTriangleCount(const char* bytes, std::size_t size) {
    if (size < kBinaryStartBytes) {
        return std::nullopt;
    }
    const std::uint64_t count = littleEndian32(bytes + kHeaderBytes);
    if (kBinaryStartBytes + kBinaryTriangleBytes * count != size) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(count);
}

// Begins with "solid" after white space, blank lines too (which the importer does not take).
bool looksAscii(const char* bytes, std::size_t size) {
    const char* start = std::find_if_not(bytes, bytes + size, isSpace);
    return static_cast<std::size_t>(bytes + size - start) > 5 &&
           std::memcmp(start, "solid", 5) == 0;
}

// One pass over ASCII STL; every word and number must be where the grammar puts it.
class AsciiCursor {
public:
    AsciiCursor(const char* bytes, std::size_t size) : at_(bytes), end_(bytes + size) {}

    std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

    bool atEnd() {
        skipSpace();
        return at_ == end_;
    }

    bool word(std::string_view expected) {
        skipSpace();
        if (left() < expected.size() || std::memcmp(at_, expected.data(), expected.size()) != 0 ||
            (left() > expected.size() && !isSpace(at_[expected.size()]))) {
            return false;
        }
        at_ += expected.size();
        return true;
    }

    // Three numbers after a keyword, read as the importer reads them: the keyword's one
    // separating character, then spaces and tabs before each number. The importer's parser gives
    // the very floats it gave before; it reads a copy, ended as it expects.
    bool vector(glm::vec3& value) {
        if (at_ == end_) {
            return false;
        }
        ++at_;
        return number(value.x) && number(value.y) && number(value.z);
    }

    // After "facet", its normal is where the importer looks for it or there is none.
    bool normalFollows() {
        const char* after = at_ < end_ ? at_ + 1 : at_;
        while (after < end_ && isSpaceOrTab(*after)) {
            ++after;
        }
        return static_cast<std::size_t>(end_ - after) > 6 && std::memcmp(after, "normal", 6) == 0 &&
               isSpace(after[6]) && word("normal");
    }

    // The rest of the line after "solid" or "endsolid": a name, which must not hold a word the
    // importer would read as more of the file.
    bool nameLine() {
        const char* lineEnd = std::find(at_, end_, '\n');
        const std::string_view line(at_, static_cast<std::size_t>(lineEnd - at_));
        if (line.size() > kLongestSolidLine || line.find('\0') != std::string_view::npos ||
            line.find('\f') != std::string_view::npos ||
            line.find("facet") != std::string_view::npos ||
            line.find("vertex") != std::string_view::npos ||
            line.find("endsolid") != std::string_view::npos) {
            return false;
        }
        at_ = lineEnd;
        return true;
    }

private:
    bool number(float& value) {
        while (at_ < end_ && isSpaceOrTab(*at_)) {
            ++at_;
        }
        const char* wordEnd = std::find_if(at_, end_, isSpace);
        const auto length = static_cast<std::size_t>(wordEnd - at_);
        if (length == 0 || length > kLongestNumber || wordEnd == end_) {
            return false;
        }
        char text[kLongestNumber + 1];
        std::memcpy(text, at_, length);
        text[length] = '\0';
        try {
            if (Assimp::fast_atoreal_move<float, NotANumber>(text, value) != text + length) {
                return false;
            }
        } catch (const NotANumber&) {
            return false;
        }
        at_ = wordEnd;
        return true;
    }

    void skipSpace() {
        while (at_ < end_ && isSpace(*at_)) {
            ++at_;
        }
    }

    const char* at_;
    const char* end_;
};

bool readFacet(AsciiCursor& cursor, Triangle& triangle) {
    triangle.normal = glm::vec3(0.0f);
    if (cursor.normalFollows() && !cursor.vector(triangle.normal)) {
        return false;
    }
    if (!cursor.word("outer") || !cursor.word("loop")) {
        return false;
    }
    for (glm::vec3& corner : triangle.corners) {
        if (!cursor.word("vertex") || !cursor.vector(corner)) {
            return false;
        }
    }
    return cursor.word("endloop") && cursor.word("endfacet");
}

// Every solid of the file, each a mesh; false at the first thing out of place.
template <typename Meshes>
bool readAscii(const char* bytes, std::size_t size, Meshes& meshes) {
    AsciiCursor cursor(bytes, size);
    do {
        if (!cursor.word("solid") || !cursor.nameLine() ||
            !meshes.beginMesh(cursor.left() / kLeastAsciiTriangleBytes, false)) {
            return false;
        }
        std::size_t triangles = 0;
        Triangle triangle;
        while (cursor.word("facet")) {
            if (!readFacet(cursor, triangle) || !meshes.add(triangle)) {
                return false;
            }
            ++triangles;
        }
        if (triangles == 0 || !cursor.word("endsolid") || !cursor.nameLine()) {
            return false;
        }
        meshes.endMesh();
    } while (!cursor.atEnd());
    return true;
}

// The importer gives a facet whose attribute has its top bit set a colour of its own.
bool isColoured(const char* facet) {
    return (static_cast<unsigned char>(facet[49]) & 0x80) != 0;
}

template <typename Meshes>
bool readBinary(const char* bytes, std::size_t count, Meshes& meshes) {
    if (count == 0 || count > kMostTriangles || !meshes.beginMesh(count, true)) {
        return false;
    }
    const char* at = bytes + kBinaryStartBytes;
    Triangle triangle;
    for (std::size_t t = 0; t < count; ++t, at += kBinaryTriangleBytes) {
        float values[12];
        for (int i = 0; i < 12; ++i) {
            values[i] = littleEndianFloat(at + 4 * i);
        }
        triangle.normal = glm::vec3(values[0], values[1], values[2]);
        for (int k = 0; k < 3; ++k) {
            triangle.corners[k] =
                glm::vec3(values[3 + 3 * k], values[4 + 3 * k], values[5 + 3 * k]);
        }
        if (isColoured(at) || !meshes.add(triangle)) {
            return false;
        }
    }
    meshes.endMesh();
    return true;
}

// A file of the size its triangle count gives a binary file is binary, whatever its header
// says, as the importer has it (text never has that size: the count's four bytes would be
// letters, a count of at least 16 million); another is ASCII when it begins with "solid".
template <typename Meshes>
bool readStl(const char* bytes, std::size_t size, Meshes& meshes) {
    if (const std::optional<std::size_t> count = binaryTriangleCount(bytes, size)) {
        return readBinary(bytes, *count, meshes);
    }
    return looksAscii(bytes, size) && readAscii(bytes, size, meshes);
}

// Meshes in memory, as the importer's are copied.
class SceneMeshes {
public:
    bool beginMesh(std::size_t mostTriangles, bool exact) {
        meshes_.emplace_back();
        // An ASCII file's bound is loose; its vectors grow as they must.
        const std::size_t expected = exact ? mostTriangles : mostTriangles / 3;
        meshes_.back().positions.reserve(3 * expected);
        meshes_.back().normals.reserve(3 * expected);
        return true;
    }
    bool add(const Triangle& triangle) {
        SceneMesh& mesh = meshes_.back();
        if (mesh.positions.size() >= 3 * kMostTriangles) {
            return false;
        }
        mesh.positions.insert(mesh.positions.end(), triangle.corners, triangle.corners + 3);
        mesh.normals.insert(mesh.normals.end(), 3, triangle.normal);
        return true;
    }
    void endMesh() {
        SceneMesh& mesh = meshes_.back();
        mesh.faceSizes.assign(mesh.positions.size() / 3, 3);
        mesh.faceIndices.resize(mesh.positions.size());
        std::iota(mesh.faceIndices.begin(), mesh.faceIndices.end(), 0u);
    }
    std::vector<SceneMesh> take() { return std::move(meshes_); }

private:
    std::vector<SceneMesh> meshes_;
};

// Meshes written straight into a reply's bulk, one after the other, as the reply lays out
// separate triangles: a mesh's normals are written after room for its most triangles and moved
// up to its positions once its count is known.
class BulkMeshes {
public:
    BulkMeshes(std::uint8_t* bulk, std::size_t capacity) : bulk_(bulk), capacity_(capacity) {}

    bool beginMesh(std::size_t mostTriangles, bool) {
        room_ = std::min(mostTriangles, (capacity_ - used_) / separateTrianglesBulkBytes(1));
        positions_ = reinterpret_cast<glm::vec3*>(bulk_ + used_);
        normals_ = positions_ + 3 * room_;
        count_ = 0;
        return true;
    }
    bool add(const Triangle& triangle) {
        if (count_ == room_) {
            return false;
        }
        std::copy_n(triangle.corners, 3, positions_ + 3 * count_);
        std::fill_n(normals_ + 3 * count_, 3, triangle.normal);
        ++count_;
        return true;
    }
    void endMesh() {
        const std::size_t vertices = 3 * count_;
        if (count_ < room_) {
            std::copy_n(normals_, vertices, positions_ + vertices);
        }
        auto* faceSizes = reinterpret_cast<std::uint32_t*>(positions_ + 2 * vertices);
        std::fill_n(faceSizes, count_, 3u);
        std::uint32_t* faceIndices = faceSizes + count_;
        std::iota(faceIndices, faceIndices + vertices, 0u);
        used_ += separateTrianglesBulkBytes(count_);
        triangles_.push_back(count_);
    }
    const std::vector<std::size_t>& triangles() const { return triangles_; }

private:
    std::uint8_t* bulk_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    glm::vec3* positions_ = nullptr;
    glm::vec3* normals_ = nullptr;
    std::size_t room_ = 0;
    std::size_t count_ = 0;
    std::vector<std::size_t> triangles_;
};

}  // namespace

std::size_t stlBulkCapacity(const char* bytes, std::size_t size) {
    if (const std::optional<std::size_t> count = binaryTriangleCount(bytes, size)) {
        return separateTrianglesBulkBytes(std::min(*count, kMostTriangles));
    }
    return looksAscii(bytes, size) ? separateTrianglesBulkBytes(
                                         std::min(size / kLeastAsciiTriangleBytes, kMostTriangles))
                                   : 0;
}

std::optional<std::vector<std::size_t>> writeStlBulk(const char* bytes, std::size_t size,
                                                     std::uint8_t* bulk, std::size_t capacity) {
    BulkMeshes meshes(bulk, capacity);
    if (!readStl(bytes, size, meshes)) {
        return std::nullopt;
    }
    return meshes.triangles();
}

std::optional<std::vector<SceneMesh>> readStlBytes(const char* bytes, std::size_t size) {
    SceneMeshes meshes;
    if (!readStl(bytes, size, meshes)) {
        return std::nullopt;
    }
    return meshes.take();
}

std::optional<std::vector<SceneMesh>> readStlFile(const std::string& path) {
    platform::MappedFile file;
    if (file.map(path) != platform::FileReading::Read) {
        return std::nullopt;
    }
    return readStlBytes(file.data(), file.size());
}

std::optional<std::string> writeStlReply(const std::string& path, int descriptor) {
    platform::MappedFile file;
    if (file.map(path) != platform::FileReading::Read) {
        return std::nullopt;
    }
    const std::size_t capacity = stlBulkCapacity(file.data(), file.size());
    if (capacity == 0) {
        return std::nullopt;
    }
    std::optional<std::vector<std::size_t>> triangles;
    std::string problem;
    const bool binary = binaryTriangleCount(file.data(), file.size()).has_value();
    const bool written = platform::fillAndSealWithin(
        descriptor, capacity, binary,
        [&](std::uint8_t* bulk) -> std::optional<std::size_t> {
            triangles = writeStlBulk(file.data(), file.size(), bulk, capacity);
            if (!triangles) {
                return std::nullopt;
            }
            std::size_t used = 0;
            for (const std::size_t count : *triangles) {
                used += separateTrianglesBulkBytes(count);
            }
            return used;
        },
        problem);
    if (!written) {
        return std::nullopt;
    }
    return encodeSeparateTrianglesMessage(*triangles);
}
