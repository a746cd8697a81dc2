/*
 * Checks the facts taken from a mesh: whether it is closed, its signed volume, its size and its
 * fingerprint. The first tests work on corner lists in memory, where three corners in a row make a
 * triangle and neighbours repeat the corners they share. StoredMesh then writes such lists as
 * model files and measures those through the loader. The helpers edit copies, so kCube stays the
 * same for all tests.
 */
#include <gtest/gtest.h>

#include <nettle/sha2.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "loader/MeshFacts.h"
#include "support/LoaderReplies.h"
#include "support/ModelFiles.h"
#include "support/TemporaryFolder.h"
#include "support/TestSupport.h"

namespace {

using testing_support::boxCorners;
using testing_support::Corners;
using testing_support::moved;

// 12 triangles, thus 36 corners, though a cube has just 8 places for them. Corners belong together
// by position, not by an index.
const Corners kCube = boxCorners({0, 0, 0}, {20, 20, 20});

// Counts in triangles: first 5 and count 1 remove corners 15 to 17. The range must lie within the
// list.
Corners withoutTriangles(Corners corners, std::size_t first, std::size_t count) {
    corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(3 * first),
                  corners.begin() + static_cast<std::ptrdiff_t>(3 * (first + count)));
    return corners;
}

// Swapping two corners turns a, b, c into a, c, b, so each edge runs the other way and the face
// looks inwards.
Corners turnedInsideOut(Corners corners) {
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        std::swap(corners[t + 1], corners[t + 2]);
    }
    return corners;
}

// Corners that coincide are kept twice.
Corners joined(Corners first, const Corners& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct ClosedCase {
    std::string name;
    // A function, so the mesh is built when its test runs.
    std::function<Corners()> corners;
    bool closed;
};

class ClosedMesh : public testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedMesh, EveryEdgeUsedOnceEachWay) {
    EXPECT_EQ(isClosedMesh(GetParam().corners()), GetParam().closed);
}

// One triangle missing leaves three edges used one way only. With no triangles no edge breaks the
// rule, yet the answer is still false: nothing encloses no volume.
INSTANTIATE_TEST_SUITE_P(
    Meshes, ClosedMesh,
    testing::Values(ClosedCase{"Cube", [] { return kCube; }, true},
                    ClosedCase{"CubeWithAFaceMissing", [] { return withoutTriangles(kCube, 0, 2); },
                               false},
                    ClosedCase{"CubeWithOneTriangleMissing",
                               [] { return withoutTriangles(kCube, 5, 1); }, false},
                    // Every edge is still used once each way: closed, though inside out.
                    ClosedCase{"CubeInsideOut", [] { return turnedInsideOut(kCube); }, true},
                    ClosedCase{"CubeWithOneTriangleTurnedOver",
                               [] {
                                   Corners corners = kCube;
                                   // The triangle's edges now run the same way as its neighbours',
                                   // so each is used twice one way and never the other.
                                   std::swap(corners[1], corners[2]);
                                   return corners;
                               },
                               false},
                    ClosedCase{"CubeWithATriangleTwice",
                               [] {
                                   Corners corners = kCube;
                                   // Repeats the first triangle: its three edges are used twice in
                                   // one direction and once in the other.
                                   corners.insert(corners.end(), kCube.begin(), kCube.begin() + 3);
                                   return corners;
                               },
                               false},
                    // Two cubes meeting along an edge: four triangles use it.
                    ClosedCase{"TwoCubesSharingAnEdge",
                               [] {
                                   // They meet where x and y are 20, for z from 0 to 20. That edge
                                   // is used twice each way, and once is the limit.
                                   return joined(kCube, boxCorners({20, 20, 0}, {40, 40, 20}));
                               },
                               false},
                    ClosedCase{"TwoCubesApart",
                               [] {
                                   // A gap from x = 20 to 30 leaves no corner shared. A mesh need
                                   // not be in one piece to be closed.
                                   return joined(kCube, boxCorners({30, 0, 0}, {50, 20, 20}));
                               },
                               true},
                    // -0 and +0 are equal as floats: one vertex.
                    ClosedCase{"CubeWithNegativeZeros",
                               [] {
                                   Corners corners = kCube;
                                   for (glm::vec3& corner : corners) {
                                       corner =
                                           glm::vec3(corner.x == 0 ? -0.0f : corner.x, corner.y,
                                                     corner.z == 0 ? -0.0f : corner.z);
                                   }
                                   return corners;
                               },
                               true},
                    // No tolerance: a corner one float step away is another vertex.
                    ClosedCase{"CubeWithACornerOneStepAway",
                               [] {
                                   Corners corners = kCube;
                                   // Moves one triangle's copy of the corner. The other triangles
                                   // there keep the old place, so the edges no longer meet.
                                   corners[0].x = std::nextafter(corners[0].x, 1.0f);
                                   return corners;
                               },
                               false},
                    ClosedCase{"CubeWithANonFiniteCorner",
                               [] {
                                   Corners corners = kCube;
                                   for (glm::vec3& corner : corners) {
                                       // Changes every copy of this corner alike. Compared by
                                       // their bits the edges would still pair up, but a mesh with
                                       // a corner that is no number must not count as closed.
                                       if (corner == glm::vec3(20, 20, 20)) {
                                           corner.x = NAN;
                                       }
                                   }
                                   return corners;
                               },
                               false},
                    ClosedCase{"TriangleWithTwoEqualCorners",
                               [] {
                                   // The edges between the two places pair up, one each way, but
                                   // the first edge starts and ends at the same vertex.
                                   return Corners{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
                               },
                               false},
                    ClosedCase{"NoTriangles", [] { return Corners{}; }, false}),
    testing_support::CaseName());

TEST(MeshFacts, TwentyMillimetreCubeMeasuredByHand) {
    const MeasuredFacts facts = measureTriangles(kCube);
    EXPECT_TRUE(facts.measured);
    EXPECT_EQ(facts.size, glm::dvec3(20, 20, 20));
    EXPECT_EQ(facts.triangles, 12u);
    EXPECT_DOUBLE_EQ(facts.volume, 20.0 * 20.0 * 20.0);
    EXPECT_TRUE(facts.closed);
    // A SHA-256 hash has 32 bytes, written as two hex digits each.
    EXPECT_EQ(facts.fingerprint.size(), 64u);
}

struct VolumeCase {
    std::string name;
    Corners corners;
    double volume;
};

class SignedVolume : public testing::TestWithParam<VolumeCase> {};

// Each triangle and the origin span a tetrahedron, counted positive when the triangle faces away
// from the origin and negative when it faces it. What lies outside the mesh cancels out, wherever
// the mesh stands.
TEST_P(SignedVolume, IsTheSumOfTheTetrahedraFromTheOrigin) {
    EXPECT_NEAR(signedVolume(GetParam().corners), GetParam().volume, 1e-9);
}

// In RightTetrahedron three faces touch the origin and add 0. The last one, with corners at 3, 4
// and 5 on the axes, gives the whole 60 / 6 = 10.
INSTANTIATE_TEST_SUITE_P(
    Meshes, SignedVolume,
    testing::Values(VolumeCase{"Cube", kCube, 8000.0},
                    // Where the cube stands does not change what it holds.
                    VolumeCase{"CubeFarFromTheOrigin", moved(kCube, {-100, 250, 40}), 8000.0},
                    VolumeCase{"CubeInsideOut", turnedInsideOut(kCube), -8000.0},
                    VolumeCase{"Box", boxCorners({1, 2, 3}, {4, 7, 4}), 3.0 * 5.0 * 1.0},
                    // A corner of a cube cut off at 3, 4 and 5 mm: 3 * 4 * 5 / 6.
                    VolumeCase{"RightTetrahedron",
                               {{0, 0, 0},
                                {0, 4, 0},
                                {3, 0, 0},
                                {0, 0, 0},
                                {3, 0, 0},
                                {0, 0, 5},
                                {0, 0, 0},
                                {0, 0, 5},
                                {0, 4, 0},
                                {3, 0, 0},
                                {0, 4, 0},
                                {0, 0, 5}},
                               10.0}),
    testing_support::CaseName());

TEST(MeshFacts, BoxSizeIsTheExtentOfEveryCorner) {
    // Largest less smallest on each axis: 4 - (-1), 7 - 2 and 3.5 - 3. These floats are exact, so
    // no tolerance is needed.
    EXPECT_EQ(boxSize(boxCorners({-1, 2, 3}, {4, 7, 3.5})), glm::dvec3(5, 5, 0.5));
    EXPECT_EQ(boxSize(moved(kCube, {1000, -5, 0.25})), glm::dvec3(20, 20, 20));
    // Without corners there is no smallest or largest, and the size is zero.
    EXPECT_EQ(boxSize(Corners{}), glm::dvec3(0, 0, 0));
}

// The fingerprint's bytes written out by hand for one triangle: its corners in micrometres as
// little-endian 64-bit integers, beginning at the smallest corner.
TEST(MeshFingerprint, OneTriangleIsTheHashOfItsMicrometresFromItsSmallestCorner) {
    const Corners triangle = {{1.0f, 2.0f, 3.0f}, {0.0f, 0.0005f, -0.0004f}, {4.0f, 5.0f, 6.0f}};
    // 0.0005 mm rounds to 1 µm (half away from zero), -0.0004 mm to 0.
    const std::int64_t micrometres[9] = {0, 1, 0, 4000, 5000, 6000, 1000, 2000, 3000};
    std::string bytes;
    for (const std::int64_t value : micrometres) {
        for (int b = 0; b < 8; ++b) {
            // Lowest byte first, 9 values of 8 bytes, 72 in all. The cast to unsigned keeps the
            // shift free of a sign.
            bytes += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * b)) & 0xFF);
        }
    }
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    std::string expected;
    // Two digits and the terminating zero.
    char pair[3];
    for (const std::uint8_t byte : digest) {
        // Padding to two digits matters: without it the byte 0x0a would give one character and the
        // text could fall short of 64.
        std::snprintf(pair, sizeof pair, "%02x", byte);
        expected += pair;
    }
    EXPECT_EQ(meshFingerprint(triangle), expected);
}

TEST(MeshFingerprint, SameMeshInAnyOrderAndTurnIsOneFingerprint) {
    Corners reordered;
    // The triangles backwards, each turned to start at its second corner.
    for (std::size_t t = kCube.size(); t >= 3; t -= 3) {
        // t is one past the triangle's last corner, so a, b, c at t - 3 to t - 1 go in as b, c, a.
        // That is a turn, not a flip: the triangle still faces the same way.
        reordered.insert(reordered.end(), {kCube[t - 2], kCube[t - 1], kCube[t - 3]});
    }
    EXPECT_EQ(meshFingerprint(reordered), meshFingerprint(kCube));
}

TEST(MeshFingerprint, ADifferentMeshHasAnotherFingerprint) {
    const std::string cube = meshFingerprint(kCube);
    EXPECT_NE(meshFingerprint(moved(kCube, {0.1f, 0, 0})), cube);
    // 0.001 mm is one micrometre, the smallest step the fingerprint's units can show.
    EXPECT_NE(meshFingerprint(moved(kCube, {0, 0, 0.001f})), cube);
    // Turned over is not the same triangles: a mirror is another part.
    EXPECT_NE(meshFingerprint(turnedInsideOut(kCube)), cube);
    EXPECT_NE(meshFingerprint(withoutTriangles(kCube, 3, 1)), cube);
    // Far below a micrometre, the corners round to the same place.
    EXPECT_EQ(meshFingerprint(moved(kCube, {0.0001f, 0, 0})), cube);
}

TEST(MeshFingerprint, ATriangleWithTwoEqualCornersHasOneFormInEveryTurn) {
    const glm::vec3 a(0, 0, 0);
    const glm::vec3 b(5, 5, 5);
    // The smallest corner occurs twice, so beginning at it leaves two choices: a, a, b or a, b, a.
    // All turns must settle on the same one.
    EXPECT_EQ(meshFingerprint({a, a, b}), meshFingerprint({a, b, a}));
    EXPECT_EQ(meshFingerprint({a, a, b}), meshFingerprint({b, a, a}));
}

// The same part as each format writes it, with coordinates no binary fraction holds exactly.
class StoredMesh : public testing::Test {
protected:
    // Measures 12.345 - 0.1 = 12.245 by 7.7 - 0.2 = 7.5 by 3.3333 - 0.3 = 3.0333, the numbers
    // expected below. GoogleTest builds the fixture anew for each test, and with it the folder.
    const Corners part = boxCorners({0.1f, 0.2f, 0.3f}, {12.345f, 7.7f, 3.3333f});
    testing_support::TemporaryFolder folder;

    // The facts come from the file as the loader reads it, not from the corners in memory.
    MeasuredFacts measuredAs(const std::string& name, const std::string& content) {
        const auto path = folder / name;
        testing_support::writeBytes(path, content);
        return testing_support::loaderFactsOf(path.string());
    }
};

TEST_F(StoredMesh, EveryFormatGivesOneFingerprintAndMovedByATenthAnother) {
    const MeasuredFacts reference = measuredAs("part.stl", testing_support::asciiStl(part));
    ASSERT_TRUE(reference.measured) << reference.problem;
    // Writing the corners as decimal text and reading them back must not move any by enough to
    // round to another micrometre.
    EXPECT_EQ(reference.fingerprint, meshFingerprint(part));
    EXPECT_TRUE(reference.closed);
    EXPECT_EQ(reference.triangles, 12u);
    const struct {
        std::string name;
        std::string content;
    } stored[] = {
        {"binary.stl", testing_support::binaryStl(part)},
        {"part.obj", testing_support::objText(part)},
        {"part.ply", testing_support::plyText(part)},
        {"part.3mf", testing_support::threeMfFile(part)},
    };
    for (const auto& file : stored) {
        const MeasuredFacts facts = measuredAs(file.name, file.content);
        // Stops at the first format that fails, since its remaining facts would mean nothing.
        ASSERT_TRUE(facts.measured) << file.name << ": " << facts.problem;
        EXPECT_EQ(facts.fingerprint, reference.fingerprint) << file.name;
        EXPECT_EQ(facts.triangles, 12u) << file.name;
        EXPECT_TRUE(facts.closed) << file.name;
        // Coordinates are floats, so the difference of two is near 12.245 but not equal to it. The
        // fingerprint above has no tolerance, because it works on rounded micrometres.
        EXPECT_NEAR(facts.size.x, 12.245, 1e-5) << file.name;
        EXPECT_NEAR(facts.volume, 12.245 * 7.5 * 3.0333, 1e-3) << file.name;
    }
    const MeasuredFacts movedPart =
        measuredAs("moved.stl", testing_support::asciiStl(moved(part, {0.1f, 0, 0})));
    ASSERT_TRUE(movedPart.measured);
    EXPECT_NE(movedPart.fingerprint, reference.fingerprint);
}

TEST_F(StoredMesh, ThreeMfInInchesIsMeasuredInMillimetresWithItsBuildTransform) {
    const Corners inchCube = boxCorners({0, 0, 0}, {1, 1, 1});
    const MeasuredFacts inches =
        measuredAs("inch.3mf", testing_support::threeMfFile(inchCube, "inch"));
    ASSERT_TRUE(inches.measured) << inches.problem;
    EXPECT_NEAR(inches.size.x, 25.4, 1e-5);
    EXPECT_NEAR(inches.size.y, 25.4, 1e-5);
    EXPECT_NEAR(inches.size.z, 25.4, 1e-5);
    // One inch is 25.4 mm, so the cube holds about 16387.064 cubic millimetres. The error of a
    // side is multiplied by the area, hence the wider tolerance.
    EXPECT_NEAR(inches.volume, 25.4 * 25.4 * 25.4, 1e-2);
    EXPECT_TRUE(inches.closed);
    // The same inch cube in millimetres has the fingerprint of the one in inches.
    const Corners millimetreCube = boxCorners({0, 0, 0}, {25.4f, 25.4f, 25.4f});
    // Both ways of reaching 25.4 mm must round to 25400 micrometres.
    EXPECT_EQ(inches.fingerprint,
              measuredAs("mm.3mf", testing_support::threeMfFile(millimetreCube)).fingerprint);

    // Twice as long in x and moved: the build item's transform is applied.
    const MeasuredFacts stretched =
        measuredAs("stretched.3mf",
                   testing_support::threeMfFile(inchCube, "inch", "2 0 0 0 1 0 0 0 1 10 0 0"));
    ASSERT_TRUE(stretched.measured) << stretched.problem;
    // The first nine numbers of the transform are the matrix, whose leading 2 doubles x to 50.8.
    // The last three move the part by 10, which the size does not show.
    EXPECT_NEAR(stretched.size.x, 50.8, 1e-4);
    EXPECT_NEAR(stretched.size.y, 25.4, 1e-4);
    EXPECT_NEAR(stretched.volume, 2 * 25.4 * 25.4 * 25.4, 1e-1);
}

TEST_F(StoredMesh, AFileThatCannotBeReadOrHoldsNoTrianglesSendsItsFailureOnly) {
    // An STL text that breaks off inside a facet, 30 bytes of no format, and OBJ text without
    // triangles, all under an STL name.
    for (const std::string& content : {std::string("solid nothing\nfacet normal\n"),
                                       std::string(30, '\x01'), testing_support::objText({})}) {
        const MeasuredFacts facts = measuredAs("broken.stl", content);
        EXPECT_FALSE(facts.measured) << content;
        EXPECT_FALSE(facts.problem.empty()) << content;
        // A failure carries its problem and no fingerprint.
        EXPECT_TRUE(facts.fingerprint.empty()) << content;
    }
}

}  // namespace
