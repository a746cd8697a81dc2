/*
 * Checks the STL reader against two references: triangles written out by hand, and what Assimp
 * makes of the same bytes. importerReplyOf runs Assimp on a file and encodes the result as a
 * loader reply, so both sides are compared as encoded bytes and a difference in order, normals or
 * error text shows. The table of cases goes through readStlBytes directly, and a case without
 * meshes is one the reader must refuse. The later tests take whole files through the loader, where
 * a refused file has to give the importer's reply.
 */
#include <gtest/gtest.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "loader/LoaderReply.h"
#include "loader/SceneReading.h"
#include "loader/StlReading.h"
#include "support/LoaderReplies.h"
#include "support/TemporaryFolder.h"

namespace {

// Copies the float's bits and writes them lowest byte first, whatever the machine's own order:
// 1.0f is 0x3F800000 and becomes 00 00 80 3F. Working on the bits also carries a NaN or a negative
// zero through unchanged.
void appendFloat(std::string& bytes, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int b = 0; b < 4; ++b) {
        bytes += static_cast<char>(bits >> (8 * b));
    }
}

// Lowest byte first, as binary STL has it: 2 is written as 02 00 00 00.
void appendCount(std::string& bytes, std::uint32_t count) {
    for (int b = 0; b < 4; ++b) {
        bytes += static_cast<char>(count >> (8 * b));
    }
}

// A binary STL of `header` (padded to 80 bytes), the count `announced` and these triangles, each
// its normal and three corners.
std::string binaryStl(const std::string& header, std::uint32_t announced,
                      const std::vector<std::vector<float>>& triangles) {
    std::string bytes = header;
    // A longer header would be cut to 80 bytes, so the count always starts at byte 80.
    bytes.resize(80, ' ');
    // The count comes from the caller and not from the list, so that a case can announce more or
    // fewer triangles than follow.
    appendCount(bytes, announced);
    for (const std::vector<float>& triangle : triangles) {
        for (const float value : triangle) {
            appendFloat(bytes, value);
        }
        // The two attribute bytes make a triangle 12 * 4 + 2 = 50 bytes. They are built by length,
        // since a literal of NULs would be taken as an empty string and append nothing.
        bytes += std::string(2, '\0');
    }
    return bytes;
}

// Twelve numbers to a triangle: the normal first, then x, y, z of each corner.
const std::vector<float> kFirst = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
const std::vector<float> kSecond = {0, 0, -1, 5, 5, 5, 5, 6, 5, 6, 5, 5};
const std::vector<float> kWithNan = {0, 0, 1, NAN, 0, 0, 1, 0, 0, 0, 1, 0};

// The same triangle as kFirst in text form, which is why both can share one expected mesh.
const char* const kAsciiFacet =
    "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n"
    " endloop\nendfacet\n";

// The facets may be none or several; the name is written at both ends, as the format has it.
std::string asciiSolid(const std::string& name, const std::string& facets) {
    return "solid " + name + "\n" + facets + "endsolid " + name + "\n";
}

// One mesh's triangles as read: every corner with its face's normal, in the file's order.
struct ExpectedMesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
};

// Repeats each triangle's normal, t[0] to t[2], for its three corners. Corner k starts at t[3 + 3
// * k], so the last one reads t[9], t[10] and t[11]; a shorter list would be read past its end.
ExpectedMesh meshOf(const std::vector<std::vector<float>>& triangles) {
    ExpectedMesh mesh;
    for (const std::vector<float>& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            mesh.positions.emplace_back(t[3 + 3 * k], t[4 + 3 * k], t[5 + 3 * k]);
            mesh.normals.emplace_back(t[0], t[1], t[2]);
        }
    }
    return mesh;
}

// Compares bits because == would fail on equal NaNs and let -0 pass for 0, and the cases hold
// both. Empty lists are settled before memcmp, as their data pointers may be null.
bool sameBits(const std::vector<glm::vec3>& a, const std::vector<glm::vec3>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(glm::vec3)) == 0);
}

struct StlCase {
    // Also becomes the test's name, so it must be unique in the table and made of letters, digits
    // or underscores.
    const char* name;
    std::string bytes;
    // Nothing when the reader refuses the bytes and leaves them to the importer.
    std::optional<std::vector<ExpectedMesh>> meshes;
    // Where the importer reads the file too, its reply is the reader's; where it does not, the
    // reader's reading is the one a careful reader makes.
    bool importerReadsIt = true;
};

// Declared ahead because the test below calls it and its body stands after the table of cases.
EncodedReply importerReplyOf(const std::string& path);

class StlBytes : public testing::TestWithParam<StlCase> {};

TEST_P(StlBytes, ReadAsTheImporterReadsThemOrRefused) {
    const StlCase& c = GetParam();
    const std::optional<std::vector<SceneMesh>> read = readStlBytes(c.bytes.data(), c.bytes.size());
    // Both sides must agree on whether the bytes are read at all. A refused case ends just below,
    // without asking the importer.
    ASSERT_EQ(read.has_value(), c.meshes.has_value());
    if (!read) {
        return;
    }
    ASSERT_EQ(read->size(), c.meshes->size());
    for (std::size_t m = 0; m < read->size(); ++m) {
        const SceneMesh& mesh = (*read)[m];
        const ExpectedMesh& expected = (*c.meshes)[m];
        EXPECT_TRUE(sameBits(mesh.positions, expected.positions)) << "mesh " << m;
        EXPECT_TRUE(sameBits(mesh.normals, expected.normals)) << "mesh " << m;
        const std::size_t triangles = expected.positions.size() / 3;
        EXPECT_EQ(mesh.faceSizes, std::vector<std::uint32_t>(triangles, 3));
        ASSERT_EQ(mesh.faceIndices.size(), 3 * triangles);
        // Indices simply count 0, 1, 2 and so on: corners are not merged, even where two triangles
        // meet in the same point.
        for (std::size_t i = 0; i < mesh.faceIndices.size(); ++i) {
            EXPECT_EQ(mesh.faceIndices[i], i);
        }
        EXPECT_FALSE(mesh.diffuseColor.has_value());
    }
    testing_support::TemporaryFolder folder;
    // The importer is given a path, so the bytes are written out; the reader has already worked on
    // them in memory.
    const std::string path = folder.write("model.stl", c.bytes).string();
    LoaderReply own;
    own.loaded = true;
    own.meshes = *read;
    const EncodedReply importer = importerReplyOf(path);
    if (c.importerReadsIt) {
        // The replies are compared inside EXPECT_TRUE, so a failure does not print their raw
        // bytes.
        EXPECT_TRUE(encodeLoaderReply(own).message == importer.message);
        EXPECT_TRUE(encodeLoaderReply(own).bulk == importer.bulk);
    } else {
        // Here the importer must either fail or give other mesh data. Should it come to agree with
        // the reader, this check fails and the case's importerReadsIt has to be turned back to
        // true.
        EXPECT_TRUE(decodeLoaderReply(importer).valid);
        EXPECT_FALSE(decodeLoaderReply(importer).reply.loaded &&
                     encodeLoaderReply(own).bulk == importer.bulk);
    }
}

std::string crlf(std::string text) {
    std::string out;
    for (const char c : text) {
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

// The second facet's attribute gives it a colour of its own.
std::string colouredSecondFacet() {
    std::string bytes = binaryStl("COLOR=\xff\x80\x40\xff", 2, {kFirst, kSecond});
    // 80 header bytes and 4 for the count make 84, the first triangle takes 50, and 49 is the last
    // byte of the second. That is the high byte of its attribute, so only the attribute's top bit
    // is set, in the final byte of a 184-byte file.
    bytes[84 + 50 + 49] = static_cast<char>(0x80);
    return bytes;
}

// These use meshOf and kFirst, so they have to stay below them: objects in one file are set up in
// the order they are defined.
const ExpectedMesh kAsciiMesh = meshOf({kFirst});
// A facet that names no normal is expected with (0, 0, 0), not with one worked out from its
// corners.
const ExpectedMesh kAsciiWithoutNormal = meshOf({{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}});

// A case with std::nullopt must be refused; a trailing false marks one that the importer does not
// read the same way. A binary file has to be exactly 84 + 50 * count bytes: two triangles make
// 184, so announcing three (234) or one (134) is refused, and so is a count of zero. A header
// beginning with "solid" does not make such a file text. In text, "0,5" is read as 0.5 and "-0"
// keeps its sign, while four corners, a number on the next line or anything after the last solid
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Stl, StlBytes,
    testing::Values(
        StlCase{"BinaryTwoTriangles", binaryStl("made by a slicer", 2, {kFirst, kSecond}),
                std::vector<ExpectedMesh>{meshOf({kFirst, kSecond})}},
        StlCase{"BinaryWhoseHeaderSaysSolid", binaryStl("solid part", 2, {kFirst, kSecond}),
                std::vector<ExpectedMesh>{meshOf({kFirst, kSecond})}},
        // The drawing drops a face with a corner that is no number; the facts see it open.
        StlCase{"BinaryNanCornerKept", binaryStl("", 2, {kWithNan, kSecond}),
                std::vector<ExpectedMesh>{meshOf({kWithNan, kSecond})}},
        StlCase{"BinaryCountBeyondTheSize", binaryStl("", 3, {kFirst, kSecond}), std::nullopt},
        StlCase{"BinaryCountShortOfTheSize", binaryStl("", 1, {kFirst, kSecond}), std::nullopt},
        StlCase{"BinaryCountEnormous", binaryStl("", 0xFFFFFFFFu, {kFirst}), std::nullopt},
        StlCase{"BinaryWithoutTriangles", binaryStl("", 0, {}), std::nullopt},
        StlCase{"BinaryWithAColourBesideTheDefault",
                binaryStl("COLOR=\xff\x80\x40\xff", 2, {kFirst, kSecond}),
                std::vector<ExpectedMesh>{meshOf({kFirst, kSecond})}},
        StlCase{"BinaryWithAColouredFacet", colouredSecondFacet(), std::nullopt},
        StlCase{"ShorterThanABinaryHeader", std::string(40, '\0'), std::nullopt},
        StlCase{"Empty", std::string(), std::nullopt},
        StlCase{"Ascii", asciiSolid("part", kAsciiFacet), std::vector<ExpectedMesh>{kAsciiMesh}},
        StlCase{"AsciiWithCrLf", crlf(asciiSolid("part", kAsciiFacet)),
                std::vector<ExpectedMesh>{kAsciiMesh}},
        StlCase{"AsciiWithBlankLinesTabsAndNoName",
                "\t solid\n\n\n" + std::string(kAsciiFacet) + "\n\t\nendsolid\n\n",
                std::vector<ExpectedMesh>{kAsciiMesh}},
        StlCase{"AsciiWithoutFinalLineEnd", "solid a\n" + std::string(kAsciiFacet) + "endsolid a",
                std::vector<ExpectedMesh>{kAsciiMesh}},
        StlCase{"AsciiNumberForms",
                asciiSolid("n",
                           "facet normal 0.0E+00 +0 1e0\nouter loop\nvertex 0 -0 0.000\n"
                           "vertex 1. 0 0\nvertex 0 .1e1 0\nendloop\nendfacet\n"),
                std::vector<ExpectedMesh>{meshOf({{0, 0, 1, 0, -0.0f, 0, 1, 0, 0, 0, 1, 0}})}},
        StlCase{"AsciiFacetWithoutNormal",
                asciiSolid("n",
                           "facet\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                           "endloop\nendfacet\n"),
                std::vector<ExpectedMesh>{kAsciiWithoutNormal}, false},
        StlCase{"AsciiSeveralSolids",
                asciiSolid("one", kAsciiFacet) +
                    asciiSolid("two", std::string(kAsciiFacet) + kAsciiFacet),
                std::vector<ExpectedMesh>{kAsciiMesh, meshOf({kFirst, kFirst})}},
        StlCase{"AsciiAfterBlankLines", "\n\r\n" + asciiSolid("part", kAsciiFacet),
                std::vector<ExpectedMesh>{kAsciiMesh}, false},
        StlCase{"AsciiTruncatedInAFacet",
                std::string("solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"),
                std::nullopt},
        StlCase{"AsciiWithoutEndsolid", "solid a\n" + std::string(kAsciiFacet), std::nullopt},
        StlCase{"AsciiSolidWithoutFacets", asciiSolid("a", ""), std::nullopt},
        StlCase{"AsciiFourCorners",
                asciiSolid("a",
                           "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                           "vertex 0 1 0\nvertex 1 1 0\nendloop\nendfacet\n"),
                std::nullopt},
        StlCase{"AsciiNumberNotANumber",
                asciiSolid("a",
                           "facet normal 0 0 1\nouter loop\nvertex 0 0 x\nvertex 1 0 0\n"
                           "vertex 0 1 0\nendloop\nendfacet\n"),
                std::nullopt},
        StlCase{"AsciiDecimalComma",
                asciiSolid("a",
                           "facet normal 0 0 1\nouter loop\nvertex 0,5 0 0\nvertex 1 0 0\n"
                           "vertex 0 1 0\nendloop\nendfacet\n"),
                std::vector<ExpectedMesh>{meshOf({{0, 0, 1, 0.5f, 0, 0, 1, 0, 0, 0, 1, 0}})}},
        StlCase{"AsciiNumbersOnTwoLines",
                asciiSolid("a",
                           "facet normal 0 0 1\nouter loop\nvertex 0 0\n0\nvertex 1 0 0\n"
                           "vertex 0 1 0\nendloop\nendfacet\n"),
                std::nullopt},
        StlCase{"AsciiNulInTheName", asciiSolid(std::string("a\0b", 3), kAsciiFacet), std::nullopt},
        StlCase{"AsciiGarbageAfterTheSolid", asciiSolid("a", kAsciiFacet) + "garbage\n",
                std::nullopt},
        StlCase{"AsciiNameHoldingAKeyword", asciiSolid("a facet", kAsciiFacet), std::nullopt},
        StlCase{"SolidThenBinaryBytes",
                "solid " + std::string("\x01\x02\x03\x04\xff\xfe\n\x7f", 8) + "garbage",
                std::nullopt}),
    [](const testing::TestParamInfo<StlCase>& param) { return std::string(param.param.name); });

// What the loader sends for the file when Assimp reads it, as it did for every STL before.
EncodedReply importerReplyOf(const std::string& path) {
    LoaderReply reply;
    // The importer owns the scene it returns, so the meshes have to be taken from it before this
    // function ends.
    Assimp::Importer importer;
    // The result is a reference for byte comparison, so a change of these flags changes what every
    // comparison expects.
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_FlipUVs);
    // Assimp gives null when it fails, but it can also return a scene marked incomplete or without
    // a root; all three count as a failure with the importer's own error text.
    if (scene == nullptr || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0 ||
        scene->mRootNode == nullptr) {
        reply.error = importer.GetErrorString();
    } else {
        reply.meshes = sceneMeshesOf(*scene);
        reply.loaded = true;
    }
    return encodeLoaderReply(reply);
}

std::vector<std::filesystem::path> corpusStlFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(MESHKEEP_CORPUS_DIR)) {
        std::string extension = entry.path().extension().string();
        for (char& c : extension) {
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which a char outside ASCII may have. Lowering the case lets .STL files count
            // too.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (extension == ".stl" && entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order; sorting makes the files come in the same order on
    // every run.
    std::sort(files.begin(), files.end());
    return files;
}

// The loader's reply for every corpus STL is, byte for byte, the one it sent when Assimp read
// every STL: the same triangles in the same order with the same normals, so the same facts and
// fingerprints, and the same failure for a file the reader refuses.
TEST(StlCorpus, LoaderReplyIsTheImportersForEveryFile) {
    if (!std::filesystem::exists(MESHKEEP_CORPUS_DIR)) {
        GTEST_SKIP() << "No model corpus at " << MESHKEEP_CORPUS_DIR
                     << ": the STL corpus comparison is skipped";
    }
    std::size_t readOwn = 0;
    std::size_t printerParts = 0;
    for (const std::filesystem::path& file : corpusStlFiles()) {
        SCOPED_TRACE(file.string());
        const EncodedReply expected = importerReplyOf(file.string());
        const EncodedReply sent = testing_support::loaderOutputOf(file.string());
        EXPECT_TRUE(sent.message == expected.message);
        EXPECT_TRUE(sent.bulk == expected.bulk);
        // Asked separately, since the reply looks the same whether the reader took the file or
        // left it to the importer.
        const bool own = readStlFile(file.string()).has_value();
        readOwn += own ? 1 : 0;
        // Every real printer part is well formed: the reader takes each one itself.
        if (file.string().find("/printers/") != std::string::npos) {
            ++printerParts;
            EXPECT_TRUE(own);
        }
    }
    // Without this, a corpus with no printer parts would pass with nothing compared. The next
    // check asks that the reader also took at least one file from outside that folder.
    EXPECT_GT(printerParts, 0u);
    EXPECT_GT(readOwn, printerParts);
}

// The thumbnailer and the measuring read an STL the same way, through the reader.
TEST(StlCorpus, SceneReadingGivesTheReadersMeshes) {
    testing_support::TemporaryFolder folder;
    const std::string path =
        folder.write("two.stl", asciiSolid("one", kAsciiFacet) + asciiSolid("two", kAsciiFacet))
            .string();
    const LoaderReply reply = readSceneFile(path);
    ASSERT_TRUE(reply.loaded);
    // Each solid becomes a mesh of its own; the second is the one checked, as it shows that
    // reading went on after the first endsolid.
    ASSERT_EQ(reply.meshes.size(), 2u);
    EXPECT_TRUE(sameBits(reply.meshes[1].positions, kAsciiMesh.positions));
    EXPECT_TRUE(sameBits(reply.meshes[1].normals, kAsciiMesh.normals));
    // An STL holds no placements, so reading it placed or unplaced must give the same mesh data.
    const LoaderReply placed = readPlacedSceneFile(path);
    ASSERT_TRUE(placed.loaded);
    EXPECT_TRUE(encodeLoaderReply(placed).bulk == encodeLoaderReply(reply).bulk);
}

// A refused STL still fails in the importer's words, and a refused one that the importer reads
// is shown as it read it.
TEST(StlCorpus, RefusedFilesGoToTheImporter) {
    testing_support::TemporaryFolder folder;
    // Five announced triangles would need 84 + 250 = 334 bytes, but the file has 184.
    const std::string truncated =
        folder.write("cut.stl", binaryStl("", 5, {kFirst, kSecond})).string();
    const LoaderReply cut = testing_support::loaderReplyOf(truncated);
    EXPECT_FALSE(cut.loaded);
    // The message holds the error text, so equality here means the user sees the importer's words.
    EXPECT_EQ(encodeLoaderReply(cut).message, importerReplyOf(truncated).message);
    // The table above has the reader refuse such a trailing line, so the reply sent for this file
    // has to be the importer's, in message and mesh data alike.
    const std::string trailing =
        folder.write("trailing.stl", asciiSolid("a", kAsciiFacet) + "garbage\n").string();
    const EncodedReply sent = testing_support::loaderOutputOf(trailing);
    const EncodedReply expected = importerReplyOf(trailing);
    EXPECT_TRUE(sent.message == expected.message);
    EXPECT_TRUE(sent.bulk == expected.bulk);
}

}  // namespace
