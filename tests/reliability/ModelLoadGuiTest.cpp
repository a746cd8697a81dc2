/*
 * Loads good, broken and odd model files into the shown viewer and judges each load by what it
 * prints and what it leaves behind. Most cases first load a fixture, note its vertex array names,
 * then capture std::cout and load the file under test. A failed load must print one line and leave
 * the earlier meshes in place. A file that can be read but has nothing to draw must replace them
 * and say so. The corpus suite at the end applies the same rules to the model files listed in a
 * manifest and is skipped when there is none.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <sstream>

#include "support/TestSupport.h"
#include "viewer/ViewerGuiFixture.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CapturedStream;
using testing_support::TemporaryFolder;
using viewer_testing::fixture;
using viewer_testing::ShownViewer;

// The first two are compared as prefixes, and the rest of such a line is the reason. The third
// ends in a space because the path of the file follows it directly.
const char* const kAssimpError = "ERROR::ASSIMP::";
const char* const kThreeMfError = "ERROR::3MF::";
const char* const kNoGeometry = "Model holds no drawable geometry: ";

// compare() clamps the length to what the text has, so a text shorter than the prefix compares
// unequal instead of throwing. "ERROR" against "ERROR::3MF::" gives false.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Keeps the order and the duplicates, so comparing the result with a one-element vector checks
// both the wording and that the line was printed exactly once.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (startsWith(line, prefix)) {
            found.push_back(line);
        }
    }
    return found;
}

// The names stand for the identity of the uploaded meshes: the tests take an equal list before and
// after a load to mean that the model on screen was not replaced.
std::vector<unsigned int> vaosOf(const Model& model) {
    std::vector<unsigned int> names;
    for (const Mesh& mesh : model.meshes) {
        names.push_back(mesh.vao());
    }
    return names;
}

// A binary STL of the given triangles (nine floats each); the normals are zero.
std::string binaryStl(const std::vector<std::array<float, 9>>& triangles) {
    // The file is an 80-byte header, a 4-byte count and 50 bytes per triangle (12 normal, 36
    // corners, 2 attributes), so two triangles make 84 + 100 = 184 bytes. The header is zeros and
    // so does not begin with "solid", the word that marks the text form.
    std::string bytes(80, '\0');
    // Copies the bytes as they lie in memory, so the numbers come out in the byte order of the
    // host; STL wants little-endian. Writing field by field also keeps struct padding out of the
    // 50-byte records.
    const auto put = [&bytes](const void* data, size_t size) {
        bytes.append(static_cast<const char*>(data), size);
    };
    const std::uint32_t count = static_cast<std::uint32_t>(triangles.size());
    put(&count, 4);
    for (const auto& triangle : triangles) {
        const float normal[3] = {0, 0, 0};
        put(normal, sizeof(normal));
        // Nine floats of four bytes each, the three corners one after the other as x, y, z.
        put(triangle.data(), 36);
        const std::uint16_t attributes = 0;
        put(&attributes, 2);
    }
    return bytes;
}

class LoaderFailure : public ShownViewer {};

// A crash while importing must reach the viewer as a failed load: the test process survives, one
// line names the signal, and the model and its directory stay as they were.
TEST_F(LoaderFailure, CrashingImporterLeavesThePreviousModelAndPrintsOneLine) {
    viewer->model->load(fixture("box_x10_to_30_binary.stl"));
    const std::vector<unsigned int> before = vaosOf(*viewer->model);
    ASSERT_EQ(before.size(), 1u);

    TemporaryFolder folder;
    // The first statement sets a material value before any newmtl has opened a material. The
    // importer is expected to die with signal 11 on it, so the order of these lines is the point
    // of the case.
    folder.write("crash.mtl", "a 1.0\nnewmtl red\nKd 1 0 0\n");
    const auto model = folder.write(
        "crash.obj", "mtllib crash.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n");
    // Capturing starts after the fixture has been loaded, so whatever that load printed is not
    // counted among the lines below.
    CapturedStream output(std::cout);
    viewer->model->load(model.string());
    const std::vector<std::string> lines = output.lines();
    // Must be fatal, because lines[0] is read next and would not exist if nothing had been
    // printed.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(startsWith(lines[0], "ERROR::ASSIMP::the model loader crashed (signal 11"))
        << lines[0];
    EXPECT_EQ(vaosOf(*viewer->model), before);
    // The directory is kept without its closing slash, while fixture("") ends in one. It must
    // still name the folder of the fixture, not the temporary one.
    EXPECT_EQ(viewer->model->directory + "/", fixture(""));
}

// Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here. Only
// the time limit can end this load, after which the viewer has to be able to load and draw again.
TEST_F(LoaderFailure, MaterialFileThatIsAFifoEndsInATimeOutAndTheWindowGoesOn) {
    viewer->model->load(fixture("tetrahedron_ascii.stl"));
    const std::vector<unsigned int> before = vaosOf(*viewer->model);
    TemporaryFolder folder;
    ASSERT_EQ(mkfifo((folder / "blocked.mtl").c_str(), 0600), 0);
    const auto model =
        folder.write("blocked.obj", "mtllib blocked.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // Shortens the wait for this viewer's model. The limit also appears in the expected message as
    // "1 s", so the two must be changed together.
    viewer->model->loadTimeLimit = 1s;
    CapturedStream output(std::cout);
    viewer->model->load(model.string());
    EXPECT_EQ(output.lines(),
              std::vector<std::string>{
                  "ERROR::ASSIMP::the model loader gave no answer within 1 s and was stopped"});
    EXPECT_EQ(vaosOf(*viewer->model), before);
    // The viewer still draws the previous model.
    viewer->model->load(fixture("box_x10_to_30_binary.stl"));
    // A load after the time-out must work as usual, which shows that the stopped loader left
    // nothing behind that blocks the next one.
    EXPECT_EQ(viewer->model->meshes.size(), 1u);
    frame();
}

// A file that parses but yields no face; content holds the raw bytes, text or binary, and is
// written out as empty.stl.
struct EmptyCase {
    std::string name;
    std::string content;
};

class NothingToDraw : public ShownViewer, public testing::WithParamInterface<EmptyCase> {};

// Unlike a failed load, an empty model is a result: the old meshes go, the directory moves to the
// new file's folder, and the one line printed is no importer error.
TEST_P(NothingToDraw, ReplacesTheModelAndSaysSoOnce) {
    viewer->model->load(fixture("box_x10_to_30_binary.stl"));
    TemporaryFolder folder;
    const auto model = folder.write("empty.stl", GetParam().content);
    CapturedStream output(std::cout);
    viewer->model->load(model.string());
    const std::vector<std::string> lines = output.lines();
    EXPECT_EQ(linesStartingWith(lines, kNoGeometry),
              std::vector<std::string>{kNoGeometry + model.string()});
    EXPECT_TRUE(linesStartingWith(lines, kAssimpError).empty());
    // Holds for a model without meshes as well as for one whose meshes have no indices; either way
    // nothing of the box may be left.
    for (const Mesh& mesh : viewer->model->meshes) {
        EXPECT_EQ(mesh.indexCount(), 0u);
    }
    EXPECT_EQ(viewer->model->directory, folder.path().string());
    frame();
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// In the second case each of the two triangles has at least one corner that is not finite: a NaN
// in the first, plus and minus infinity in the second. Dropping the faces with such corners
// therefore leaves none.
INSTANTIATE_TEST_SUITE_P(
    Files, NothingToDraw,
    testing::Values(EmptyCase{"SolidWithoutFacets", "solid nothing\nendsolid nothing\n\n\n\n"},
                    EmptyCase{"OnlyNonFiniteCorners",
                              binaryStl({{kNaN, 0, 0, 1, 0, 0, 0, 1, 0},
                                         {0, 0, 0, kInf, 0, 0, 0, -kInf, 0}})}),
    testing_support::CaseName());

// One good and one bad triangle in the same file: the load must keep the good face and frame it as
// if the bad one were not there.
TEST_F(ShownViewer, NonFiniteCornersDropTheirFacesOnly) {
    TemporaryFolder folder;
    // The good triangle spans x from 10 to 30 and y from 0 to 20, hence the true size of 20 by 20.
    // The two finite corners of the other triangle, (20, 0) and (10, 10), lie inside that box and
    // could not widen it.
    const auto model = folder.write("partly.stl", binaryStl({{10, 0, 0, 30, 0, 0, 10, 20, 0},
                                                             {kNaN, 0, 0, 20, 0, 0, 10, 10, 0}}));
    CapturedStream output(std::cout);
    viewer->model->load(model.string());
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    const Mesh& mesh = viewer->model->meshes[0];
    const std::vector<unsigned int> indices = mesh.uploadedIndices();
    const std::vector<Vertex> vertices = mesh.uploadedVertices();
    EXPECT_EQ(indices.size(), 3u);
    // The finite triangle alone is framed: 20 by 20 in the file, centred, then scaled.
    EXPECT_FLOAT_EQ(viewer->model->trueSize.x, 20.0f);
    EXPECT_FLOAT_EQ(viewer->model->trueSize.y, 20.0f);
    // Centring moves the x range 10 to 30 to -10 to 10, and scaling multiplies that by scale, so
    // no corner may lie further out than 10 * scale. The factor 1.0001 below allows for float
    // rounding.
    const float halfSide = 10.0f * static_cast<float>(viewer->model->scale);
    for (unsigned int index : indices) {
        // Only corners that a face uses are checked. at() throws on an index outside the vertex
        // list, so a bad index fails the test instead of reading past the end.
        const glm::vec3& p = vertices.at(index).position;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_LE(std::abs(p.x), halfSide * 1.0001f);
        EXPECT_LE(std::abs(p.y), halfSide * 1.0001f);
    }
    EXPECT_TRUE(linesStartingWith(output.lines(), kNoGeometry).empty());
}

// make puts something that is not a regular file at odd.png in the folder, before the model that
// names it is written and loaded.
struct TextureCase {
    std::string name;
    std::function<void(const TemporaryFolder&)> make;
};

class TextureThatIsNoFile : public ShownViewer, public testing::WithParamInterface<TextureCase> {};

// The texture is lost but the model is not: one line names the path as the material file gives it,
// and the triangle is still loaded and drawn.
TEST_P(TextureThatIsNoFile, GetsTheTextureFailureLineWithoutBlocking) {
    TemporaryFolder folder;
    GetParam().make(folder);
    folder.write("odd.mtl", "newmtl odd\nKd 1 1 1\nmap_Kd odd.png\n");
    const auto model = folder.write(
        "odd.obj",
        "mtllib odd.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl odd\n"
        "f 1/1 2/2 3/3\n");
    CapturedStream output(std::cout);
    viewer->model->load(model.string());
    EXPECT_EQ(linesStartingWith(output.lines(), "Texture failed to load at path: "),
              std::vector<std::string>{"Texture failed to load at path: odd.png"});
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    EXPECT_EQ(viewer->model->meshes[0].indexCount(), 3u);
    frame();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TextureThatIsNoFile,
    testing::Values(TextureCase{"Fifo",
                                [](const TemporaryFolder& folder) {
                                    // A fatal assertion only returns from the lambda it stands in.
                                    // The test body goes on after make(), with the failure
                                    // recorded.
                                    ASSERT_EQ(mkfifo((folder / "odd.png").c_str(), 0600), 0);
                                }},
                    TextureCase{"Folder",
                                [](const TemporaryFolder& folder) {
                                    std::filesystem::create_directory(folder / "odd.png");
                                }},
                    TextureCase{"Device",
                                [](const TemporaryFolder& folder) {
                                    // /dev/zero never reaches an end of file, so a reader that
                                    // tries to take in the whole "image" would not finish.
                                    std::filesystem::create_symlink("/dev/zero",
                                                                    folder / "odd.png");
                                }}),
    testing_support::CaseName());

// Every model file of the corpus, as listed in its manifest; one "NoCorpus" case without it.
struct CorpusFile {
    std::string name;
    std::string file;
};

// Runs while the parameterized tests are being registered, before any of them starts. A missing
// manifest is no error here: the reads fail, the list stays empty, and the stand-by entry at the
// end is used.
std::vector<CorpusFile> corpusModelFiles() {
    std::ifstream manifest(std::string(MESHKEEP_CORPUS_DIR) + "/MANIFEST.tsv");
    std::vector<CorpusFile> files;
    std::string line;
    // Drops the first line, which holds the column names.
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string path;
        std::string kind;
        std::getline(fields, path, '\t');
        std::getline(fields, kind, '\t');
        // Material and texture files are listed too but are no models to load by themselves.
        // Skipped rows do not use up a number, since the prefix below counts the files kept so
        // far.
        if (kind == "mtl" || kind == "texture" || path.empty()) {
            continue;
        }
        std::string name = std::to_string(files.size()) + "_";
        for (const char c : path) {
            // Test names may hold only letters, digits and underscores. "a-b.stl" and "a_b.stl"
            // would both become "a_b_stl"; the number in front keeps them apart.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        files.push_back(CorpusFile{name, path});
    }
    if (files.empty()) {
        // The empty file name is the mark by which the test knows that it has to skip, so that a
        // run without the corpus shows a skipped case.
        files.push_back(CorpusFile{"NoCorpus", ""});
    }
    return files;
}

class EveryCorpusFile : public ShownViewer, public testing::WithParamInterface<CorpusFile> {};

// A load may end in one of three ways, tried in this order: one failure line and the old model,
// the "no geometry" line and no indices, or meshes with finite bounds. A file that ends in none of
// them fails.
TEST_P(EveryCorpusFile, ShowsFiniteMeshesOrPrintsOneFailureLine) {
    if (GetParam().file.empty()) {
        GTEST_SKIP() << "No model corpus at " << MESHKEEP_CORPUS_DIR
                     << ": the corpus suite is skipped";
    }
    viewer->model->load(fixture("tetrahedron_ascii.stl"));
    const std::vector<unsigned int> before = vaosOf(*viewer->model);
    const std::string path = std::string(MESHKEEP_CORPUS_DIR) + "/" + GetParam().file;

    CapturedStream output(std::cout);
    const auto started = std::chrono::steady_clock::now();
    viewer->model->load(path);
    const auto took = std::chrono::steady_clock::now() - started;
    const std::vector<std::string> lines = output.lines();
    // Failures of both readers go into one list, so a file that gets a line from each counts as
    // two and fails the check for exactly one.
    auto failures = linesStartingWith(lines, kAssimpError);
    for (const std::string& failure : linesStartingWith(lines, kThreeMfError)) {
        failures.push_back(failure);
    }
    const auto empty = linesStartingWith(lines, kNoGeometry);
    // The loader may use up its whole limit; the five seconds on top are for the rest of the load.
    EXPECT_LE(took, kLoaderTimeLimit + 5s);

    if (!failures.empty()) {
        EXPECT_EQ(failures.size(), 1u);
        EXPECT_GT(
            failures[0].size(),
            std::strlen(startsWith(failures[0], kThreeMfError) ? kThreeMfError : kAssimpError))
            << "an error without words";
        EXPECT_EQ(vaosOf(*viewer->model), before);
    } else if (!empty.empty()) {
        EXPECT_EQ(empty, std::vector<std::string>{kNoGeometry + path});
        for (const Mesh& mesh : viewer->model->meshes) {
            EXPECT_EQ(mesh.indexCount(), 0u);
        }
    } else {
        ASSERT_FALSE(viewer->model->meshes.empty()) << "neither meshes nor a failure line";
        // Starting from the far ends, the first corner replaces both values. If no mesh has an
        // index they stay as they are, and the check that minimum is not above maximum fails.
        // lowest() is needed because min() is the smallest positive float.
        glm::vec3 minimum(std::numeric_limits<float>::max());
        glm::vec3 maximum(std::numeric_limits<float>::lowest());
        for (const Mesh& mesh : viewer->model->meshes) {
            const std::vector<Vertex> vertices = mesh.uploadedVertices();
            for (unsigned int index : mesh.uploadedIndices()) {
                // Fatal, so that the two lines below never read outside the vertex list.
                ASSERT_LT(index, vertices.size());
                minimum = glm::min(minimum, vertices[index].position);
                maximum = glm::max(maximum, vertices[index].position);
            }
        }
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(std::isfinite(minimum[c]) && std::isfinite(maximum[c]));
            EXPECT_LE(minimum[c], maximum[c]);
        }
    }
    frame();
}

INSTANTIATE_TEST_SUITE_P(Corpus, EveryCorpusFile, testing::ValuesIn(corpusModelFiles()),
                         testing_support::CaseName());

}  // namespace
