/*
 * Checks the way from a model file to triangles ready for drawing: readModelFile on fixture files,
 * buildMeshData and modelFrameOf on meshes put together by hand, and the path helpers for model
 * folders and textures. The common thread is the frame, a centre and one uniform scale that move a
 * model's bounding box to the origin and fit its surrounding sphere to kFitRadius. Expected
 * positions are worked out from the source coordinates and that frame. Where the normals notice is
 * checked, the capture of std::cout starts before the mesh is built, because the notice is printed
 * during that work.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "drawing/MeshData.h"
#include "support/TestSupport.h"
#include "viewer/Model.h"

namespace {

using testing_support::CapturedStream;

// Compared as a whole output line, so a change in the wording of the notice has to be made here as
// well.
const char* const kRecalculating = "Mesh has no normals. Recalculating normals...";

std::string fixture(const std::string& name) {
    return std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/" + name;
}

// Starts inside out, with the minimum at +infinity and the maximum at -infinity, so the first
// point replaces both. A mesh without vertices keeps these values, and merging them into other
// bounds changes nothing.
struct Bounds {
    glm::vec3 minimum{std::numeric_limits<float>::infinity()};
    glm::vec3 maximum{-std::numeric_limits<float>::infinity()};
};

Bounds boundsOf(const MeshData& mesh) {
    Bounds bounds;
    for (const Vertex& vertex : mesh.vertices) {
        bounds.minimum = glm::min(bounds.minimum, vertex.position);
        bounds.maximum = glm::max(bounds.maximum, vertex.position);
    }
    return bounds;
}

// The tolerance is absolute and applies to each component. It suits coordinates of moderate size;
// the framing cases with very small or large models use a relative one instead.
void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Merges the boxes of the single meshes, which gives the box of the whole model. Framing works on
// that one, so a single mesh of several need not be centred.
Bounds boundsOf(const std::vector<MeshData>& meshes) {
    Bounds bounds;
    for (const MeshData& mesh : meshes) {
        const Bounds own = boundsOf(mesh);
        bounds.minimum = glm::min(bounds.minimum, own.minimum);
        bounds.maximum = glm::max(bounds.maximum, own.maximum);
    }
    return bounds;
}

// Hand-built meshes are framed with this radius explicitly, while readModelFile is given none and
// is expected to arrive at the same value.
const float kFitRadius = startViewFitRadius(kShippedViewerAspect);

// Centred on the box of all its meshes, whose surrounding sphere has the start view's radius.
void expectFramed(const std::vector<MeshData>& meshes) {
    const Bounds bounds = boundsOf(meshes);
    // The sum of the two corners is twice the centre, so zero here means that the box is centred
    // on the origin.
    expectNear(bounds.minimum + bounds.maximum, glm::vec3(0.0f));
    // Half the diagonal of the box is the radius of the sphere through its corners.
    EXPECT_NEAR(glm::length(bounds.maximum - bounds.minimum) * 0.5f, kFitRadius, 1e-3f);
}

// The vertex and index counts hold for every mesh of the file, so a fixture whose meshes differ in
// size does not fit this table.
struct FileCase {
    std::string name;
    std::string file;
    size_t meshes;
    size_t vertices;  // per mesh
    size_t indices;   // per mesh
    bool recalculated;
};

class ModelFileCounts : public testing::TestWithParam<FileCase> {};

TEST_P(ModelFileCounts, GivesFramedTrianglesWithUnitNormals) {
    const FileCase& param = GetParam();
    CapturedStream output(std::cout);
    const ModelFile model = readModelFile(fixture(param.file));
    // Stops here on failure and shows the importer's message, since the checks below need the
    // meshes.
    ASSERT_TRUE(model.loaded) << model.error;
    ASSERT_EQ(model.meshes.size(), param.meshes);
    for (const MeshData& mesh : model.meshes) {
        EXPECT_EQ(mesh.vertices.size(), param.vertices);
        EXPECT_EQ(mesh.indices.size(), param.indices);
        // Indices are unsigned, so the upper bound is the only one to check.
        for (unsigned int index : mesh.indices) {
            EXPECT_LT(index, mesh.vertices.size());
        }
        for (const Vertex& vertex : mesh.vertices) {
            EXPECT_NEAR(glm::length(vertex.normal), 1.0f, 1e-3f);
        }
    }
    expectFramed(model.meshes);
    // One notice is due per mesh that lacked normals. With 0 the expected list is empty, which
    // also means that the other files must print nothing at all.
    const size_t messages = param.recalculated ? param.meshes : 0;
    EXPECT_EQ(output.lines(), std::vector<std::string>(messages, kRecalculating));
}

// The STL corners are not shared: 4 faces * 3 = 12 for the tetrahedron, 12 triangles * 3 = 36 for
// the box. The cube has 6 sides * 4 corners = 24 vertices, and two triangles a side give 6 * 2 * 3
// = 36 indices.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ModelFileCounts,
    testing::Values(FileCase{"AsciiStl", "tetrahedron_ascii.stl", 1, 12, 12, false},
                    FileCase{"BinaryStl", "box_x10_to_30_binary.stl", 1, 36, 36, false},
                    FileCase{"ObjWithTwoGroups", "two_groups.obj", 2, 3, 3, false},
                    FileCase{"ObjWithoutNormals", "cube_without_normals.obj", 1, 24, 36, true}),
    testing_support::CaseName());

TEST(ModelFile, BinaryStlSpanningTenToThirtyInXIsCentredAndScaledToTheStartView) {
    const ModelFile model = readModelFile(fixture("box_x10_to_30_binary.stl"));
    ASSERT_TRUE(model.loaded);
    // The box spans x 10..30, y 0..20, z -10..10: its sphere has radius 10 * sqrt(3).
    const float scale = kFitRadius / (10.0f * std::sqrt(3.0f));
    // The radius is half the diagonal of a box with sides of 20: sqrt(3 * 400) / 2 = 10 * sqrt(3).
    EXPECT_NEAR(model.frame.scale, scale, 1e-5);
    expectNear(glm::vec3(model.frame.centre), {20.0f, 10.0f, 0.0f});
    expectNear(model.frame.trueSize, {20.0f, 20.0f, 20.0f});
    const Bounds bounds = boundsOf(model.meshes.at(0));
    // Taking the centre (20, 10, 0) from the corner (10, 0, -10) leaves -10 on every axis, and the
    // opposite corner gives +10.
    expectNear(bounds.minimum, glm::vec3(-10.0f * scale));
    expectNear(bounds.maximum, glm::vec3(10.0f * scale));
    // The file's facet normals are kept: the +x face points along +x.
    bool sawPlusX = false;
    // Corners on the +x side also belong to triangles of neighbouring sides, so the position alone
    // does not pick out the face; the normal has to lean towards +x too. The flag keeps the loop
    // from passing when nothing matched.
    for (const Vertex& vertex : model.meshes[0].vertices) {
        if (std::abs(vertex.position.x - 10.0f * scale) < 1e-4f && vertex.normal.x > 0.5f) {
            sawPlusX = true;
            expectNear(vertex.normal, {1.0f, 0.0f, 0.0f});
        }
    }
    EXPECT_TRUE(sawPlusX);
}

TEST(ModelFile, GroupsKeepTheirPlacesAboutTheCentreOfTheWholeModel) {
    const ModelFile model = readModelFile(fixture("two_groups.obj"));
    ASSERT_TRUE(model.loaded);
    ASSERT_EQ(model.meshes.size(), 2u);
    // The first group lies at x 100..102, y 0..2; the second at x 0..4, y -50..-48, z 5: the
    // model's box is x 0..102, y -50..2, z 0..5, with its centre at (51, -24, 2.5).
    expectNear(glm::vec3(model.frame.centre), {51.0f, -24.0f, 2.5f});
    expectNear(model.frame.trueSize, {102.0f, 52.0f, 5.0f});
    // Taken from the frame itself, so the four checks below are about placement alone. Whether the
    // scale is the right one is left to expectFramed.
    const float scale = static_cast<float>(model.frame.scale);
    // Corner minus centre, then scaled: (100, 0, 0) - (51, -24, 2.5) = (49, 24, -2.5). For the
    // second group (0, -50, 5) becomes (-51, -26, 2.5). Centring each group by itself would put
    // both at the origin and fail here.
    expectNear(boundsOf(model.meshes[0]).minimum, glm::vec3(49.0f, 24.0f, -2.5f) * scale);
    expectNear(boundsOf(model.meshes[0]).maximum, glm::vec3(51.0f, 26.0f, -2.5f) * scale);
    expectNear(boundsOf(model.meshes[1]).minimum, glm::vec3(-51.0f, -26.0f, 2.5f) * scale);
    expectNear(boundsOf(model.meshes[1]).maximum, glm::vec3(-47.0f, -24.0f, 2.5f) * scale);
    expectFramed(model.meshes);
    EXPECT_TRUE(model.meshes[0].textures.empty());
    EXPECT_FALSE(model.meshes[0].diffuseColor.has_value());
}

// The true size is the extent of the model in the file's units, before the frame scales it.
struct FramingCase {
    std::string name;
    std::string file;
    glm::vec3 trueSize;
};

class ModelFraming : public testing::TestWithParam<FramingCase> {};

TEST_P(ModelFraming, AnyUnitsAndPlaceFitTheStartViewAndKeepTheirTrueSize) {
    const ModelFile model = readModelFile(fixture(GetParam().file));
    ASSERT_TRUE(model.loaded) << model.error;
    expectFramed(model.meshes);
    const glm::vec3 expected = GetParam().trueSize;
    // The tolerance grows with the size: 0.03 for a side of 300, but 0.000005 for one of 0.05,
    // where a fixed 1e-4 would let an error of 0.2 percent through.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(model.frame.trueSize[c], expected[c], expected[c] * 1e-4f) << c;
    }
    // For the far box the diagonal is sqrt(400 + 100 + 225), about 26.93, so the scale is
    // kFitRadius / 13.46. The distance from the origin plays no part in it.
    EXPECT_NEAR(model.frame.scale, kFitRadius / (glm::length(expected) * 0.5f),
                model.frame.scale * 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ModelFraming,
    testing::Values(
        FramingCase{"FarFromTheOrigin", "framing/far_box.stl", {20.0f, 10.0f, 15.0f}},
        FramingCase{"ThreeHundredMillimetres", "framing/box_300mm.stl", {300.0f, 240.0f, 180.0f}},
        FramingCase{"FiveHundredthsOfAUnit", "framing/box_0_05_units.stl", {0.05f, 0.04f, 0.03f}},
        FramingCase{"FourObjects", "framing/four_objects.obj", {22.0f, 22.0f, 8.0f}}),
    testing_support::CaseName());

TEST(ModelFile, MaterialsDiffuseColourTravelsWithItsMeshAndAssimpsDefaultGivesNone) {
    const ModelFile coloured = readModelFile(fixture("colours/blue_box.obj"));
    ASSERT_TRUE(coloured.loaded) << coloured.error;
    ASSERT_EQ(coloured.meshes.size(), 1u);
    ASSERT_TRUE(coloured.meshes[0].diffuseColor.has_value());
    expectNear(*coloured.meshes[0].diffuseColor, {0.1f, 0.2f, 0.9f});
    // These models must give an empty optional, so that a default colour is not mistaken for one
    // chosen by the file.
    for (const char* plain :
         {"box_x10_to_30_binary.stl", "tetrahedron_ascii.stl", "cube_without_normals.obj"}) {
        const ModelFile model = readModelFile(fixture(plain));
        ASSERT_TRUE(model.loaded) << plain;
        for (const MeshData& mesh : model.meshes) {
            EXPECT_FALSE(mesh.diffuseColor.has_value()) << plain;
        }
    }
}

TEST(ModelFile, RecalculatedNormalsAreThoseOfTheFacesAndPointOutwardsForThisCube) {
    const ModelFile model = readModelFile(fixture("cube_without_normals.obj"));
    ASSERT_TRUE(model.loaded);
    const MeshData& mesh = model.meshes.at(0);
    // Three indices make a triangle. The first corner stands for the face, whose normal is checked
    // against the two edges that leave that corner.
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        const Vertex& a = mesh.vertices[mesh.indices[t]];
        const Vertex& b = mesh.vertices[mesh.indices[t + 1]];
        const Vertex& c = mesh.vertices[mesh.indices[t + 2]];
        // Perpendicular to both edges, and pointing away from the cube's centre.
        EXPECT_NEAR(glm::dot(a.normal, b.position - a.position), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::dot(a.normal, c.position - a.position), 0.0f, 1e-4f);
        // The sum of the corners is three times the triangle's midpoint. Framing put the cube's
        // centre at the origin, so a positive product means outwards, and a zero normal fails as
        // well.
        EXPECT_GT(glm::dot(a.normal, a.position + b.position + c.position), 0.0f);
        // No texture coordinates in the file: all zero, and so are the tangents.
        EXPECT_EQ(a.texCoords, glm::vec2(0.0f));
        EXPECT_EQ(a.tangent, glm::vec3(0.0f));
    }
}

TEST(ModelFile, MaterialNamesItsTextureAsWritten) {
    const ModelFile model = readModelFile(fixture("green/cube.obj"));
    ASSERT_TRUE(model.loaded) << model.error;
    ASSERT_EQ(model.meshes.size(), 1u);
    const MeshData& mesh = model.meshes[0];
    ASSERT_EQ(mesh.textures.size(), 1u);
    EXPECT_EQ(mesh.textures[0].type, "texture_diffuse");
    // The path stays relative, just as the material gives it; joining it to the model's folder is
    // the work of textureFileName.
    EXPECT_EQ(mesh.textures[0].path, "textures/paint.png");
    // Coordinates are flipped vertically on import: the file's v = 1 becomes 0.
    bool sawFlipped = false;
    for (const Vertex& vertex : mesh.vertices) {
        // Exact comparison works because 0 and 1, and 1 - 1, have exact float values. As flipping
        // swaps 0 and 1, this check cannot show the flip, so the corner (1, 0) is looked for as
        // well.
        EXPECT_TRUE(vertex.texCoords.y == 0.0f || vertex.texCoords.y == 1.0f);
        sawFlipped = sawFlipped || (vertex.texCoords == glm::vec2(1.0f, 0.0f));
    }
    EXPECT_TRUE(sawFlipped);
}

// The kind belongs to the mesh's texture entry and not to the image, so a second use of the same
// file must not take over the type of the first.
TEST(ModelFile, OneImageAsDiffuseAndAsSpecularMapKeepsBothKinds) {
    const ModelFile model = readModelFile(fixture("shared/two_materials.obj"));
    ASSERT_TRUE(model.loaded) << model.error;
    ASSERT_EQ(model.meshes.size(), 2u);
    ASSERT_EQ(model.meshes[0].textures.size(), 1u);
    ASSERT_EQ(model.meshes[1].textures.size(), 1u);
    EXPECT_EQ(model.meshes[0].textures[0].type, "texture_diffuse");
    EXPECT_EQ(model.meshes[1].textures[0].type, "texture_specular");
    EXPECT_EQ(model.meshes[1].textures[0].path, "shared.png");
}

TEST(ModelFile, FileTheImporterRejectsGivesItsErrorAndNoMeshes) {
    // A file with unusable content and a file that does not exist must fail in the same way, with
    // a message and without leftover meshes.
    for (const std::string& path : {fixture("not_a_model.stl"), fixture("no_such_file.obj")}) {
        const ModelFile model = readModelFile(path);
        EXPECT_FALSE(model.loaded) << path;
        EXPECT_FALSE(model.error.empty()) << path;
        EXPECT_TRUE(model.meshes.empty()) << path;
    }
}

// Meshes built by hand, as a loader reply might hand them over, for geometry no importer lets
// through.
class HandBuiltMesh : public testing::Test {
protected:
    // Replaces the positions, whereas setFaces appends to the faces already there.
    void setPositions(const std::vector<glm::vec3>& positions) { mesh.positions = positions; }

    // Stores faces flat, with the sizes in one list and the indices end to end in another: {0, 1,
    // 2} and {2, 3} become sizes 3, 2 and indices 0, 1, 2, 2, 3. The sum of the sizes must match
    // the number of indices.
    void setFaces(const std::vector<std::vector<std::uint32_t>>& faces) {
        for (const std::vector<std::uint32_t>& face : faces) {
            mesh.faceSizes.push_back(static_cast<std::uint32_t>(face.size()));
            mesh.faceIndices.insert(mesh.faceIndices.end(), face.begin(), face.end());
        }
    }

    // The mesh as the only mesh of its model.
    MeshData build() const { return buildMeshData(mesh, modelFrameOf({mesh}, kFitRadius)); }

    // GoogleTest makes a new fixture object for each test, so this starts out empty every time.
    SceneMesh mesh;
};

TEST_F(HandBuiltMesh, BrokenIndicesPointsAndLinesAreLeftOutAndPolygonsBecomeTriangles) {
    setPositions({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    // With four positions the valid indices are 0 to 3, so 4, 99 and 4294967295 are broken. The
    // last is the largest 32-bit value, which would wrap to 0 if 1 were added to it. A bad index
    // drops its whole face.
    setFaces({{0, 1, 2}, {0, 1, 4}, {3}, {2, 3}, {0, 99, 1}, {0, 1, 2, 3}, {4294967295u, 0, 1}});
    CapturedStream output(std::cout);
    const MeshData data = build();
    // The first triple is the plain triangle; the quad then fans out from its first corner into 0,
    // 1, 2 and 0, 2, 3.
    EXPECT_EQ(data.indices, (std::vector<unsigned int>{0, 1, 2, 0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(output.lines(), std::vector<std::string>{kRecalculating});
    // The face lies in z = 0, wound counter-clockwise seen from +z.
    for (const Vertex& vertex : data.vertices) {
        expectNear(vertex.normal, {0.0f, 0.0f, 1.0f});
    }
}

TEST_F(HandBuiltMesh, FaceOfZeroAreaGetsAZeroNormalNotNaN) {
    setPositions({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {5, 5, 5}});
    // The first face has three corners on one line and the second repeats a single corner. Both
    // have a cross product of zero, and dividing that by its length would give NaN.
    setFaces({{0, 1, 2}, {3, 3, 3}});
    const MeshData data = build();
    // Flat faces are kept, unlike those with broken indices. The comparison below also catches
    // NaN, which equals nothing.
    ASSERT_EQ(data.indices.size(), 6u);
    for (const Vertex& vertex : data.vertices) {
        EXPECT_EQ(vertex.normal, glm::vec3(0.0f));
    }
}

TEST_F(HandBuiltMesh, NonFiniteCornersNeitherSpoilTheCentringNorReachTheTriangles) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A position counts only if it is finite as a whole. If the x = 0 of the last one were used
    // despite its NaN, the box would start at 0 and its centre would move from x = 20 to 15.
    setPositions({{10, 0, 0}, {30, 0, 0}, {10, 20, 0}, {inf, 0, 0}, {0, nan, 0}});
    setFaces({{0, 1, 2}, {0, 1, 3}, {4, 1, 2}});
    const MeshData data = build();
    EXPECT_EQ(data.indices, (std::vector<unsigned int>{0, 1, 2}));
    // The finite corners span 20 x 20: centred on (20, 10, 0), radius 10 * sqrt(2).
    const ModelFrame frame = modelFrameOf({mesh}, kFitRadius);
    expectNear(glm::vec3(frame.centre), {20.0f, 10.0f, 0.0f});
    const float scale = kFitRadius / (10.0f * std::sqrt(2.0f));
    EXPECT_NEAR(frame.scale, scale, 1e-5);
    // The unusable vertices do not shift the numbering of the others: (10, 0, 0) - (20, 10, 0)
    // gives (-10, -10, 0) at index 0.
    expectNear(data.vertices[0].position, glm::vec3(-10.0f, -10.0f, 0.0f) * scale);
    expectNear(data.vertices[1].position, glm::vec3(10.0f, -10.0f, 0.0f) * scale);
}

TEST_F(HandBuiltMesh, MeshWithoutVerticesStillCountsAndHasNoNormals) {
    CapturedStream output(std::cout);
    const MeshData data = build();
    EXPECT_TRUE(data.vertices.empty());
    EXPECT_TRUE(data.indices.empty());
    // No vertices also means no normals, so the notice still appears once.
    EXPECT_EQ(output.lines(), std::vector<std::string>{kRecalculating});
}

struct DirectoryCase {
    std::string name;
    std::string path;
    std::string directory;
};

class ModelDirectory : public testing::TestWithParam<DirectoryCase> {};

// A path without a separator comes back whole and not as an empty string.
TEST_P(ModelDirectory, EndsAtTheLastSeparatorOfItsForm) {
    EXPECT_EQ(modelDirectory(GetParam().path), GetParam().directory);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, ModelDirectory,
    testing::Values(DirectoryCase{"Posix", "/home/me/models/vase.obj", "/home/me/models"},
                    DirectoryCase{"PosixBackslashIsAName", "/home/me/odd\\name.obj", "/home/me"},
                    DirectoryCase{"BackslashesOnlyWithoutPrefix", "C:\\models\\vase.obj",
                                  "C:\\models"},
                    DirectoryCase{"WindowsForm", "\\\\?\\C:\\models\\vases\\vase.obj",
                                  "\\\\?\\C:\\models\\vases"},
                    DirectoryCase{"WindowsFormWithSlashLast", "\\\\?\\C:\\models\\sub/vase.obj",
                                  "\\\\?\\C:\\models\\sub"},
                    DirectoryCase{"NoSeparator", "vase.obj", "vase.obj"}),
    testing_support::CaseName());

TEST(ModelTextureFileName, JoinsTheDirectoryAndTheMaterialPathWithASlash) {
    EXPECT_EQ(textureFileName("/models/green", "textures/paint.png"),
              "/models/green/textures/paint.png");
    // Materials written on Windows separate folders with backslashes.
    EXPECT_EQ(textureFileName("/models/spider", ".\\SpiderTex.jpg"),
              "/models/spider/./SpiderTex.jpg");
    // Backslashes turn into slashes in the material's part only. The one in the folder is part of
    // its name, and changing it would point to another folder.
    EXPECT_EQ(textureFileName("/models/odd\\name", "maps\\wood.png"),
              "/models/odd\\name/maps/wood.png");
}

TEST_F(HandBuiltMesh, PointAndEmptyModelsKeepTheirSize) {
    setPositions({{3, 4, 5}, {3, 4, 5}});
    // Both points coincide, so the radius is 0 and dividing by it would give an infinite scale.
    // The scale stays 1 instead, while the centre is still the point itself.
    const ModelFrame point = modelFrameOf({mesh}, kFitRadius);
    expectNear(glm::vec3(point.centre), {3.0f, 4.0f, 5.0f});
    EXPECT_EQ(point.scale, 1.0);
    EXPECT_EQ(point.trueSize, glm::vec3(0.0f));
    // Without any position there is no box to take a centre from, so the centre is the origin.
    const ModelFrame empty = modelFrameOf({SceneMesh()}, kFitRadius);
    EXPECT_EQ(empty.scale, 1.0);
    EXPECT_EQ(glm::vec3(empty.centre), glm::vec3(0.0f));
}

TEST_F(HandBuiltMesh, CoordinatesNearTheFloatLimitStillFrameToFinitePositions) {
    const float big = std::numeric_limits<float>::max();
    // The width is 2 * big, which overflows a float to infinity, so the frame has to be worked out
    // in a wider type.
    setPositions({{-big, 0, 0}, {big, 0, 0}, {0, big, 0}});
    setFaces({{0, 1, 2}});
    const MeshData data = build();
    for (const Vertex& vertex : data.vertices) {
        EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y));
        // The centre is (0, big / 2, 0) and the radius about 1.118 * big. The first two vertices
        // lie at exactly that distance, so they land on the sphere and need the small allowance
        // for rounding.
        EXPECT_LE(glm::length(vertex.position), kFitRadius * 1.001f);
    }
    EXPECT_EQ(data.indices.size(), 3u);
}

}  // namespace
