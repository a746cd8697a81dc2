// The facts of a mesh. Vertices and edges are matched by sorting, which needs no hashing of
// floats and keeps the memory at a few integers per corner.
#include "loader/MeshFacts.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "loader/SceneReading.h"
#include "loader/ThreeMfReading.h"
#include "text/ModelFormats.h"

namespace {

// -0 and +0 are equal as floats, so they share one key.
std::uint32_t floatKey(float value) {
    // In the default rounding mode -0.0f + 0.0f is +0.0f, while other numbers keep their bits.
    // Without the sum, corners at -0 and +0 would get different keys, and an edge between them
    // would look open.
    const float folded = value + 0.0f;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &folded, sizeof bits);
    return bits;
}

using VertexKey = std::array<std::uint32_t, 3>;

// One number per corner, the same for corners equal as floats.
std::vector<std::uint32_t> vertexNumbers(const TriangleCorners& corners) {
    // Each key travels with its corner's index, so that the number found after sorting can be
    // written back to the corner's own place. Corners A, B, A with A's key below B's sort to A0,
    // A2, B1 and give the numbers 0, 1, 0. The sort goes by bit patterns, not by coordinates,
    // which is enough because only equal keys have to meet.
    std::vector<std::pair<VertexKey, std::uint32_t>> keyed(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const glm::vec3& corner = corners[i];
        keyed[i] = {{floatKey(corner.x), floatKey(corner.y), floatKey(corner.z)},
                    static_cast<std::uint32_t>(i)};
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::uint32_t> numbers(corners.size());
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && keyed[i].first != keyed[i - 1].first) {
            ++number;
        }
        numbers[keyed[i].second] = number;
    }
    return numbers;
}

// isClosedMesh needs this before it compares bits: two NaN corners with equal bits would otherwise
// count as one vertex and could close an edge.
bool allFinite(const TriangleCorners& corners) {
    return std::all_of(corners.begin(), corners.end(), [](const glm::vec3& corner) {
        return std::isfinite(corner.x) && std::isfinite(corner.y) && std::isfinite(corner.z);
    });
}

using RoundedTriangle = std::array<std::int64_t, 9>;

// Halves round away from zero: 0.0625 mm is 62.5 and becomes 63, and -0.0625 mm becomes -63. The
// product is made in double, so scaling adds no float rounding.
std::int64_t micrometres(float millimetres) {
    return std::llround(static_cast<double>(millimetres) * 1000.0);
}

// The triangle in micrometres, turned (not mirrored) to its smallest turn, so that a triangle
// with two corners equal after rounding has one form too.
RoundedTriangle roundedTriangle(const glm::vec3* corner) {
    std::array<std::array<std::int64_t, 3>, 3> points;
    for (int i = 0; i < 3; ++i) {
        points[i] = {micrometres(corner[i].x), micrometres(corner[i].y), micrometres(corner[i].z)};
    }
    RoundedTriangle smallest;
    // The three turns start at corners 0, 1 and 2; first = 1 gives the order 1, 2, 0. A mirrored
    // order is not tried, so a triangle facing the other way keeps a different form.
    for (int first = 0; first < 3; ++first) {
        RoundedTriangle turned;
        for (int i = 0; i < 3; ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                turned[i * 3 + axis] = points[(first + i) % 3][axis];
            }
        }
        // The test for first == 0 fills `smallest` before it is compared. All nine numbers count:
        // corners A, A, B with A below B give AAB, ABA and BAA, and AAB wins although two turns
        // begin with A.
        if (first == 0 || turned < smallest) {
            smallest = turned;
        }
    }
    return smallest;
}

// High half first, two digits a byte: 0xAF becomes "af".
std::string hex(const std::uint8_t* bytes, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

}  // namespace

TriangleCorners triangleCornersOf(std::vector<SceneMesh>& meshes) {
    TriangleCorners corners;
    for (SceneMesh& mesh : meshes) {
        std::size_t at = 0;
        for (const std::uint32_t faceSize : mesh.faceSizes) {
            // The second test keeps a face whose size promises more indices than the mesh has from
            // reading past the end.
            if (faceSize == 3 && at + 3 <= mesh.faceIndices.size()) {
                for (std::size_t i = at; i < at + 3; ++i) {
                    const std::uint32_t index = mesh.faceIndices[i];
                    // An index without a position becomes a NaN corner instead of being dropped,
                    // so the triples stay aligned and isClosedMesh reports the mesh as open.
                    corners.push_back(index < mesh.positions.size() ? mesh.positions[index]
                                                                    : glm::vec3(NAN));
                }
            }
            // Skipped faces move the position too: sizes 2, 3 read the triangle from indices 2, 3
            // and 4.
            at += faceSize;
        }
        // Released before the next mesh is copied, so that the corners and all the meshes are not
        // held at once.
        mesh = SceneMesh();
    }
    return corners;
}

bool isClosedMesh(const TriangleCorners& corners) {
    if (corners.empty() || !allFinite(corners)) {
        return false;
    }
    const std::vector<std::uint32_t> numbers = vertexNumbers(corners);
    // A directed edge as one number: its start vertex in the high half, its end in the low.
    std::vector<std::uint64_t> edges;
    edges.reserve(corners.size());
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        for (std::size_t i = 0; i < 3; ++i) {
            const std::uint64_t from = numbers[t + i];
            const std::uint64_t to = numbers[t + (i + 1) % 3];
            if (from == to) {
                return false;
            }
            edges.push_back(from << 32 | to);
        }
    }
    // Both the search for neighbours and the binary search below need this order.
    std::sort(edges.begin(), edges.end());
    // A directed edge found twice means that two triangles run along it the same way, as when one
    // is turned over or more than two share the edge.
    if (std::adjacent_find(edges.begin(), edges.end()) != edges.end()) {
        return false;
    }
    // As each directed edge is there once, finding its reverse proves exactly two triangles on it.
    // The edge 5 to 7 needs 7 to 5, made by swapping the halves.
    return std::all_of(edges.begin(), edges.end(), [&edges](std::uint64_t edge) {
        const std::uint64_t reverse = edge >> 32 | (edge & 0xFFFFFFFFu) << 32;
        return std::binary_search(edges.begin(), edges.end(), reverse);
    });
}

double signedVolume(const TriangleCorners& corners) {
    double sixTimes = 0.0;
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        const glm::dvec3 a(corners[t]);
        const glm::dvec3 b(corners[t + 1]);
        const glm::dvec3 c(corners[t + 2]);
        // This product is six times the signed volume of one tetrahedron. The triangle (1,0,0),
        // (0,1,0), (0,0,1) adds 1, which gives 1/6 after the division. Double precision matters
        // because large terms of opposite sign cancel far from the origin.
        sixTimes += glm::dot(a, glm::cross(b, c));
    }
    return sixTimes / 6.0;
}

glm::dvec3 boxSize(const TriangleCorners& corners) {
    if (corners.empty()) {
        return glm::dvec3(0.0);
    }
    glm::vec3 low(std::numeric_limits<float>::max());
    // lowest() is the most negative float; min() is the smallest positive one and would stay as
    // the upper bound of a mesh with only negative coordinates.
    glm::vec3 high(std::numeric_limits<float>::lowest());
    for (const glm::vec3& corner : corners) {
        low = glm::min(low, corner);
        high = glm::max(high, corner);
    }
    return glm::dvec3(high) - glm::dvec3(low);
}

std::string meshFingerprint(const TriangleCorners& corners) {
    std::vector<RoundedTriangle> triangles;
    triangles.reserve(corners.size() / 3);
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        triangles.push_back(roundedTriangle(&corners[t]));
    }
    std::sort(triangles.begin(), triangles.end());
    sha256_ctx context;
    sha256_init(&context);
    for (const RoundedTriangle& triangle : triangles) {
        // Little-endian whatever the machine, so that every machine finds the same fingerprint.
        std::uint8_t bytes[sizeof(RoundedTriangle)];
        for (std::size_t i = 0; i < triangle.size(); ++i) {
            // The conversion to unsigned gives negative coordinates a defined byte form: -1
            // becomes eight bytes of 0xFF.
            const auto value = static_cast<std::uint64_t>(triangle[i]);
            for (int b = 0; b < 8; ++b) {
                bytes[i * 8 + b] = static_cast<std::uint8_t>(value >> (8 * b));
            }
        }
        sha256_update(&context, sizeof bytes, bytes);
    }
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    return hex(digest, sizeof digest);
}

MeasuredFacts measureTriangles(const TriangleCorners& corners) {
    MeasuredFacts facts;
    facts.measured = true;
    facts.size = boxSize(corners);
    facts.triangles = corners.size() / 3;
    facts.volume = signedVolume(corners);
    facts.closed = isClosedMesh(corners);
    facts.fingerprint = meshFingerprint(corners);
    return facts;
}

MeasuredFacts measureModelFile(const std::string& path) {
    LoaderReply reply = isThreeMfPath(path) ? readThreeMfFile(path) : readPlacedSceneFile(path);
    if (!reply.loaded) {
        MeasuredFacts failed;
        // The fallback text keeps a failure from being returned without a reason.
        failed.problem = reply.error.empty() ? "the model could not be read" : reply.error;
        return failed;
    }
    // This empties reply.meshes, so nothing after it may use them.
    const TriangleCorners corners = triangleCornersOf(reply.meshes);
    if (corners.empty()) {
        MeasuredFacts empty;
        empty.problem = "the file holds no triangles";
        return empty;
    }
    return measureTriangles(corners);
}
