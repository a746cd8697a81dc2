/*
 * Builds 3MF packages in memory, loads them into the shown viewer and checks the result by the
 * printed lines, the returned ModelLoad and the mesh names. A sound one-triangle package is loaded
 * as a control; the hostile ones vary its XML or its ZIP container and must each end in one 3MF
 * failure line with the earlier model untouched. The last suite loads real slicer exports from the
 * corpus and compares where their objects stand.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "support/GuiSupport.h"
#include "support/TestSupport.h"
#include "support/ZipArchive.h"
#include "viewer/ViewerGuiFixture.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CapturedStream;
using testing_support::TemporaryFolder;
using testing_support::threeMfPackage;
using testing_support::zipArchive;
using testing_support::ZipEntry;
using viewer_testing::fixture;
using viewer_testing::ShownViewer;

const char* const kThreeMfError = "ERROR::3MF::";
// Leaves the model element open: modelXml() closes it, while zipBomb() continues it and never
// does. It is a std::string so that pieces can be joined to it with +.
const std::string kModelStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<model unit=\"millimeter\" "
    "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">";
// Object 1, a right triangle with legs of 10 mm. The cases that need an otherwise valid model
// reuse it, so that only their own defect can be the reason for a refusal.
const std::string kTriangleObject =
    "<object id=\"1\" type=\"model\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/>"
    "<vertex x=\"10\" y=\"0\" z=\"0\"/><vertex x=\"0\" y=\"10\" z=\"0\"/></vertices>"
    "<triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object>";

// Joins the parts as given, without checking or escaping them, which is what lets the cases write
// references that lead nowhere or in circles.
std::string modelXml(const std::string& resources, const std::string& build) {
    return kModelStart + "<resources>" + resources + "</resources><build>" + build +
           "</build></model>";
}

std::string oneTrianglePackage() {
    return zipArchive(threeMfPackage(modelXml(kTriangleObject, "<item objectid=\"1\"/>")));
}

// Read before and after a load; equal lists are taken to mean that the old meshes are still the
// ones shown. The unnamed namespace keeps this function local to the file.
std::vector<unsigned int> vaosOf(const Model& model) {
    std::vector<unsigned int> names;
    for (const Mesh& mesh : model.meshes) {
        names.push_back(mesh.vao());
    }
    return names;
}

class HandMadePackage : public ShownViewer {};

// The hostile cases below are only worth something if a package made this way is read.
TEST_F(HandMadePackage, OfOneTriangleIsShown) {
    TemporaryFolder folder;
    const auto path = folder.write("triangle.3mf", oneTrianglePackage());
    CapturedStream output(std::cout);
    EXPECT_TRUE(viewer->model->load(path.string()).loaded);
    // rfind() with position 0 looks for a match only at the start of the line, so the result is 0
    // exactly when the line begins with "ERROR::". Other output is allowed.
    for (const std::string& line : output.lines()) {
        EXPECT_NE(line.rfind("ERROR::", 0), 0u) << line;
    }
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    EXPECT_EQ(viewer->model->meshes[0].indexCount(), 3u);
}

// The bytes are made when the case runs: the bomb alone takes a good part of a second to build,
// and every start of the test program would otherwise pay for it.
struct HostileCase {
    std::string name;
    // A plain function pointer, so listing the cases builds no package; the test body calls it.
    std::string (*bytes)();
};

// The package is small on disk, but its model part unpacks to almost the largest size that a
// 32-bit ZIP size field can state.
std::string zipBomb() {
    // Some 3.99 GB of spaces inside the vertex list, from 24 MB of deflate.
    std::vector<ZipEntry> bomb = threeMfPackage("");
    // Stops inside the vertex list, where white space is legal, so a parser has no syntax error to
    // stop at while the spaces go by.
    const std::string bombStart = kModelStart +
                                  "<resources><object id=\"1\" type=\"model\">"
                                  "<mesh><vertices> ";
    const std::uint64_t repeats = 15'480'000;
    // Relies on the order in which threeMfPackage() lists its entries: the third has to be the
    // model part, as its data, method and size are replaced here.
    bomb[2].data = testing_support::deflatedRepeats(bombStart, repeats);
    bomb[2].deflated = true;
    // 258 bytes is the longest run that one deflate match can copy. 15,480,000 * 258 =
    // 3,993,840,000, which still fits below 4,294,967,295; from about 16.6 million repeats on, the
    // cast would wrap and the entry would state a wrong size.
    bomb[2].uncompressedSize = static_cast<std::uint32_t>(bombStart.size() + repeats * 258);
    return zipArchive(bomb);
}

// The directory of a ZIP archive stands at its end, so the first half has lost it, although the
// file still begins like a ZIP.
std::string truncatedZip() {
    const std::string valid = oneTrianglePackage();
    return valid.substr(0, valid.size() / 2);
}

std::string recursiveEntities() {
    // The entities a and b name each other twice: &a; becomes two &b;, those become four &a;, and
    // so on without end. The object and the build item are those of the sound package.
    const std::string laughs =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE model [<!ENTITY a \"&b;&b;\"><!ENTITY b \"&a;&a;\">]>"
        "<model unit=\"millimeter\" "
        "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">"
        "<metadata name=\"Title\">&a;</metadata><resources>" +
        kTriangleObject + "</resources><build><item objectid=\"1\"/></build></model>";
    return zipArchive(threeMfPackage(laughs));
}

// The only object has id 1, so the build item asks for an object 9 that the resources do not hold.
std::string buildItemOfAMissingObject() {
    return zipArchive(threeMfPackage(modelXml(kTriangleObject, "<item objectid=\"9\"/>")));
}

// Object 2 consists of object 3 and object 3 of object 2, so following the components from the
// build item never reaches a mesh. The triangle is there but not part of the build.
std::string componentCycle() {
    const std::string cycle =
        "<object id=\"2\" type=\"model\"><components><component objectid=\"3\"/></components>"
        "</object><object id=\"3\" type=\"model\"><components><component objectid=\"2\"/>"
        "</components></object>";
    return zipArchive(threeMfPackage(modelXml(kTriangleObject + cycle, "<item objectid=\"2\"/>")));
}

std::vector<HostileCase> hostileCases() {
    return {
        HostileCase{"ZipBomb", zipBomb},
        HostileCase{"TruncatedZip", truncatedZip},
        HostileCase{"RecursiveEntities", recursiveEntities},
        HostileCase{"BuildItemOfAMissingObject", buildItemOfAMissingObject},
        HostileCase{"ComponentCycle", componentCycle},
    };
}

class HostileThreeMf : public ShownViewer, public testing::WithParamInterface<HostileCase> {};

// Whatever is wrong with the package, the outcome is the same: a single line with a reason, a
// ModelLoad that says the same, the box still loaded, and an end within the loader's time limit
// plus five seconds.
TEST_P(HostileThreeMf, EndsInOneFailureLineAndKeepsThePreviousModel) {
    viewer->model->load(fixture("box_x10_to_30_binary.stl"));
    const std::vector<unsigned int> before = vaosOf(*viewer->model);
    ASSERT_EQ(before.size(), 1u);
    TemporaryFolder folder;
    // The package is made and written before the clock starts, so the time it takes to build the
    // bomb does not count against the load.
    const auto path = folder.write("hostile.3mf", GetParam().bytes());

    CapturedStream output(std::cout);
    const auto started = std::chrono::steady_clock::now();
    const ModelLoad load = viewer->model->load(path.string());
    EXPECT_LE(std::chrono::steady_clock::now() - started, kLoaderTimeLimit + 5s);
    const std::vector<std::string> lines = output.lines();
    // The text after << is only evaluated when the check fails. It must allow for an empty list,
    // since back() has nothing to return then.
    ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines.back());
    EXPECT_EQ(lines[0].rfind(kThreeMfError, 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::strlen(kThreeMfError)) << "an error without words";
    EXPECT_FALSE(load.loaded);
    EXPECT_FALSE(load.error.empty());
    EXPECT_EQ(vaosOf(*viewer->model), before);
    frame();
}

INSTANTIATE_TEST_SUITE_P(Packages, HostileThreeMf, testing::ValuesIn(hostileCases()),
                         testing_support::CaseName());

// The shortest cycle, an object that is its own component, must be recognised rather than run into
// a limit.
TEST_F(HandMadePackage, ComponentNamingItsOwnObjectIsRefusedAtOnce) {
    TemporaryFolder folder;
    const std::string cycle =
        "<object id=\"2\" type=\"model\"><components><component objectid=\"2\"/></components>"
        "</object>";
    const auto path = folder.write(
        "cycle.3mf",
        zipArchive(threeMfPackage(modelXml(kTriangleObject + cycle, "<item objectid=\"2\"/>"))));
    CapturedStream output(std::cout);
    const auto started = std::chrono::steady_clock::now();
    viewer->model->load(path.string());
    // Unlike in the hostile cases, the loader's time limit is not added here: five seconds is all
    // the load may take.
    EXPECT_LE(std::chrono::steady_clock::now() - started, 5s);
    const std::vector<std::string> lines = output.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(kThreeMfError, 0), 0u) << lines[0];
}

// The slicer's own exports, which lib3mf refuses for a missing thumbnail, read by Assimp and
// laid out as the slicer placed them on its plate: every object stands on the plate (z = 0).
struct SlicerExport {
    std::string name;
    std::string file;
    // The number of meshes the viewer must hold after the load, one for each object on the plate.
    std::size_t objects;
};

class SlicerExports : public ShownViewer, public testing::WithParamInterface<SlicerExport> {};

TEST_P(SlicerExports, StandOnThePlateWhereTheSlicerPutThem) {
    const std::string path =
        std::string(MESHKEEP_CORPUS_DIR) + "/3mf/slicer-exports/" + GetParam().file;
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "No model corpus at " << MESHKEEP_CORPUS_DIR
                     << ": the slicer exports are skipped";
    }
    CapturedStream output(std::cout);
    // Fatal, as everything below needs the meshes; the captured output is shown to tell why the
    // load failed.
    ASSERT_TRUE(viewer->model->load(path).loaded) << output.text();
    ASSERT_EQ(viewer->model->meshes.size(), GetParam().objects);
    // The viewer frames the model; what counts is where the objects sit relative to each other.
    std::vector<glm::vec3> minima;
    // The smallest z of all objects together. It starts at the largest float, so the first mesh
    // replaces it.
    float lowest = std::numeric_limits<float>::max();
    for (const Mesh& mesh : viewer->model->meshes) {
        glm::vec3 minimum(std::numeric_limits<float>::max());
        for (const Vertex& vertex : mesh.uploadedVertices()) {
            minimum = glm::min(minimum, vertex.position);
        }
        lowest = std::min(lowest, minimum.z);
        minima.push_back(minimum);
    }
    // Each object's lowest point must be level with the lowest of all, within 0.001 in the
    // viewer's scaled units. Then each pair is compared once, as b starts after a: four objects
    // make six pairs, a single one makes none.
    for (std::size_t a = 0; a < minima.size(); ++a) {
        EXPECT_NEAR(minima[a].z, lowest, 1e-3f) << "object " << a << " does not stand on the plate";
        for (std::size_t b = a + 1; b < minima.size(); ++b) {
            // vec2 drops z, so only the places on the plate are compared. Objects loaded without
            // their placement would share a corner and have a distance of about 0.
            EXPECT_GT(glm::length(glm::vec2(minima[a]) - glm::vec2(minima[b])), 1e-2f)
                << "objects " << a << " and " << b << " lie on top of each other";
        }
    }
    frame();
    // The returned path is not looked at, so a machine without the screenshot tool does not fail
    // the test.
    testing_support::saveScreenshot(*viewer, "slicer-export-" + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, SlicerExports,
    testing::Values(SlicerExport{"TwoObjects", "cube-and-carriage-merged.3mf", 2},
                    SlicerExport{"FourKnobs", "knob-times-4.3mf", 4},
                    SlicerExport{"LiftedEndstop", "endstop-scaled-rotated.3mf", 1}),
    testing_support::CaseName());

}  // namespace
