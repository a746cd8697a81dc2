/*
 * Loads coloured, plain and textured model files into a shown viewer and judges the result by the
 * pixels of the rendered frame. The fixture first keeps a frame of the empty view; a model's
 * pixels are those that differ from it at the same place. Some tests then count how many of these
 * pixels have an expected colour, while others compare whole frames of the same shape loaded from
 * two formats. Each load changes what the next frame shows, so a frame needed for a comparison has
 * to be taken before the next file is loaded.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/GuiSupport.h"
#include "support/ModelFiles.h"
#include "support/TemporaryFolder.h"
#include "support/TestSupport.h"
#include "support/ThreeMfFixtures.h"
#include "viewer/ViewerGuiFixture.h"

namespace {

using testing_support::Pixel;
using testing_support::PlyEncoding;
using testing_support::PlyRecord;
using testing_support::TemporaryFolder;
using testing_support::WindowPixels;
using viewer_testing::fixture;

std::string describe(const Pixel& pixel) {
    return "(" + std::to_string(pixel.red) + ", " + std::to_string(pixel.green) + ", " +
           std::to_string(pixel.blue) + ")";
}

// Takes 0 for red and 1 for green; whatever else is passed reads blue, so callers keep to 0, 1 and
// 2.
int channelOf(const Pixel& pixel, int channel) {
    return channel == 0 ? pixel.red : channel == 1 ? pixel.green : pixel.blue;
}

// A pixel of one colour, lit or in the shade: that channel well above both others.
bool isOfChannel(const Pixel& pixel, int channel) {
    // The wanted channel must reach twice each other channel plus 10. With red at 100, a green of
    // 45 passes (45 * 2 + 10 = 100) and one of 46 fails. Grey and white fail for each channel,
    // since their channels are equal.
    const int wanted = channelOf(pixel, channel);
    for (int other = 0; other < 3; ++other) {
        if (other != channel && channelOf(pixel, other) * 2 + 10 > wanted) {
            return false;
        }
    }
    // Rejects near-black pixels, which the ratio alone lets through: (12, 0, 0) passes the loop,
    // as 10 is not above 12, but is too dark to count as red.
    return wanted >= 40;
}

// The viewer's own colour for models without one: orange, red over green over blue.
bool isOrange(const Pixel& pixel) {
    // For example (200, 120, 60) passes: 200 > 140, 120 > 70 and 120 < 200. Pure red fails on
    // green over blue, and yellow fails on red over green.
    return pixel.red > pixel.green + 20 && pixel.green > pixel.blue + 10 &&
           pixel.blue * 2 < pixel.red;
}

// The viewer with models loaded into it, and the pixels each one covers: those that differ
// from the view without a model.
class ColoursInTheViewer : public viewer_testing::ShownViewer {
protected:
    // A fatal failure in the base set-up only returns from that function, so it is asked for here
    // before a frame is taken. The frame must come before the first load, or the model would be
    // part of the view it is compared with.
    void SetUp() override {
        ShownViewer::SetUp();
        if (!HasFatalFailure()) {
            empty_ = std::make_unique<WindowPixels>(frame());
        }
    }

    // Loads the file and gives back its frame's pixels that show the model.
    std::vector<Pixel> modelPixels(const std::string& path, const std::string& screenshot) {
        // The function returns a value, so it cannot use ASSERT_TRUE, which needs a void function.
        // After a failed load it carries on, and callers check the number of pixels themselves.
        const ModelLoad load = viewer->model->load(path);
        EXPECT_TRUE(load.loaded) << path << ": " << load.error;
        const WindowPixels shown = frame();
        testing_support::saveScreenshot(*viewer, screenshot);
        std::vector<Pixel> covered;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const Pixel pixel = shown.at(x, y);
                const Pixel before = empty_->at(x, y);
                // A difference of one level in one channel is enough. A model pixel that happens
                // to have exactly the colour behind it is missed, so the result is a close count
                // and not an exact outline.
                if (pixel.red != before.red || pixel.green != before.green ||
                    pixel.blue != before.blue) {
                    covered.push_back(pixel);
                }
            }
        }
        return covered;
    }

    // The frame of the file loaded, whole.
    WindowPixels frameOf(const std::string& path) {
        // The file stays loaded afterwards, so a screenshot saved after this call shows the same
        // model.
        const ModelLoad load = viewer->model->load(path);
        EXPECT_TRUE(load.loaded) << path << ": " << load.error;
        return frame();
    }

    // GoogleTest builds a new fixture object for each test, so files written here by one test do
    // not meet those of another.
    TemporaryFolder folder;

private:
    // A pointer, because the frame can only be taken once SetUp has shown the viewer. It is null
    // until then, and modelPixels reads through it without a check.
    std::unique_ptr<WindowPixels> empty_;
};

// Two frames of the same size show the same picture, give or take rounding.
void expectAlike(const WindowPixels& first, const WindowPixels& second) {
    // Equal sizes keep the reads from the second frame within its bounds. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(first.width(), second.width());
    ASSERT_EQ(first.height(), second.height());
    // Pixels are counted first and judged together at the end, against a five-hundredth of the
    // frame: at 500 x 400 pixels, up to 399 may differ.
    int differing = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const Pixel a = first.at(x, y);
            const Pixel b = second.at(x, y);
            // One channel more than 8 levels off makes a pixel differ: 100 against 108 is alike,
            // 100 against 109 is not.
            if (std::abs(a.red - b.red) > 8 || std::abs(a.green - b.green) > 8 ||
                std::abs(a.blue - b.blue) > 8) {
                ++differing;
            }
        }
    }
    // The edges of a triangle may be rasterised a pixel apart.
    EXPECT_LT(differing, first.width() * first.height() / 500) << differing << " pixels differ";
}

// An ASCII STL file whose facets carry their normals, as printers' STL files do.
std::string stlWithNormals(const testing_support::Corners& corners) {
    std::string text = "solid box\n";
    // Three corners in a row make one facet. Adding to t avoids subtracting from the unsigned
    // size, which would wrap round for an empty list.
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        // The order of the edges gives the direction: (0,0,0), (1,0,0), (0,1,0) yields (0,0,1), so
        // corners running counter-clockwise seen from outside get an outward normal. The triangle
        // needs an area, since normalising a zero vector gives no usable numbers.
        const glm::vec3 normal =
            glm::normalize(glm::cross(corners[t + 1] - corners[t], corners[t + 2] - corners[t]));
        text += "facet normal " + std::to_string(normal.x) + " " + std::to_string(normal.y) + " " +
                std::to_string(normal.z) + "\nouter loop\n";
        for (std::size_t i = t; i < t + 3; ++i) {
            text += "vertex " + std::to_string(corners[i].x) + " " + std::to_string(corners[i].y) +
                    " " + std::to_string(corners[i].z) + "\n";
        }
        text += "endloop\nendfacet\n";
    }
    return text + "endsolid box\n";
}

// One case of the parameterised test; the name also ends up in the screenshot's name.
struct ColouredFile {
    std::string name;
    // Relative to the viewer's fixtures, as fixture() resolves it.
    std::string file;
    // The colour channel (0 red, 1 green, 2 blue) the whole model is drawn in.
    int channel;
};

// The base is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ColouredFiles : public ColoursInTheViewer,
                      public testing::WithParamInterface<ColouredFile> {};

TEST_P(ColouredFiles, AreDrawnInTheFilesColourWhereverLightFalls) {
    const std::vector<Pixel> covered =
        modelPixels(fixture(GetParam().file), "colours-" + GetParam().name);
    // Stops here if hardly anything was drawn: a share of a few pixels would prove little, and the
    // message below reads the middle element, which an empty list does not have.
    ASSERT_GT(covered.size(), 2000u);
    const auto ofChannel = std::count_if(
        covered.begin(), covered.end(),
        [channel = GetParam().channel](const Pixel& pixel) { return isOfChannel(pixel, channel); });
    // Leaves up to a tenth of the pixels free to be something else: of 3000 covered, more than
    // 2700 must match.
    EXPECT_GT(static_cast<std::size_t>(ofChannel), covered.size() * 9 / 10)
        << ofChannel << " of " << covered.size() << ", e.g. "
        << describe(covered[covered.size() / 2]);
}

// The file with green faces over white vertices expects channel 1, so the colour of the face has
// to win; white would fail isOfChannel.
INSTANTIATE_TEST_SUITE_P(
    Files, ColouredFiles,
    testing::Values(ColouredFile{"PlyOfRedVertices", "colours/red_vertices_box.ply", 0},
                    ColouredFile{"PlyOfGreenFacesOverWhiteVertices", "colours/green_faces_box.ply",
                                 1},
                    ColouredFile{"ObjOfBlueVertices", "colours/blue_vertices_box.obj", 2},
                    ColouredFile{"PlyNamingItsTexture", "green/cube.ply", 1}),
    testing_support::CaseName());

TEST_F(ColoursInTheViewer, CornerColoursOfAPlyBlendAcrossItsFace) {
    // multi.ply's square: red, green, blue and white corners.
    const std::string path = (folder.path() / "corners.ply").string();
    // The records follow the order of the header: four vertices with position and colour, then one
    // face that lists them counter-clockwise.
    testing_support::writeBytes(
        path, testing_support::plyFile(
                  PlyEncoding::Ascii,
                  "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                  "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                  "element face 1\nproperty list uchar uint vertex_indices\n",
                  {{{"float", -10},
                    {"float", -10},
                    {"float", 0},
                    {"uchar", 255},
                    {"uchar", 0},
                    {"uchar", 0}},
                   {{"float", 10},
                    {"float", -10},
                    {"float", 0},
                    {"uchar", 0},
                    {"uchar", 255},
                    {"uchar", 0}},
                   {{"float", 10},
                    {"float", 10},
                    {"float", 0},
                    {"uchar", 0},
                    {"uchar", 0},
                    {"uchar", 255}},
                   {{"float", -10},
                    {"float", 10},
                    {"float", 0},
                    {"uchar", 255},
                    {"uchar", 255},
                    {"uchar", 255}},
                   {{"uchar", 4}, {"uint", 0}, {"uint", 1}, {"uint", 2}, {"uint", 3}}}));
    const std::vector<Pixel> covered = modelPixels(path, "colours-ply-corners");
    ASSERT_GT(covered.size(), 2000u);
    // The share asked for is small because much of the square is a mixture in which no channel
    // stands out. Of 3000 covered pixels, more than 100 must be clearly red, and likewise green
    // and blue.
    for (int channel = 0; channel < 3; ++channel) {
        const auto near = std::count_if(covered.begin(), covered.end(), [channel](const Pixel& p) {
            return isOfChannel(p, channel);
        });
        // Each corner's colour fills the part of the square nearest to it.
        EXPECT_GT(static_cast<std::size_t>(near), covered.size() / 30) << "channel " << channel;
    }
    // The white corner raises all three channels at once, so the smallest of them is tested.
    const auto whiteish = std::count_if(covered.begin(), covered.end(), [](const Pixel& p) {
        return std::min({p.red, p.green, p.blue}) > 120;
    });
    EXPECT_GT(whiteish, 0);
}

TEST_F(ColoursInTheViewer, PlyWithoutColoursIsDrawnAsItsStlTwinIs) {
    // Both files are written from the same corners, so a difference between the frames comes from
    // the format and how it is read.
    const testing_support::Corners box =
        testing_support::boxCorners(glm::vec3(0.0f), glm::vec3(20.0f, 14.0f, 9.0f));
    const std::string ply = (folder.path() / "box.ply").string();
    const std::string stl = (folder.path() / "box.stl").string();
    testing_support::writeBytes(ply, testing_support::plyText(box));
    testing_support::writeBytes(stl, stlWithNormals(box));

    const std::vector<Pixel> covered = modelPixels(ply, "colours-plain-ply");
    ASSERT_GT(covered.size(), 2000u);
    // Comparing the two frames alone would also pass if both were drawn in the same wrong colour,
    // so the default colour is checked first.
    const auto orange = std::count_if(covered.begin(), covered.end(), isOrange);
    EXPECT_GT(static_cast<std::size_t>(orange), covered.size() * 9 / 10)
        << orange << " of " << covered.size() << ", e.g. " << describe(covered[covered.size() / 2]);
    // The PLY is still loaded from modelPixels; its frame has to be taken before the STL replaces
    // it.
    const WindowPixels plyFrame = frame();
    const WindowPixels stlFrame = frameOf(stl);
    testing_support::saveScreenshot(*viewer, "colours-plain-stl");
    expectAlike(plyFrame, stlFrame);
}

TEST_F(ColoursInTheViewer, PlyTextureIsShownAsTheSameObjTextureIs) {
    // Rows from the image's top: red above blue, so a texture drawn upside down shows.
    testing_support::RgbImage image{2, 2, {{255, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 0, 255}}};
    // The space in the name checks that both the MTL and the PLY reader take the name to the end
    // of its line.
    testing_support::writeBytes(folder.path() / "maps" / "two rows.png",
                                testing_support::pngOf(image));
    const std::string square = "v -10 -10 0\nv 10 -10 0\nv 10 10 0\nv -10 10 0\n";
    // The white diffuse colour keeps the material from tinting the texture.
    testing_support::writeBytes(folder.path() / "square.mtl",
                                "newmtl painted\nKd 1 1 1\nmap_Kd maps/two rows.png\n");
    // The texture's v is 1 along y = 10, so the image's red top row belongs on that edge and the
    // blue row on y = -10.
    testing_support::writeBytes(folder.path() / "square.obj",
                                "mtllib square.mtl\n" + square +
                                    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl painted\n"
                                    "f 1/1 2/2 3/3 4/4\n");
    // Ends inside the vertex element on purpose: one file goes on with s and t for each vertex,
    // the other goes straight to the face.
    const std::string header =
        "comment TextureFile maps/two rows.png\nelement vertex 4\nproperty float x\n"
        "property float y\nproperty float z\n";
    const std::vector<PlyRecord> corners = {{{"float", -10}, {"float", -10}, {"float", 0}},
                                            {{"float", 10}, {"float", -10}, {"float", 0}},
                                            {{"float", 10}, {"float", 10}, {"float", 0}},
                                            {{"float", -10}, {"float", 10}, {"float", 0}}};
    // Texture coordinates of the vertices, and of the face's corners.
    std::vector<PlyRecord> ofVertices = corners;
    // The same coordinates as the vt lines of the OBJ, in the same corner order.
    const std::vector<std::array<double, 2>> st = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (std::size_t v = 0; v < 4; ++v) {
        ofVertices[v].push_back({"float", st[v][0]});
        ofVertices[v].push_back({"float", st[v][1]});
    }
    ofVertices.push_back({{"uchar", 4}, {"int", 0}, {"int", 1}, {"int", 2}, {"int", 3}});
    testing_support::writeBytes(
        folder.path() / "vertices.ply",
        testing_support::plyFile(PlyEncoding::LittleEndian,
                                 header + "property float s\nproperty float t\nelement face 1\n"
                                          "property list uchar int vertex_indices\n",
                                 ofVertices));
    std::vector<PlyRecord> ofCorners = corners;
    // After the four indices comes a second list of 8 numbers: a pair of texture coordinates for
    // each of the four corners.
    ofCorners.push_back({{"uchar", 4},
                         {"int", 0},
                         {"int", 1},
                         {"int", 2},
                         {"int", 3},
                         {"uchar", 8},
                         {"float", 0},
                         {"float", 0},
                         {"float", 1},
                         {"float", 0},
                         {"float", 1},
                         {"float", 1},
                         {"float", 0},
                         {"float", 1}});
    testing_support::writeBytes(
        folder.path() / "corners.ply",
        testing_support::plyFile(PlyEncoding::Ascii,
                                 header + "element face 1\nproperty list uchar int "
                                          "vertex_indices\nproperty list uchar float texcoord\n",
                                 ofCorners));

    const std::vector<Pixel> covered =
        modelPixels((folder.path() / "square.obj").string(), "colours-textured-obj");
    // The square lies on the plate, seen from above at a slant: its far row takes fewer pixels
    // than its near one, and both rows a good share.
    for (int channel : {0, 2}) {
        // Green is left out, as the image has none. Each of the two rows must fill more than a
        // fifth of the covered pixels, over 600 of 3000.
        EXPECT_GT(static_cast<std::size_t>(
                      std::count_if(covered.begin(), covered.end(),
                                    [channel](const Pixel& p) { return isOfChannel(p, channel); })),
                  covered.size() / 5)
            << "channel " << channel;
    }
    // Taken while the OBJ is still loaded; frameOf below replaces it.
    const WindowPixels objFrame = frame();
    for (const char* ply : {"vertices.ply", "corners.ply"}) {
        // Names the PLY in failures, which expectAlike cannot do as it sees only pixels.
        SCOPED_TRACE(ply);
        expectAlike(frameOf((folder.path() / ply).string()), objFrame);
    }
}

}  // namespace
