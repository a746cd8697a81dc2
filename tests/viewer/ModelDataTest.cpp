/*
 * Checks, without a window, how model files become centred triangle meshes and how the paths of
 * their textures are formed. Fixture files go through readModelFile, while meshes filled in by
 * hand go straight to buildMeshData to reach broken geometry. Where the notice about missing
 * normals matters, std::cout is captured before the call, since output written earlier would be
 * missed. The last tests cover the directory of a model path and its joining with a material's
 * texture path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "support/TestSupport.h"
#include "viewer/LoaderRun.h"
#include "viewer/MeshData.h"

namespace {

using testing_support::CapturedStream;

// Compared as a whole line, so it has to match the printed text to the letter.
const char* const kRecalculating = "Mesh has no normals. Recalculating normals...";

// MESHKEEP_FIXTURES_DIR comes from the build and must be a string.
std::string fixture(const std::string& name) {
    return std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/" + name;
}

// Starts inside out, so the first vertex replaces both ends. Without vertices the ends stay
// infinite, and their sum is NaN, which makes expectCentred fail instead of passing an empty mesh.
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

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Minimum plus maximum is twice the middle of the box, so it is zero just when the box is centred:
// -10 + 10 = 0. This is the middle of the box, not the average of the vertices.
void expectCentred(const MeshData& mesh) {
    const Bounds bounds = boundsOf(mesh);
    expectNear(bounds.minimum + bounds.maximum, glm::vec3(0.0f));
}

struct FileCase {
    std::string name;
    std::string file;
    // The two counts after this one hold for each mesh, so a file fits here only if its meshes are
    // of equal size.
    size_t meshes;
    size_t vertices;  // per mesh
    size_t indices;   // per mesh
    // Whether the file lacks normals, and the notice is therefore expected once per mesh.
    bool recalculated;
};

class ModelFileCounts : public testing::TestWithParam<FileCase> {};

TEST_P(ModelFileCounts, GivesCentredTrianglesWithUnitNormals) {
    const FileCase& param = GetParam();
    CapturedStream output(std::cout);
    const ModelFile model = readModelFile(fixture(param.file));
    ASSERT_TRUE(model.loaded) << model.error;
    ASSERT_EQ(model.meshes.size(), param.meshes);
    for (const MeshData& mesh : model.meshes) {
        EXPECT_EQ(mesh.vertices.size(), param.vertices);
        EXPECT_EQ(mesh.indices.size(), param.indices);
        // An index equal to the vertex count would already point past the end.
        for (unsigned int index : mesh.indices) {
            EXPECT_LT(index, mesh.vertices.size());
        }
        expectCentred(mesh);
        for (const Vertex& vertex : mesh.vertices) {
            EXPECT_NEAR(glm::length(vertex.normal), 1.0f, 1e-3f);
        }
    }
    // No notices gives an empty list, so an unexpected line on the output fails the test as well.
    const size_t messages = param.recalculated ? param.meshes : 0;
    EXPECT_EQ(output.lines(), std::vector<std::string>(messages, kRecalculating));
}

// The STL counts are three vertices per triangle, none shared: 4 * 3 = 12 and 12 * 3 = 36. The
// cube shares corners within a face but not between faces: 6 * 4 = 24 vertices, and 6 * 2 * 3 = 36
// indices.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ModelFileCounts,
    testing::Values(FileCase{"AsciiStl", "tetrahedron_ascii.stl", 1, 12, 12, false},
                    FileCase{"BinaryStl", "box_x10_to_30_binary.stl", 1, 36, 36, false},
                    FileCase{"ObjWithTwoGroups", "two_groups.obj", 2, 3, 3, false},
                    FileCase{"ObjWithoutNormals", "cube_without_normals.obj", 1, 24, 36, true}),
    testing_support::CaseName());

TEST(ModelFile, BinaryStlSpanningTenToThirtyInXSpansMinusTenToTen) {
    const ModelFile model = readModelFile(fixture("box_x10_to_30_binary.stl"));
    ASSERT_TRUE(model.loaded);
    const Bounds bounds = boundsOf(model.meshes.at(0));
    // The middle in x is (10 + 30) / 2 = 20, so 10 becomes -10 and 30 becomes 10. The length of 20
    // stays, so the mesh is moved but not scaled.
    expectNear(bounds.minimum, {-10.0f, -10.0f, -10.0f});
    expectNear(bounds.maximum, {10.0f, 10.0f, 10.0f});
    // The file's facet normals are kept: the +x face points along +x.
    bool sawPlusX = false;
    for (const Vertex& vertex : model.meshes[0].vertices) {
        // Vertices at x = 10 also belong to the neighbouring faces, whose normals point along y or
        // z; the second condition leaves those out.
        if (std::abs(vertex.position.x - 10.0f) < 1e-4f && vertex.normal.x > 0.5f) {
            sawPlusX = true;
            expectNear(vertex.normal, {1.0f, 0.0f, 0.0f});
        }
    }
    // Without this, a loop that matched no vertex would pass.
    EXPECT_TRUE(sawPlusX);
}

TEST(ModelFile, EachGroupIsCentredOnItsOwnBox) {
    const ModelFile model = readModelFile(fixture("two_groups.obj"));
    ASSERT_TRUE(model.loaded);
    ASSERT_EQ(model.meshes.size(), 2u);
    // The first group lies at x 100..102, the second at y -50..-48: both end up about the origin.
    expectNear(boundsOf(model.meshes[0]).maximum, {1.0f, 1.0f, 0.0f});
    // The middle in y is -49, so the upper end at -48 becomes 1. Centring both groups on one
    // common box would leave them far from the origin.
    expectNear(boundsOf(model.meshes[1]).maximum, {2.0f, 1.0f, 0.0f});
    EXPECT_TRUE(model.meshes[0].textures.empty());
}

TEST(ModelFile, RecalculatedNormalsAreThoseOfTheFacesAndPointOutwardsForThisCube) {
    const ModelFile model = readModelFile(fixture("cube_without_normals.obj"));
    ASSERT_TRUE(model.loaded);
    const MeshData& mesh = model.meshes.at(0);
    // Three indices in a row are one triangle, and its first vertex stands for the normal of the
    // face.
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        const Vertex& a = mesh.vertices[mesh.indices[t]];
        const Vertex& b = mesh.vertices[mesh.indices[t + 1]];
        const Vertex& c = mesh.vertices[mesh.indices[t + 2]];
        // Perpendicular to both edges, and pointing away from the cube's centre.
        EXPECT_NEAR(glm::dot(a.normal, b.position - a.position), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::dot(a.normal, c.position - a.position), 0.0f, 1e-4f);
        // The sum is three times the middle of the triangle. As the cube is centred on the origin,
        // it points outwards, and a positive product means the normal does too.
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
    // The path stays relative to the model here; textureFileName is what puts the directory in
    // front.
    EXPECT_EQ(mesh.textures[0].path, "textures/paint.png");
    // Coordinates are flipped vertically on import: the file's v = 1 becomes 0.
    bool sawFlipped = false;
    for (const Vertex& vertex : mesh.vertices) {
        // Exact comparison is fine, since 1 - 0 and 1 - 1 have no rounding in floating point.
        EXPECT_TRUE(vertex.texCoords.y == 0.0f || vertex.texCoords.y == 1.0f);
        sawFlipped = sawFlipped || (vertex.texCoords == glm::vec2(1.0f, 0.0f));
    }
    EXPECT_TRUE(sawFlipped);
}

TEST(ModelFile, OneImageAsDiffuseAndAsSpecularMapKeepsBothKinds) {
    const ModelFile model = readModelFile(fixture("shared/two_materials.obj"));
    ASSERT_TRUE(model.loaded) << model.error;
    ASSERT_EQ(model.meshes.size(), 2u);
    ASSERT_EQ(model.meshes[0].textures.size(), 1u);
    ASSERT_EQ(model.meshes[1].textures.size(), 1u);
    EXPECT_EQ(model.meshes[0].textures[0].type, "texture_diffuse");
    // The kind belongs to the material's use of the image, not to the image: sharing by path alone
    // would hand the second mesh the diffuse kind of the first.
    EXPECT_EQ(model.meshes[1].textures[0].type, "texture_specular");
    EXPECT_EQ(model.meshes[1].textures[0].path, "shared.png");
}

TEST(ModelFile, FileTheImporterRejectsGivesItsErrorAndNoMeshes) {
    // One file that exists but cannot be read as a model, and one that does not exist; both must
    // end in the same kind of result.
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
    // Only positions are set, so the mesh has no normals of its own and buildMeshData has to work
    // them out.
    void setPositions(const std::vector<glm::vec3>& positions) { mesh.positions = positions; }

    // Flattens the faces into sizes and one run of indices: {0, 1, 2} and {2, 3} become sizes 3, 2
    // and indices 0, 1, 2, 2, 3. It appends, so a second call adds faces.
    void setFaces(const std::vector<std::vector<std::uint32_t>>& faces) {
        for (const std::vector<std::uint32_t>& face : faces) {
            mesh.faceSizes.push_back(static_cast<std::uint32_t>(face.size()));
            mesh.faceIndices.insert(mesh.faceIndices.end(), face.begin(), face.end());
        }
    }

    SceneMesh mesh;
};

TEST_F(HandBuiltMesh, BrokenIndicesPointsAndLinesAreLeftOutAndPolygonsBecomeTriangles) {
    setPositions({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    // With four positions, index 4 is the first one out of range, and 4294967295 is the largest
    // 32-bit value, where adding one would wrap to 0. A face left out must still be stepped over
    // by its size, or those after it would be read from the wrong place.
    setFaces({{0, 1, 2}, {0, 1, 4}, {3}, {2, 3}, {0, 99, 1}, {0, 1, 2, 3}, {4294967295u, 0, 1}});
    CapturedStream output(std::cout);
    const MeshData data = buildMeshData(mesh);
    // The first triangle is kept, and the square is split from its first corner into 0, 1, 2 and
    // 0, 2, 3.
    EXPECT_EQ(data.indices, (std::vector<unsigned int>{0, 1, 2, 0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(output.lines(), std::vector<std::string>{kRecalculating});
    // The face lies in z = 0, wound counter-clockwise seen from +z.
    for (const Vertex& vertex : data.vertices) {
        expectNear(vertex.normal, {0.0f, 0.0f, 1.0f});
    }
}

TEST_F(HandBuiltMesh, FaceOfZeroAreaGetsAZeroNormalNotNaN) {
    // The first three points lie on one line and the second face repeats one point, so the cross
    // product of the edges is zero and has no direction to normalise.
    setPositions({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {5, 5, 5}});
    setFaces({{0, 1, 2}, {3, 3, 3}});
    const MeshData data = buildMeshData(mesh);
    // Faces without area stay in the mesh: two triangles, six indices.
    ASSERT_EQ(data.indices.size(), 6u);
    for (const Vertex& vertex : data.vertices) {
        // NaN is not equal to anything, so this comparison also fails for a NaN normal.
        EXPECT_EQ(vertex.normal, glm::vec3(0.0f));
    }
}

TEST_F(HandBuiltMesh, NonFiniteCornersNeitherSpoilTheCentringNorReachTheTriangles) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The finite corners span x 10 to 30 and y 0 to 20, with the middle at (20, 10, 0). The last
    // position must be ignored whole: counting its finite x of 0 would move the middle to 15.
    setPositions({{10, 0, 0}, {30, 0, 0}, {10, 20, 0}, {inf, 0, 0}, {0, nan, 0}});
    setFaces({{0, 1, 2}, {0, 1, 3}, {4, 1, 2}});
    const MeshData data = buildMeshData(mesh);
    EXPECT_EQ(data.indices, (std::vector<unsigned int>{0, 1, 2}));
    expectNear(data.vertices[0].position, {-10.0f, -10.0f, 0.0f});
    expectNear(data.vertices[1].position, {10.0f, -10.0f, 0.0f});
}

TEST_F(HandBuiltMesh, MeshWithoutVerticesStillCountsAndHasNoNormals) {
    CapturedStream output(std::cout);
    const MeshData data = buildMeshData(mesh);
    EXPECT_TRUE(data.vertices.empty());
    EXPECT_TRUE(data.indices.empty());
    // The notice appears even with nothing to calculate, once for the mesh as for others without
    // normals.
    EXPECT_EQ(output.lines(), std::vector<std::string>{kRecalculating});
}

// A path and the directory expected from it.
struct DirectoryCase {
    std::string name;
    std::string path;
    std::string directory;
};

class ModelDirectory : public testing::TestWithParam<DirectoryCase> {};

TEST_P(ModelDirectory, EndsAtTheLastSeparatorOfItsForm) {
    EXPECT_EQ(modelDirectory(GetParam().path), GetParam().directory);
}

// With a slash in a plain path, a backslash is part of the name; without one, backslashes
// separate. After the Windows long-path prefix both count, so the last of either kind ends the
// directory. A path without a separator comes back whole, not empty.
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

// The material's own subdirectory is kept, and the directory is passed without a trailing slash,
// as modelDirectory gives it.
TEST(ModelTextureFileName, JoinsTheDirectoryAndTheMaterialPathWithASlash) {
    EXPECT_EQ(textureFileName("/models/green", "textures/paint.png"),
              "/models/green/textures/paint.png");
}

}  // namespace
