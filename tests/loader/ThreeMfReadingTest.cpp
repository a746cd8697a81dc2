/*
 * Checks how 3MF files turn into scene meshes, both by calling readThreeMfScene directly and
 * through the reply of the loader program. Tests write a 3MF file into a temporary folder, read it
 * back and compare triangles, colours, texture coordinates and embedded images with values worked
 * out from the fixture. Since the order of meshes and vertices is not what is being tested,
 * results are sorted, put in sets or looked up by position before they are compared. The last test
 * runs over a corpus on disk, taking its expected counts from a manifest, and skips itself when
 * that yields no rows.
 */
#include <gtest/gtest.h>

#include <Model/COM/NMR_DLLInterfaces.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "loader/ThreeMfReading.h"
#include "support/LoaderReplies.h"
#include "support/TemporaryFolder.h"
#include "support/ThreeMfFixtures.h"

#include <stb_image.h>

namespace {

using testing_support::Handle;
using testing_support::lastErrorOf;
using testing_support::TemporaryFolder;

// The matrix is indexed by row, then column: ones on the diagonal leave the shape as it is, and
// the fourth column holds the shift.
NMR::MODELTRANSFORM translation(float x, float y, float z) {
    NMR::MODELTRANSFORM transform{};
    for (int axis = 0; axis < 3; ++axis) {
        transform.m_fFields[axis][axis] = 1.0f;
    }
    transform.m_fFields[0][3] = x;
    transform.m_fFields[1][3] = y;
    transform.m_fFields[2][3] = z;
    return transform;
}

// In inches: a red triangle and a blue one side by side in one object, the object a component
// moved by (1, 0, 0) of a second object, and that object built twice, at (0, 0, 0) and (0, 2, 0).
void writeTwoItemFixture(const std::string& path) {
    // The lib3mf calls hand objects back through raw out pointers, so each is put in a Handle
    // straight after its call is known to have succeeded. A failed ASSERT returns from this
    // function alone, which is why it has to return void.
    NMR::PLib3MFModel* rawModel = nullptr;
    ASSERT_EQ(NMR::lib3mf_createmodel(&rawModel), LIB3MF_OK);
    const Handle model(rawModel);
    ASSERT_EQ(NMR::lib3mf_model_setunit(model.get(), NMR::MODELUNIT_INCH), LIB3MF_OK);

    NMR::PLib3MFModelMeshObject* rawMesh = nullptr;
    ASSERT_EQ(NMR::lib3mf_model_addmeshobject(model.get(), &rawMesh), LIB3MF_OK);
    const Handle mesh(rawMesh);
    // Both triangles have the same outline; the second lies one unit higher in z, and the corners
    // are not shared between them.
    NMR::MODELMESHVERTEX vertices[6] = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}},
                                        {{0, 0, 1}}, {{1, 0, 1}}, {{0, 1, 1}}};
    NMR::MODELMESHTRIANGLE triangles[2] = {{{0, 1, 2}}, {{3, 4, 5}}};
    ASSERT_EQ(NMR::lib3mf_meshobject_setgeometry(mesh.get(), vertices, 6, triangles, 2), LIB3MF_OK);
    NMR::PLib3MFPropertyHandler* rawProperties = nullptr;
    ASSERT_EQ(NMR::lib3mf_meshobject_createpropertyhandler(mesh.get(), &rawProperties), LIB3MF_OK);
    const Handle properties(rawProperties);
    // Colours are set by triangle index, so 0, the lower triangle, is red and 1, the upper one, is
    // blue.
    ASSERT_EQ(NMR::lib3mf_propertyhandler_setsinglecolorrgb(properties.get(), 0, 255, 0, 0),
              LIB3MF_OK);
    ASSERT_EQ(NMR::lib3mf_propertyhandler_setsinglecolorrgb(properties.get(), 1, 0, 0, 255),
              LIB3MF_OK);

    NMR::PLib3MFDefaultPropertyHandler* rawDefault = nullptr;
    ASSERT_EQ(NMR::lib3mf_object_createdefaultpropertyhandler(mesh.get(), &rawDefault), LIB3MF_OK);
    const Handle objectDefault(rawDefault);
    ASSERT_EQ(NMR::lib3mf_defaultpropertyhandler_setcolorrgb(objectDefault.get(), 255, 0, 0),
              LIB3MF_OK);

    NMR::PLib3MFModelComponentsObject* rawAssembly = nullptr;
    ASSERT_EQ(NMR::lib3mf_model_addcomponentsobject(model.get(), &rawAssembly), LIB3MF_OK);
    const Handle assembly(rawAssembly);
    NMR::MODELTRANSFORM moved = translation(1, 0, 0);
    NMR::PLib3MFModelComponent* rawComponent = nullptr;
    ASSERT_EQ(NMR::lib3mf_componentsobject_addcomponent(assembly.get(), mesh.get(), &moved,
                                                        &rawComponent),
              LIB3MF_OK);
    const Handle component(rawComponent);

    // Both items point at the same assembly, so the mesh is stored once and shown twice. The
    // item's shift adds to the component's: vertex (0, 0, 0) ends up at (1, 0, 0) and (1, 2, 0)
    // inches.
    for (const float y : {0.0f, 2.0f}) {
        NMR::MODELTRANSFORM placed = translation(0, y, 0);
        NMR::PLib3MFModelBuildItem* rawItem = nullptr;
        ASSERT_EQ(NMR::lib3mf_model_addbuilditem(model.get(), assembly.get(), &placed, &rawItem),
                  LIB3MF_OK);
        const Handle item(rawItem);
    }
    NMR::PLib3MFModelWriter* rawWriter = nullptr;
    ASSERT_EQ(NMR::lib3mf_model_querywriter(model.get(), "3mf", &rawWriter), LIB3MF_OK);
    const Handle writer(rawWriter);
    ASSERT_EQ(NMR::lib3mf_writer_writetofileutf8(writer.get(), path.c_str()), LIB3MF_OK)
        << lastErrorOf(writer.get());
}

// One triangle of a reply mesh: its colour and its three positions, comparable as a whole.
struct ShownTriangle {
    std::array<float, 3> color;
    std::array<std::array<float, 3>, 3> corners;
    // Gives std::sort a total order by colour first and corners second, so two lists with the same
    // triangles line up whatever order they came in.
    bool operator<(const ShownTriangle& other) const {
        return std::tie(color, corners) < std::tie(other.color, other.corners);
    }
    bool operator==(const ShownTriangle& other) const {
        return color == other.color && corners == other.corners;
    }
};

// Flattens the meshes of a reply into one sorted list, so the split into meshes and their order do
// not affect a comparison. The order of the three corners within a triangle still counts. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<ShownTriangle> trianglesOf(const LoaderReply& reply) {
    std::vector<ShownTriangle> shown;
    for (const SceneMesh& mesh : reply.meshes) {
        EXPECT_TRUE(mesh.diffuseColor.has_value());
        // A missing colour becomes -1 in each channel, which matches no expected colour, so the
        // list comparison fails as well.
        const glm::vec3 color = mesh.diffuseColor.value_or(glm::vec3(-1.0f));
        for (std::size_t f = 0; f < mesh.faceSizes.size(); ++f) {
            EXPECT_EQ(mesh.faceSizes[f], 3u);
            ShownTriangle triangle{{color.r, color.g, color.b}, {}};
            for (std::size_t k = 0; k < 3; ++k) {
                // Stepping by f * 3 holds only while each face before this one has three indices,
                // as expected above. The at calls throw on a bad index where plain indexing would
                // read past the end.
                const glm::vec3 p = mesh.positions.at(mesh.faceIndices.at(f * 3 + k));
                // Rounded to a thousandth of a millimetre, as printed parts are measured.
                triangle.corners[k] = {std::round(p.x * 1000) / 1000, std::round(p.y * 1000) / 1000,
                                       std::round(p.z * 1000) / 1000};
            }
            shown.push_back(triangle);
        }
    }
    std::sort(shown.begin(), shown.end());
    return shown;
}

TEST(ThreeMfReading, TwoBuildItemsOfAMovedComponentAreShownTwiceInMillimetresAndInTheirColours) {
    TemporaryFolder folder;
    const std::string path = (folder / "two-items.3mf").string();
    writeTwoItemFixture(path);

    // Millimetres in an inch; the fixture's unit is inches and the reply is expected in
    // millimetres.
    const float inch = 25.4f;
    const std::array<float, 3> red{1, 0, 0};
    const std::array<float, 3> blue{0, 0, 1};
    std::vector<ShownTriangle> expected;
    for (const float y : {0.0f, 2.0f}) {
        // The component's shift of 1 inch puts x0 at 25.4, and the items put y0 at 0 and 50.8. The
        // second red triangle is therefore (25.4, 50.8, 0), (50.8, 50.8, 0), (25.4, 76.2, 0).
        const float x0 = 1 * inch;
        const float y0 = y * inch;
        expected.push_back({red, {{{x0, y0, 0}, {x0 + inch, y0, 0}, {x0, y0 + inch, 0}}}});
        expected.push_back(
            {blue, {{{x0, y0, inch}, {x0 + inch, y0, inch}, {x0, y0 + inch, inch}}}});
    }
    // Rounded by the same formula as in trianglesOf, because the lists are compared with exact
    // float equality.
    for (auto& triangle : expected) {
        for (auto& corner : triangle.corners) {
            for (float& c : corner) {
                c = std::round(c * 1000) / 1000;
            }
        }
    }
    std::sort(expected.begin(), expected.end());

    const ThreeMfScene scene = readThreeMfScene(path);
    ASSERT_TRUE(scene.reply.loaded) << scene.reply.error;
    // Counts the object's own triangles once, not per build item: 2 here, while 4 are shown.
    EXPECT_EQ(scene.objectTriangles, 2u);
    // One mesh per colour and occurrence.
    EXPECT_EQ(scene.reply.meshes.size(), 4u);
    EXPECT_EQ(trianglesOf(scene.reply), expected);
    // The loader program sends the same.
    EXPECT_EQ(trianglesOf(testing_support::loaderReplyOf(path)), expected);
}

using testing_support::Rgb;
using testing_support::ThreeMfFixture;

// A 40 mm square on the plate in two triangles, its corners at the image's corners.
ThreeMfFixture texturedSquare(const std::string& png) {
    ThreeMfFixture fixture;
    const glm::vec3 a(0, 0, 0), b(40, 0, 0), c(40, 40, 0), d(0, 40, 0);
    fixture.triangles = {{a, b, c}, {a, c, d}};
    fixture.png = png;
    // Corners a and c lie on the shared diagonal and have the same coordinates in both triangles,
    // so the image runs across the square without a seam.
    fixture.texCoords = {{glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1)},
                         {glm::vec2(0, 0), glm::vec2(1, 1), glm::vec2(0, 1)}};
    return fixture;
}

TEST(ThreeMfReading, TextureImageTravelsOnceWithEveryCornersCoordinatesFromTheImageTop) {
    // Width and height differ and no two texels are alike, so a swapped or flipped image would not
    // encode to the same picture.
    testing_support::RgbImage image{
        3, 2, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}, {200, 100, 50}, {255, 255, 255}}};
    const std::string png = testing_support::pngOf(image);
    ThreeMfFixture fixture = texturedSquare(png);
    fixture.copies = 2;
    TemporaryFolder folder;
    const std::string path = (folder / "textured.3mf").string();
    testing_support::writeThreeMf(path, fixture);

    const LoaderReply reply = testing_support::loaderReplyOf(path);
    ASSERT_TRUE(reply.loaded) << reply.error;
    ASSERT_EQ(reply.meshes.size(), 2u);
    ASSERT_TRUE(reply.meshes[0].diffuseImage.has_value());
    ASSERT_TRUE(reply.meshes[1].diffuseImage.has_value());
    const EmbeddedImage& first = *reply.meshes[0].diffuseImage;
    // The image must arrive byte for byte as it was packed, not decoded and encoded again.
    EXPECT_EQ(first.encoded, png);
    EXPECT_FALSE(first.exact);
    EXPECT_NE(first.name.find(".png"), std::string::npos) << first.name;
    // The second occurrence names the image its first one carries.
    EXPECT_EQ(reply.meshes[1].diffuseImage->name, first.name);
    EXPECT_TRUE(reply.meshes[1].diffuseImage->encoded.empty());

    for (std::size_t copy = 0; copy < 2; ++copy) {
        SCOPED_TRACE(copy);
        const SceneMesh& mesh = reply.meshes[copy];
        ASSERT_EQ(mesh.texCoords.size(), mesh.positions.size());
        ASSERT_EQ(mesh.faceIndices.size(), 6u);
        // Sets make the vertex order irrelevant. Each entry ties a position to its coordinates,
        // and the two corners on the diagonal fall together, so six corners leave four entries.
        std::set<std::array<float, 5>> expected;
        std::set<std::array<float, 5>> received;
        for (std::size_t t = 0; t < 2; ++t) {
            for (std::size_t k = 0; k < 3; ++k) {
                // The second copy is expected 100 mm further along x, the first where the fixture
                // put it.
                const glm::vec3 p = fixture.triangles[t][k] + glm::vec3(100.0f * copy, 0, 0);
                const glm::vec2 uv = fixture.texCoords[t][k];
                // The fixture's v grows upwards from the bottom of the image, the reply's
                // downwards from the top, hence 1 - v: the corner at (40, 40) with (1, 1) is
                // expected as (1, 0).
                expected.insert({p.x, p.y, p.z, uv.x, 1.0f - uv.y});
                const std::uint32_t index = mesh.faceIndices[t * 3 + k];
                const glm::vec3 q = mesh.positions[index];
                const glm::vec2 st = mesh.texCoords[index];
                received.insert({q.x, q.y, q.z, st.x, st.y});
            }
        }
        EXPECT_EQ(received, expected);
    }
}

// What a linear filter clamped at the edges reads at (s, t) of an RGB image with rows from the top.
glm::vec3 sampleLinearly(const unsigned char* texels, int width, int height, glm::vec2 at) {
    // Texel centres lie at half steps, so half a texel is taken off. With a width of 4, s = 0.5
    // gives x = 1.5, an even mix of texels 1 and 2.
    const float x = at.x * static_cast<float>(width) - 0.5f;
    const float y = at.y * static_cast<float>(height) - 0.5f;
    // Rounding has to go down, not towards zero: s = 0 gives x = -0.5, so x0 is -1 and fx 0.5. A
    // plain cast would give 0 and a negative weight.
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const auto texel = [&](int i, int j) {
        // Neighbours beyond the edge repeat the edge texel, so x0 = -1 reads column 0.
        i = std::clamp(i, 0, width - 1);
        j = std::clamp(j, 0, height - 1);
        const unsigned char* p = texels + (static_cast<std::size_t>(j) * width + i) * 3;
        return glm::vec3(p[0], p[1], p[2]);
    };
    return glm::mix(glm::mix(texel(x0, y0), texel(x0 + 1, y0), fx),
                    glm::mix(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx), fy);
}

TEST(ThreeMfReading, CornerColoursAreBakedSoThatALinearFilterGivesBackTheirGradient) {
    ThreeMfFixture fixture;
    const std::array<Rgb, 3> colors{Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}};
    const std::array<Rgb, 3> darkToLight{Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{255, 255, 255}};
    const std::array<Rgb, 3> flat{Rgb{10, 200, 30}, Rgb{10, 200, 30}, Rgb{10, 200, 30}};
    // Each triangle starts at a different position, which the search for its face further down
    // depends on.
    fixture.triangles = {{glm::vec3(0, 0, 0), glm::vec3(10, 0, 0), glm::vec3(0, 10, 0)},
                         {glm::vec3(0, 0, 5), glm::vec3(10, 0, 5), glm::vec3(0, 10, 5)},
                         {glm::vec3(20, 0, 0), glm::vec3(30, 0, 0), glm::vec3(20, 10, 0)},
                         {glm::vec3(0, 20, 0), glm::vec3(10, 20, 0), glm::vec3(0, 30, 0)}};
    // The third triangle has one colour at all its corners and needs no gradient. The fourth uses
    // the first one's colours moved round by a corner, so a mix-up of corners would show.
    fixture.cornerColors = {colors, darkToLight, flat, {colors[2], colors[0], colors[1]}};
    TemporaryFolder folder;
    const std::string path = (folder / "gradient.3mf").string();
    testing_support::writeThreeMf(path, fixture);

    const LoaderReply reply = testing_support::loaderReplyOf(path);
    ASSERT_TRUE(reply.loaded) << reply.error;
    // The triangle of one colour keeps the flat colour; the others share one bake.
    ASSERT_EQ(reply.meshes.size(), 2u);
    // The test does not rely on which of the two meshes comes first, so the baked one is found by
    // its image.
    const auto baked = std::find_if(reply.meshes.begin(), reply.meshes.end(),
                                    [](const SceneMesh& mesh) { return mesh.diffuseImage; });
    ASSERT_NE(baked, reply.meshes.end());
    // With exactly two meshes, the plain one is whichever the search did not find.
    const SceneMesh& plain = reply.meshes[baked == reply.meshes.begin() ? 1 : 0];
    EXPECT_FALSE(plain.diffuseImage.has_value());
    ASSERT_TRUE(plain.diffuseColor.has_value());
    EXPECT_NEAR(plain.diffuseColor->g, 200.0f / 255.0f, 1e-6f);
    EXPECT_EQ(plain.faceIndices.size(), 3u);

    const EmbeddedImage& image = *baked->diffuseImage;
    // Set for a bake, whereas the texture packed in the file in the test above arrives with it
    // false.
    EXPECT_TRUE(image.exact);
    int width = 0, height = 0, channels = 0;
    // The last argument asks for three channels whatever the PNG holds, which matches the three
    // bytes per texel that sampleLinearly steps by. The buffer belongs to stb_image and goes back
    // through stbi_image_free.
    unsigned char* texels = stbi_load_from_memory(
        reinterpret_cast<const stbi_uc*>(image.encoded.data()),
        static_cast<int>(image.encoded.size()), &width, &height, &channels, 3);
    ASSERT_NE(texels, nullptr) << stbi_failure_reason();
    ASSERT_EQ(baked->faceIndices.size(), 9u);
    ASSERT_EQ(baked->texCoords.size(), baked->positions.size());
    // Index 2, the triangle of one colour, is left out; the other three account for the nine
    // indices checked above.
    const std::vector<std::size_t> gradientTriangles = {0, 1, 3};
    for (std::size_t t = 0; t < 3; ++t) {
        const std::array<Rgb, 3>& corners = fixture.cornerColors[gradientTriangles[t]];
        // The reply's triangle t is the fixture's, by its first corner's position.
        const glm::vec3 firstCorner = fixture.triangles[gradientTriangles[t]][0];
        std::size_t face = 0;
        // Compares floats exactly, so the bake must pass positions on unchanged. The corners that
        // follow are matched by number, so their order within the face must be kept too.
        while (face < 3 && baked->positions[baked->faceIndices[face * 3]] != firstCorner) {
            ++face;
        }
        ASSERT_LT(face, 3u) << "triangle " << t << " is not in the bake";
        std::array<glm::vec2, 3> st;
        std::array<glm::vec3, 3> expected;
        for (std::size_t k = 0; k < 3; ++k) {
            st[k] = baked->texCoords[baked->faceIndices[face * 3 + k]];
            expected[k] = glm::vec3(corners[k][0], corners[k][1], corners[k][2]);
        }
        // Corners, the middles of the edges, the centre and a point near each corner.
        const std::vector<glm::vec3> weights = {{1, 0, 0},
                                                {0, 1, 0},
                                                {0, 0, 1},
                                                {0.5f, 0.5f, 0},
                                                {0, 0.5f, 0.5f},
                                                {0.5f, 0, 0.5f},
                                                {1 / 3.f, 1 / 3.f, 1 / 3.f},
                                                {0.8f, 0.1f, 0.1f},
                                                {0.1f, 0.8f, 0.1f},
                                                {0.1f, 0.1f, 0.8f}};
        for (const glm::vec3& w : weights) {
            // The same weights mix the coordinates and the corner colours, so both describe one
            // point of the triangle. Halfway between the red and green corners the wanted colour
            // is (127.5, 127.5, 0).
            const glm::vec2 at = st[0] * w.x + st[1] * w.y + st[2] * w.z;
            const glm::vec3 want = expected[0] * w.x + expected[1] * w.y + expected[2] * w.z;
            const glm::vec3 got = sampleLinearly(texels, width, height, at);
            for (int c = 0; c < 3; ++c) {
                // Channels run from 0 to 255, so up to 8 levels of difference are allowed for the
                // rounding and filtering of a bake.
                EXPECT_NEAR(got[c], want[c], 8.0f)
                    << "triangle " << t << " at " << w.x << ", " << w.y << ", " << w.z;
            }
        }
    }
    stbi_image_free(texels);
}

struct ManifestRow {
    std::string path;
    std::string kind;
    std::string exercises;
    std::string faces;
};

// Reads the tab-separated manifest and keeps the 3mf and ply rows. If the file cannot be opened,
// each getline fails and the list comes back empty, which the corpus test takes as its sign to
// skip.
std::vector<ManifestRow> printFormatRows() {
    std::ifstream manifest(std::string(MESHKEEP_CORPUS_DIR) + "/MANIFEST.tsv");
    std::vector<ManifestRow> rows;
    std::string line;
    // The first line is read and dropped, so that the loop starts at the second.
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t')) {
            fields.push_back(field);
        }
        // Column 10 is the last one used, so shorter rows are passed over before any field is read
        // by number.
        if (fields.size() > 10 && (fields[1] == "3mf" || fields[1] == "ply")) {
            rows.push_back(ManifestRow{fields[0], fields[1], fields[6], fields[10]});
        }
    }
    return rows;
}

// Counts faces with exactly three indices; points, lines and larger polygons add nothing.
std::size_t trianglesIn(const LoaderReply& reply) {
    std::size_t triangles = 0;
    for (const SceneMesh& mesh : reply.meshes) {
        triangles +=
            static_cast<std::size_t>(std::count(mesh.faceSizes.begin(), mesh.faceSizes.end(), 3u));
    }
    return triangles;
}

// The count after "tris=" in the manifest's note on lib3mf, or -1 where lib3mf refuses the file.
long lib3mfTriangles(const std::string& note) {
    // The number starts five characters after the match, the length of the marker, and std::stol
    // stops at the first character that is not a digit: "tris=12 ok" gives 12. A marker with no
    // number after it makes std::stol throw.
    const std::size_t at = note.find("tris=");
    return at == std::string::npos ? -1 : std::stol(note.substr(at + 5));
}

TEST(ThreeMfReading, EveryCorpus3mfAndPlyFileMatchesItsManifestCountOrFailsInOneLine) {
    const std::vector<ManifestRow> rows = printFormatRows();
    if (rows.empty()) {
        GTEST_SKIP() << "No model corpus at " << MESHKEEP_CORPUS_DIR
                     << ": the 3MF and PLY corpus test is skipped";
    }
    for (const ManifestRow& row : rows) {
        SCOPED_TRACE(row.path);
        const std::string path = std::string(MESHKEEP_CORPUS_DIR) + "/" + row.path;
        const LoaderReply sent = testing_support::loaderReplyOf(path);
        // A file may fail to load, but then the error has to be a single line that is not empty.
        if (!sent.loaded) {
            EXPECT_FALSE(sent.error.empty());
            EXPECT_EQ(sent.error.find('\n'), std::string::npos);
            continue;
        }
        if (row.kind == "ply") {
            // A dash in the manifest stands for no faces and is compared as 0.
            EXPECT_EQ(std::to_string(trianglesIn(sent)), row.faces == "-" ? "0" : row.faces);
            continue;
        }
        // Read a second time in this process, because objectTriangles and packageRefused belong to
        // ThreeMfScene and not to the reply.
        const ThreeMfScene scene = readThreeMfScene(path);
        const long expected = lib3mfTriangles(row.exercises);
        if (expected >= 0) {
            ASSERT_TRUE(scene.reply.loaded) << scene.reply.error;
            EXPECT_EQ(static_cast<long>(scene.objectTriangles), expected);
            // The reply holds triangles for each placed copy, so it is compared with the direct
            // reading's reply and not with objectTriangles, which counts an object once.
            EXPECT_EQ(trianglesIn(sent), trianglesIn(scene.reply));
        } else if (scene.packageRefused) {
            // Read by Assimp instead: its count is the manifest's, for each copy placed.
            const std::size_t perCopy = std::stoul(row.faces);
            // Zero has to be ruled out first, since 0 is a multiple of any count and would pass
            // the next check. With 12 triangles per copy, 24 passes as two copies and 30 fails.
            EXPECT_GT(trianglesIn(sent), 0u);
            EXPECT_EQ(trianglesIn(sent) % perCopy, 0u);
            // Every object stands on the plate where the slicer put it, its build item's lift
            // included.
            for (const SceneMesh& mesh : sent.meshes) {
                // Starting from the largest float lets any real height replace it, and a mesh
                // without positions keeps it and fails the check.
                float lowest = std::numeric_limits<float>::max();
                for (const glm::vec3& position : mesh.positions) {
                    lowest = std::min(lowest, position.z);
                }
                EXPECT_NEAR(lowest, 0.0f, 1e-3f);
            }
        } else {
            // Reached when the loader sent meshes although the manifest gives no lib3mf count and
            // the direct reading did not report the package as refused.
            ADD_FAILURE() << "lib3mf refuses it, yet the loader sent meshes";
        }
    }
}

}  // namespace
