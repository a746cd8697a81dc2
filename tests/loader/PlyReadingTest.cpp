/*
 * Builds small PLY files in memory, hands their bytes to readPlyBytes and checks the outcome, the
 * one-line problem and the meshes that come back. An input is a header text plus a list of
 * records, each a row of typed values, which plyFile writes out in the asked encoding; the records
 * must follow the header's elements and properties in order, since they carry no names. Results
 * are mostly compared corner by corner, because the reader may either share vertices or give each
 * triangle its own. The last two tests go through files on disk and whole loader replies instead,
 * and the corpus one is skipped where its folder is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "loader/LoaderReply.h"
#include "loader/PlyReading.h"
#include "loader/SceneReading.h"
#include "support/LoaderReplies.h"
#include "support/ModelFiles.h"
#include "support/TemporaryFolder.h"

namespace {

using testing_support::PlyEncoding;
using testing_support::plyFile;
using testing_support::PlyRecord;

// Tests that loop over this list put the same header and records through all three encodings, so
// one expected result has to hold for text and for both byte orders.
const PlyEncoding kEncodings[] = {PlyEncoding::Ascii, PlyEncoding::LittleEndian,
                                  PlyEncoding::BigEndian};

// Whatever is not one of the first two is called big-endian, so an encoding added to the list
// needs a branch of its own here to be told apart in a failure's trace.
const char* nameOf(PlyEncoding encoding) {
    return encoding == PlyEncoding::Ascii          ? "ascii"
           : encoding == PlyEncoding::LittleEndian ? "little-endian"
                                                   : "big-endian";
}

// Gives the values in the order x, y, z; a header used with it must declare its three float
// properties in that order, with no other property between them.
PlyRecord point(float x, float y, float z) {
    return {{"float", x}, {"float", y}, {"float", z}};
}

// Takes the record by value and returns the longer copy, so a shared record such as a corner of
// the square can be extended again and again. For example withValues(point(1, 0, 0), "uchar", {0,
// 255, 0}) is a row of six values: three floats, then three uchars.
PlyRecord withValues(PlyRecord record, const std::string& type, std::vector<double> values) {
    for (const double value : values) {
        record.push_back({type, value});
    }
    return record;
}

// A PLY list is its length followed by its entries, so face({0, 1, 2}) becomes uchar 3, int 0, int
// 1, int 2. Corners are doubles only to fit withValues; that also lets a test pass -1 as an index.
PlyRecord face(std::vector<double> corners) {
    PlyRecord record{{"uchar", static_cast<double>(corners.size())}};
    return withValues(record, "int", corners);
}

// The positions and colours of the triangles' corners, one after the other.
std::vector<glm::vec3> cornerPositions(const SceneMesh& mesh) {
    std::vector<glm::vec3> corners;
    for (const std::uint32_t index : mesh.faceIndices) {
        // The checked access makes an index beyond the positions throw and fail the test, where
        // plain indexing would read past the end.
        corners.push_back(mesh.positions.at(index));
    }
    return corners;
}

// Gives one colour for each face index, or an empty list when the mesh has no colours. That is how
// the case without colours can expect {} while its mesh still has six indices.
std::vector<VertexColor> cornerColors(const SceneMesh& mesh) {
    std::vector<VertexColor> corners;
    for (const std::uint32_t index : mesh.faceIndices) {
        if (!mesh.colors.empty()) {
            corners.push_back(mesh.colors.at(index));
        }
    }
    return corners;
}

// Channels run red, green, blue, alpha, each from 0 to 255; a file that gives no alpha is expected
// to come back with 255 there.
const VertexColor kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255),
    kWhite(255, 255, 255, 255);

// A square of four vertices in one quad, as the cases colour it.
struct ColourCase {
    std::string name;
    // Element and property lines only; the encoding is passed to plyFile separately.
    std::string header;
    // One row for each record the header announces, vertices before the face, with one value for
    // each plain property and a length plus entries for each list.
    std::vector<PlyRecord> records;
    // The colours of the corners of the quad's two triangles, (0, 1, 2) and (0, 2, 3).
    std::vector<VertexColor> colors;
};

// A property line belongs to the element named last, so text appended straight after this adds
// vertex properties until the next element line. The name speaks of a square, but the positions
// come from the records, and other tests put other shapes under it.
const std::string kSquareVertices =
    "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n";

// Each case varies where the colour stands and in what type, while the shape stays the same. The
// quad is cut into (0, 1, 2) and (0, 2, 3), so vertices coloured red, green, blue, white are
// expected as red, green, blue, red, blue, white.
std::vector<ColourCase> colourCases() {
    const std::vector<PlyRecord> square = {point(0, 0, 0), point(1, 0, 0), point(1, 1, 0),
                                           point(0, 1, 0)};
    // Appends row c[v] to vertex v. The access is unchecked, so c needs a row for each of the
    // square's four vertices.
    const auto coloured = [&](const std::string& type, const std::vector<std::vector<double>>& c) {
        std::vector<PlyRecord> records;
        for (std::size_t v = 0; v < square.size(); ++v) {
            records.push_back(withValues(square[v], type, c[v]));
        }
        return records;
    };
    // Puts the face record after the vertices, the order in which the headers name the two
    // elements; it works on a copy, so the square can be used by the next case.
    const auto then = [](std::vector<PlyRecord> records, const PlyRecord& last) {
        records.push_back(last);
        return records;
    };
    // The same three lines colour the vertices when they follow kSquareVertices and the face when
    // they follow quad, because they attach to the element above them.
    const std::string rgb = "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    const std::string quad = "element face 1\nproperty list uchar int vertex_indices\n";
    std::vector<ColourCase> cases;
    cases.push_back(
        {"UcharVertexColours",
         kSquareVertices + rgb + quad,
         then(coloured("uchar", {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}),
              face({0, 1, 2, 3})),
         {kRed, kGreen, kBlue, kRed, kBlue, kWhite}});
    // Float channels run from 0 to 1, are scaled by 255 and rounded, and are held within the
    // range: 0.5 gives 127.5 and so 128, 2 gives 255 and -1 gives 0. Alpha goes the same way, so
    // the blue vertex with alpha 0.5 ends at 128.
    cases.push_back(
        {"FloatVertexColoursWithAlpha",
         kSquareVertices +
             "property float red\nproperty float green\nproperty float blue\n"
             "property float alpha\n" +
             quad,
         then(coloured("float", {{1, 0, 0, 1}, {0, 0.5, 0, 1}, {0, 0, 1, 0.5}, {2, -1, 1, 1}}),
              face({0, 1, 2, 3})),
         {kRed, {0, 128, 0, 255}, {0, 0, 255, 128}, kRed, {0, 0, 255, 128}, {255, 0, 255, 255}}});
    // A ushort channel is scaled from its own full range, so 65535 must become 255; keeping only
    // the low byte would also give 255 here, as both extremes look alike either way.
    cases.push_back(
        {"UshortVertexColours",
         kSquareVertices + "property ushort red\nproperty ushort green\nproperty ushort blue\n" +
             quad,
         then(coloured("ushort",
                       {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {65535, 65535, 65535}}),
              face({0, 1, 2, 3})),
         {kRed, kGreen, kBlue, kRed, kBlue, kWhite}});
    // One colour on the face has to reach all six corners of the two triangles cut from it.
    cases.push_back({"FaceColours", kSquareVertices + quad + rgb,
                     then(square, withValues(face({0, 1, 2, 3}), "uchar", {0, 255, 0})),
                     std::vector<VertexColor>(6, kGreen)});
    // A face's colour is more particular than its vertices': writers give every vertex white.
    cases.push_back(
        {"FaceColoursOverVertexColours", kSquareVertices + rgb + quad + rgb,
         then(coloured("uchar",
                       {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}),
              withValues(face({0, 1, 2, 3}), "uchar", {0, 0, 255})),
         std::vector<VertexColor>(6, kBlue)});
    // Without colour properties the mesh's colour list must stay empty, not be filled with white,
    // so that a caller can tell an uncoloured model.
    cases.push_back({"NoColours", kSquareVertices + quad, then(square, face({0, 1, 2, 3})), {}});
    return cases;
}

TEST(PlyReading, VertexAndFaceColoursAreReadInEveryEncoding) {
    for (const ColourCase& colourCase : colourCases()) {
        for (const PlyEncoding encoding : kEncodings) {
            SCOPED_TRACE(colourCase.name + ", " + nameOf(encoding));
            const PlyModel model =
                readPlyBytes(plyFile(encoding, colourCase.header, colourCase.records));
            // This and the next check are asserts because meshes[0] is read straight after them;
            // going on after a failure would index an empty list.
            ASSERT_EQ(model.outcome, PlyOutcome::Read) << model.problem;
            ASSERT_EQ(model.meshes.size(), 1u);
            const SceneMesh& mesh = model.meshes[0];
            EXPECT_EQ(cornerColors(mesh), colourCase.colors);
            // The quad arrives as two faces of three corners, so faceSizes counts triangles and
            // not the polygons in the file.
            EXPECT_EQ(mesh.faceSizes, (std::vector<std::uint32_t>{3, 3}));
            const std::vector<glm::vec3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
            EXPECT_EQ(cornerPositions(mesh),
                      (std::vector<glm::vec3>{square[0], square[1], square[2], square[0], square[2],
                                              square[3]}));
            // Without normals each triangle has corners of its own and its face's normal.
            EXPECT_EQ(mesh.positions.size(), 6u);
            // The normal follows the winding: the edges from corner 0 to corners 1 and 2 are (1,
            // 0, 0) and (1, 1, 0), whose cross product is (0, 0, 1). Both triangles lie in the
            // same plane, so all six corners carry it.
            EXPECT_EQ(mesh.normals, std::vector<glm::vec3>(6, glm::vec3(0, 0, 1)));
            EXPECT_TRUE(mesh.texCoords.empty());
            EXPECT_FALSE(mesh.diffuseColor.has_value());
        }
    }
}

// A vertex has room for one colour, so vertices can be shared only while the colour belongs to
// them. The test reads the same square twice, first with vertex colours alone, then with a face
// colour added, and expects four positions the first time and six the second.
TEST(PlyReading, VerticesWithNormalsStaySharedUnlessTheirFacesAreColoured) {
    const std::string header = kSquareVertices +
                               "property float nx\nproperty float ny\nproperty float nz\n"
                               "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                               "element face 1\nproperty list uchar int vertex_indices\n";
    std::vector<PlyRecord> records;
    for (const glm::vec3& corner :
         {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(1, 1, 0), glm::vec3(0, 1, 0)}) {
        // The normal (0, 0.6, 0.8) has length 1 but is not the square's own (0, 0, 1), so a reader
        // that worked out normals itself instead of keeping the file's would be noticed.
        records.push_back(withValues(point(corner.x, corner.y, corner.z), "float", {0, 0.6, 0.8}));
        // The colour goes after the normal, as in the header. Every vertex is red, which matters
        // in the second half, where blue must win.
        records.back().insert(records.back().end(), {{"uchar", 255}, {"uchar", 0}, {"uchar", 0}});
    }
    records.push_back(face({0, 1, 2, 3}));
    const PlyModel shared = readPlyBytes(plyFile(PlyEncoding::Ascii, header, records));
    ASSERT_EQ(shared.outcome, PlyOutcome::Read) << shared.problem;
    EXPECT_EQ(shared.meshes[0].positions.size(), 4u);
    // Indices into the four shared vertices; 0 and 2 come twice because the cut runs between them.
    EXPECT_EQ(shared.meshes[0].faceIndices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(shared.meshes[0].normals, std::vector<glm::vec3>(4, glm::vec3(0, 0.6f, 0.8f)));
    EXPECT_EQ(shared.meshes[0].colors, std::vector<VertexColor>(4, kRed));

    // The last record is the face, so only it is replaced; the four red vertices stay as they are.
    records.back() = withValues(face({0, 1, 2, 3}), "uchar", {0, 0, 255});
    // The header ends in the face element, so the colour lines added here are the face's.
    const PlyModel own = readPlyBytes(plyFile(
        PlyEncoding::Ascii,
        header + "property uchar red\nproperty uchar green\nproperty uchar blue\n", records));
    ASSERT_EQ(own.outcome, PlyOutcome::Read) << own.problem;
    EXPECT_EQ(own.meshes[0].positions.size(), 6u);
    // Splitting the corners must not lose the file's normals: each of the six copies keeps the
    // normal of the vertex it came from.
    EXPECT_EQ(own.meshes[0].normals, std::vector<glm::vec3>(6, glm::vec3(0, 0.6f, 0.8f)));
    EXPECT_EQ(own.meshes[0].colors, std::vector<VertexColor>(6, kBlue));
}

TEST(PlyReading, NamedTextureAndTexCoordsOfVerticesOrCornersAreFlippedAsAssimpFlipsThem) {
    // The spaces before the name and the one after it must be dropped while the one inside stays,
    // giving "wood grain.png".
    const std::string texture = "comment TextureFile   wood grain.png \n";
    for (const PlyEncoding encoding : kEncodings) {
        SCOPED_TRACE(nameOf(encoding));
        // Texture coordinates of the vertices (s, t), shared by the faces.
        std::vector<PlyRecord> records = {withValues(point(0, 0, 0), "float", {0, 0}),
                                          withValues(point(1, 0, 0), "float", {1, 0.25}),
                                          withValues(point(0, 1, 0), "float", {0, 1}),
                                          face({0, 1, 2})};
        const PlyModel shared = readPlyBytes(plyFile(
            encoding,
            texture + "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                      "property float s\n"
                      "property float t\nelement face 1\nproperty list uchar int vertex_indices\n",
            records));
        ASSERT_EQ(shared.outcome, PlyOutcome::Read) << shared.problem;
        ASSERT_EQ(shared.meshes.size(), 1u);
        EXPECT_EQ(shared.meshes[0].texturePaths[0], std::vector<std::string>{"wood grain.png"});
        // The second coordinate becomes 1 - t, so (1, 0.25) comes out as (1, 0.75) and (0, 1) as
        // (0, 0); the first is untouched.
        EXPECT_EQ(shared.meshes[0].texCoords, (std::vector<glm::vec2>{{0, 1}, {1, 0.75f}, {0, 0}}));

        // Texture coordinates of each face's corners: the corners are the faces' own.
        records = {point(0, 0, 0), point(1, 0, 0),  point(0, 1, 0),
                   point(1, 1, 0), face({0, 1, 2}), face({1, 3, 2})};
        // A face of three corners holds four values, its length and three indices, so begin() + 4
        // is just behind the index list. The list put there counts numbers and not pairs: 6 stands
        // for three (s, t) pairs in the order of the corners.
        records[4].insert(records[4].begin() + 4, {{"uchar", 6},
                                                   {"float", 0},
                                                   {"float", 0},
                                                   {"float", 0.5},
                                                   {"float", 0},
                                                   {"float", 0},
                                                   {"float", 0.5}});
        // Vertex 1 is a corner of both faces but has (0.5, 0) in the first and (0.5, 0.5) here, so
        // the two faces cannot share it.
        records[5].insert(records[5].begin() + 4, {{"uchar", 6},
                                                   {"float", 0.5},
                                                   {"float", 0.5},
                                                   {"float", 1},
                                                   {"float", 1},
                                                   {"float", 0.5},
                                                   {"float", 1}});
        const PlyModel corners = readPlyBytes(plyFile(
            encoding,
            "comment TextureFile atlas.png\nelement vertex 4\nproperty float x\nproperty float "
            "y\nproperty float z\nelement face 2\nproperty list uchar int vertex_indices\n"
            "property list uchar float texcoord\n",
            records));
        ASSERT_EQ(corners.outcome, PlyOutcome::Read) << corners.problem;
        ASSERT_EQ(corners.meshes.size(), 1u);
        const SceneMesh& mesh = corners.meshes[0];
        EXPECT_EQ(mesh.texturePaths[0], std::vector<std::string>{"atlas.png"});
        // Two triangles with three corners each make six positions, though the file has only four
        // vertices.
        EXPECT_EQ(mesh.positions.size(), 6u);
        EXPECT_EQ(mesh.texCoords,
                  (std::vector<glm::vec2>{
                      {0, 1}, {0.5f, 1}, {0, 0.5f}, {0.5f, 0.5f}, {1, 0}, {0.5f, 0}}));
    }
}

// The faces are sorted into one mesh for each texture used, in the order the header names the
// textures and not the order of the faces. The first face asks for number 1 and so lands in the
// second mesh, and faces whose number fits no texture come last, in a mesh without a path.
TEST(PlyReading, FacesChooseAmongSeveralTexturesByNumber) {
    const PlyModel model = readPlyBytes(plyFile(
        PlyEncoding::Ascii,
        "comment TextureFile a.png\ncomment TextureFile b.png\n" + kSquareVertices +
            "element face 3\nproperty list uchar int vertex_indices\nproperty int texnumber\n",
        {point(0, 0, 0), point(1, 0, 0), point(1, 1, 0), point(0, 1, 0),
         withValues(face({0, 1, 2}), "int", {1}), withValues(face({0, 2, 3}), "int", {0}),
         withValues(face({1, 2, 3}), "int", {7})}));
    ASSERT_EQ(model.outcome, PlyOutcome::Read) << model.problem;
    // Numbers 1, 0 and 7 with two textures named: two textured meshes and one for the face that
    // asked for 7.
    ASSERT_EQ(model.meshes.size(), 3u);
    EXPECT_EQ(model.meshes[0].texturePaths[0], std::vector<std::string>{"a.png"});
    EXPECT_EQ(cornerPositions(model.meshes[0]),
              (std::vector<glm::vec3>{{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    EXPECT_EQ(model.meshes[1].texturePaths[0], std::vector<std::string>{"b.png"});
    EXPECT_EQ(cornerPositions(model.meshes[1]),
              (std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    // A number naming no texture of the file's: those faces are drawn without one.
    EXPECT_TRUE(model.meshes[2].texturePaths[0].empty());
    EXPECT_EQ(cornerPositions(model.meshes[2]),
              (std::vector<glm::vec3>{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
}

TEST(PlyReading, EachTexturesMeshHoldsOnlyTheVerticesOfItsFaces) {
    // A thousand textures, each chosen by one triangle of a thousand vertices with normals: a
    // copy of every vertex for each mesh would be a million.
    constexpr int kCount = 1000;
    // The names 0.png to 999.png follow the header's order, so a texture's number can be checked
    // from its name below.
    std::string header;
    for (int t = 0; t < kCount; ++t) {
        header += "comment TextureFile " + std::to_string(t) + ".png\n";
    }
    header += "element vertex " + std::to_string(kCount) +
              "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\n"
              "property float ny\nproperty float nz\nelement face " +
              std::to_string(kCount) +
              "\nproperty list uchar int vertex_indices\nproperty int texnumber\n";
    std::vector<PlyRecord> records;
    for (int v = 0; v < kCount; ++v) {
        // The vertices carry normals so that they may be shared; without them each triangle would
        // get three corners of its own anyway and the count would show nothing. Many triangles are
        // flat lines, such as vertices 0, 1 and 2 on y = x, and must still be kept.
        records.push_back(withValues(point(static_cast<float>(v), static_cast<float>(v % 7), 0),
                                     "float", {0, 0, 1}));
    }
    // Corners wrap at the end, so face 999 uses vertices 999, 0 and 1. Texture numbers run
    // backwards, face 0 taking 999, so meshes left in the order of the faces would carry the wrong
    // names.
    for (int f = 0; f < kCount; ++f) {
        records.push_back(
            withValues(face({double(f), double((f + 1) % kCount), double((f + 2) % kCount)}), "int",
                       {double(kCount - 1 - f)}));
    }
    const PlyModel model = readPlyBytes(plyFile(PlyEncoding::LittleEndian, header, records));
    ASSERT_EQ(model.outcome, PlyOutcome::Read) << model.problem;
    ASSERT_EQ(model.meshes.size(), std::size_t(kCount));
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        // Three positions a mesh make 3000 in all, against the million that full copies would
        // take.
        EXPECT_EQ(model.meshes[m].positions.size(), 3u) << m;
        EXPECT_EQ(model.meshes[m].texturePaths[0],
                  std::vector<std::string>{std::to_string(m) + ".png"});
    }
}

TEST(PlyReading, ConcaveQuadIsCutAlongTheDiagonalInsideIt) {
    // An arrowhead whose corner 1 points inwards: the diagonal 0-2 runs outside it.
    const PlyModel model = readPlyBytes(plyFile(
        PlyEncoding::Ascii,
        kSquareVertices + "element face 1\nproperty list uchar int vertex_indices\n",
        {point(0, 0, 0), point(1, 0.8f, 0), point(2, 0, 0), point(1, 2, 0), face({0, 1, 2, 3})}));
    ASSERT_EQ(model.outcome, PlyOutcome::Read) << model.problem;
    // In vertex numbers the expected triangles are (0, 1, 3) and (1, 2, 3), each wound the way the
    // quad is.
    EXPECT_EQ(cornerPositions(model.meshes[0]),
              (std::vector<glm::vec3>{
                  {0, 0, 0}, {1, 0.8f, 0}, {1, 2, 0}, {1, 0.8f, 0}, {2, 0, 0}, {1, 2, 0}}));
}

TEST(PlyReading, FacesNamingAVertexTheFileLacksAreLeftOut) {
    // Of the four faces, one names vertex 7 of a file with vertices 0 to 3, one names -1 and one
    // has only two corners. Each is dropped by itself: the file still counts as read, and the last
    // face must come through.
    const PlyModel model = readPlyBytes(
        plyFile(PlyEncoding::LittleEndian,
                kSquareVertices + "element face 4\nproperty list uchar int vertex_indices\n",
                {point(0, 0, 0), point(1, 0, 0), point(1, 1, 0), point(0, 1, 0), face({0, 1, 7}),
                 face({0, -1, 2}), face({1, 2}), face({0, 2, 3})}));
    ASSERT_EQ(model.outcome, PlyOutcome::Read) << model.problem;
    EXPECT_EQ(cornerPositions(model.meshes[0]),
              (std::vector<glm::vec3>{{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
}

TEST(PlyReading, OtherElementsAndPropertiesAreSkippedWhateverTheirLists) {
    for (const PlyEncoding encoding : kEncodings) {
        SCOPED_TRACE(nameOf(encoding));
        // Unused data stands in every place it can: an element before the vertices and one after
        // the faces, and properties before and after the wanted ones. The neighbours lists hold 1,
        // 0 and 2 entries, so vertex records differ in length and a reader stepping by a fixed
        // size through a binary file would lose its place.
        const PlyModel model = readPlyBytes(plyFile(
            encoding,
            "obj_info from a scanner\nelement camera 1\nproperty list uchar double view\n"
            "element vertex 3\nproperty float confidence\nproperty float x\nproperty float y\n"
            "property float z\nproperty list uchar short neighbours\nelement face 1\n"
            "property uchar flags\nproperty list uchar int vertex_indices\nelement edge 1\n"
            "property int vertex1\nproperty int vertex2\n",
            {{{"uchar", 2}, {"double", 1.5}, {"double", 2.5}},
             {{"float", 0.5}, {"float", 0}, {"float", 0}, {"float", 0}, {"uchar", 1}, {"short", 1}},
             {{"float", 0.5}, {"float", 3}, {"float", 0}, {"float", 0}, {"uchar", 0}},
             {{"float", 0.5},
              {"float", 0},
              {"float", 3},
              {"float", 0},
              {"uchar", 2},
              {"short", 0},
              {"short", 1}},
             {{"uchar", 9}, {"uchar", 3}, {"int", 0}, {"int", 1}, {"int", 2}},
             {{"int", 0}, {"int", 1}}}));
        ASSERT_EQ(model.outcome, PlyOutcome::Read) << model.problem;
        // A value skipped wrongly would shift everything behind it, so correct positions show that
        // the reader came out at the right place after each list.
        EXPECT_EQ(model.meshes[0].positions,
                  (std::vector<glm::vec3>{{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}));
        EXPECT_EQ(model.meshes[0].faceIndices, (std::vector<std::uint32_t>{0, 1, 2}));
    }
}

TEST(PlyReading, FileWithoutFacesIsLeftToAssimp) {
    // A file can lack faces in two ways: the header has no face element at all, or it announces
    // zero of them. Both must give the same outcome.
    for (const std::string& header :
         {kSquareVertices,
          kSquareVertices + "element face 0\nproperty list uchar int vertex_indices\n"}) {
        const PlyModel model =
            readPlyBytes(plyFile(PlyEncoding::Ascii, header,
                                 {point(0, 0, 0), point(1, 0, 0), point(1, 1, 0), point(0, 1, 0)}));
        // NoFaces is kept apart from Broken, so a caller can tell a sound file of points from a
        // damaged one; in either case no mesh is handed over.
        EXPECT_EQ(model.outcome, PlyOutcome::NoFaces) << model.problem;
        EXPECT_TRUE(model.meshes.empty());
    }
}

TEST(PlyReading, HeaderPromisingMoreThanTheFileHoldsIsRefusedBeforeAnythingIsMade) {
    for (const PlyEncoding encoding : kEncodings) {
        // The second count is the largest 64-bit unsigned number. Multiplied by a record's size it
        // wraps round, so a size check done that way could take it for a small file.
        for (const std::string count : {"1000000000", "18446744073709551615"}) {
            SCOPED_TRACE(std::string(nameOf(encoding)) + ", " + count + " vertices");
            const PlyModel model = readPlyBytes(plyFile(
                encoding,
                "element vertex " + count +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
                    "property list uchar int vertex_indices\n",
                {point(0, 0, 0), point(1, 0, 0), point(0, 1, 0), face({0, 1, 2})}));
            EXPECT_EQ(model.outcome, PlyOutcome::Broken);
            // The message has to repeat the count as written in the header, so a count that was
            // cut or wrapped while being parsed fails here.
            EXPECT_NE(model.problem.find("announces " + count + " vertex records"),
                      std::string::npos)
                << model.problem;
        }
    }
}

TEST(PlyReading, EveryCutShortFileIsRefusedOrReadAsFarAsItGoes) {
    // The face's last value is a single digit, so no shorter number can be left of it when the
    // text is cut near its end.
    const std::vector<PlyRecord> records = {withValues(point(0, 0, 0), "uchar", {255, 0, 0}),
                                            withValues(point(1, 0, 0), "uchar", {0, 255, 0}),
                                            withValues(point(0, 1, 0), "uchar", {0, 0, 255}),
                                            withValues(face({0, 1, 2}), "uchar", {9, 9, 9})};
    const std::string header =
        "element vertex 3\nproperty float x\nproperty float y\nproperty "
        "float z\nproperty uchar red\nproperty uchar green\nproperty uchar "
        "blue\nelement face 1\nproperty list uchar int vertex_indices\n"
        "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    for (const PlyEncoding encoding : kEncodings) {
        const std::string whole = plyFile(encoding, header, records);
        // The uncut file has to be readable first; otherwise every cut would be refused for some
        // other reason and the loop would prove nothing.
        ASSERT_EQ(readPlyBytes(whole).outcome, PlyOutcome::Read);
        // Starts with the empty file and stops one byte short of the whole, so cuts fall in the
        // header, between records and inside single values.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            SCOPED_TRACE(std::string(nameOf(encoding)) + " cut at " + std::to_string(length));
            const PlyModel cut = readPlyBytes(whole.substr(0, length));
            if (encoding != PlyEncoding::Ascii || cut.outcome != PlyOutcome::Read) {
                // Only an ASCII file cut within its very last number still holds every value.
                EXPECT_EQ(cut.outcome, PlyOutcome::Broken);
                EXPECT_FALSE(cut.problem.empty());
                // The problem must fit on one line, even when the cut falls in the middle of a
                // header line.
                EXPECT_EQ(cut.problem.find('\n'), std::string::npos) << cut.problem;
                // A refused file gives no part of a model, even when all its vertices came before
                // the cut.
                EXPECT_TRUE(cut.meshes.empty());
            } else {
                // An ASCII file may lose at most its last two bytes and still read as whole; in
                // the binary encodings each byte belongs to a value, so every cut is refused.
                EXPECT_GE(length, whole.size() - 2);
            }
        }
    }
}

TEST(PlyReading, MalformedHeadersAreRefusedInOneLine) {
    // Used by the cases whose fault comes earlier in the header, so that the rest looks like an
    // ordinary ending.
    const std::string tail = "element vertex 1\nproperty float x\nend_header\n";
    // Whole files written by hand, because many of the faults sit in the opening word, the format
    // line or end_header. In the last two the header is sound and the bad number is in the data: a
    // word in place of a coordinate, and 2.5 as the length of a list.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NotAPly", "solid cube\nendsolid\n"},
        {"NoEndHeader", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n"},
        {"NoFormat", "ply\n" + tail},
        {"UnknownFormat", "ply\nformat binary_middle_endian 1.0\n" + tail},
        {"PropertyBeforeElement", "ply\nformat ascii 1.0\nproperty float x\n" + tail},
        {"UnknownType", "ply\nformat ascii 1.0\nelement vertex 1\nproperty quad x\nend_header\n"},
        {"ListCountedInFloats",
         "ply\nformat ascii 1.0\nelement face 1\nproperty list float int vertex_indices\n"
         "end_header\n1 0\n"},
        {"NegativeCount", "ply\nformat ascii 1.0\nelement vertex -1\nend_header\n"},
        {"UnknownLine", "ply\nformat ascii 1.0\nvertex 1\nend_header\n"},
        {"VerticesWithoutPositions",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float red\nelement face 1\n"
         "property list uchar int vertex_indices\nend_header\n1\n3 0 0 0\n"},
        {"FacesWithoutCorners",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty "
         "float z\nelement face 1\nproperty list uchar int corners\nend_header\n0 0 0\n3 0 0 0\n"},
        {"WordForANumber",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty "
         "float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n0 zero 0\n"
         "3 0 0 0\n"},
        {"FractionalListLength",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty "
         "float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n"
         "2.5 0 0 0\n"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const PlyModel model = readPlyBytes(bytes);
        // Only the refusal and the form of the message are checked, not its wording, so messages
        // may be reworded as long as they stay on one line.
        EXPECT_EQ(model.outcome, PlyOutcome::Broken);
        EXPECT_FALSE(model.problem.empty());
        EXPECT_EQ(model.problem.find('\n'), std::string::npos) << model.problem;
    }
}

TEST(PlyReading, LoaderReplyCarriesTheColoursAndAColourlessPlyHasNone) {
    testing_support::TemporaryFolder folder;
    const std::string coloured = (folder.path() / "coloured.ply").string();
    // The two triangles share vertices 0 and 2 but have different colours, so the reply is right
    // only if those vertices are split between them.
    testing_support::writeBytes(
        coloured, plyFile(PlyEncoding::BigEndian,
                          kSquareVertices + "element face 2\nproperty list uchar int "
                                            "vertex_indices\nproperty uchar red\nproperty uchar "
                                            "green\nproperty uchar blue\n",
                          {point(0, 0, 0), point(1, 0, 0), point(1, 1, 0), point(0, 1, 0),
                           withValues(face({0, 1, 2}), "uchar", {255, 0, 0}),
                           withValues(face({0, 2, 3}), "uchar", {0, 255, 0})}));
    const LoaderReply sent = testing_support::loaderReplyOf(coloured);
    ASSERT_TRUE(sent.loaded) << sent.error;
    ASSERT_EQ(sent.meshes.size(), 1u);
    // Three red corners and then three green ones: the colours come corner by corner in the order
    // of the faces, and survive the trip through the loader's reply.
    EXPECT_EQ(sent.meshes[0].colors,
              (std::vector<VertexColor>{kRed, kRed, kRed, kGreen, kGreen, kGreen}));

    const std::string plain = (folder.path() / "plain.ply").string();
    testing_support::writeBytes(plain, testing_support::plyText(testing_support::boxCorners(
                                           glm::vec3(0.0f), glm::vec3(10.0f))));
    const LoaderReply colourless = readSceneFile(plain);
    ASSERT_TRUE(colourless.loaded) << colourless.error;
    ASSERT_EQ(colourless.meshes.size(), 1u);
    // Missing colours stay missing in the reply as well: an empty list and no diffuse colour, not
    // a default one.
    EXPECT_TRUE(colourless.meshes[0].colors.empty());
    EXPECT_FALSE(colourless.meshes[0].diffuseColor.has_value());
    // A box has six sides of two triangles each.
    EXPECT_EQ(colourless.meshes[0].faceSizes.size(), 12u);
}

TEST(PlyReading, CorpusColouredPlyFilesKeepTheirColours) {
    // The folder is set when the tests are built; a machine without it skips the test with a
    // message and does not fail.
    const std::string corpus = std::string(MESHKEEP_CORPUS_DIR) + "/ply/";
    if (!std::filesystem::exists(corpus)) {
        GTEST_SKIP() << "No model corpus at " << MESHKEEP_CORPUS_DIR
                     << ": the coloured corpus PLY files are not tried";
    }
    const LoaderReply multi = readSceneFile(corpus + "multi.ply");
    ASSERT_TRUE(multi.loaded) << multi.error;
    // The same six corner colours as the square with uchar vertex colours, here from a file on
    // disk; at(0) throws if the reply holds no mesh.
    EXPECT_EQ(cornerColors(multi.meshes.at(0)),
              (std::vector<VertexColor>{kRed, kGreen, kBlue, kRed, kBlue, kWhite}));

    // Its vertices are all white; its faces hold the part's seven colours.
    const LoaderReply gear = readSceneFile(corpus + "cycloidal.ply");
    ASSERT_TRUE(gear.loaded) << gear.error;
    // The set keeps each red, green and blue triple once, whatever the number of corners using it;
    // alpha is left out of the comparison.
    std::set<std::tuple<int, int, int>> colours;
    for (const VertexColor& color : gear.meshes.at(0).colors) {
        colours.emplace(color.r, color.g, color.b);
    }
    EXPECT_EQ(colours.size(), 7u);
    // White is the colour of the vertices, so finding it would mean that some corner took its
    // vertex's colour and not its face's.
    EXPECT_EQ(colours.count({255, 255, 255}), 0u);
    EXPECT_EQ(gear.meshes.at(0).faceSizes.size(), 43368u);
}

}  // namespace
