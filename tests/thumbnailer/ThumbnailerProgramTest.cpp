/*
 * Runs the thumbnailer program as a child process and judges it by what it leaves behind: exit
 * status, error lines and PNG files. Pictures are not compared with stored ones but measured: the
 * alpha channel tells where the model lies, the colour channels how it is lit and painted. The
 * tests work in a temporary folder of their own, so they share no files they write. In the cases
 * here, status 1 means that a model could not be drawn and 2 that the command line was wrong.
 * Later tests cover serving many files, an output held open, and the vertex budget.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "loader/LoaderLimits.h"
#include "platform/ChildProcess.h"
#include "support/ModelFiles.h"
#include "support/TestSupport.h"
#include "thumbnails/PngFiles.h"
#include "thumbnails/ThumbnailCache.h"

namespace fs = std::filesystem;

namespace {

using testing_support::runProgram;
using testing_support::TemporaryFolder;

// The folder is a macro set by the build, so the program has to be built there before these tests
// run.
const std::string kThumbnailer = std::string(MESHKEEP_RUNTIME_DIR) + "/meshkeep-thumbnailer";

std::string fixture(const std::string& name) {
    return std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/" + name;
}

// Run as a file manager runs it: no display at all.
testing_support::ProcessResult runThumbnailer(const std::vector<std::string>& arguments,
                                              const fs::path& workingFolder) {
    // The two names are the variables by which X11 and Wayland programs find their display.
    return runProgram(kThumbnailer, workingFolder, arguments, {"DISPLAY", "WAYLAND_DISPLAY"});
}

// The box of the pixels the model covers, in picture pixels.
struct CoveredBox {
    // The four edges are inclusive, so the width is right - left + 1.
    int left;
    int top;
    int right;
    int bottom;
    std::size_t covered = 0;
};

CoveredBox coveredBox(const RgbaImage& image) {
    // Starts inside out, so that the first covered pixel sets all four edges. A picture with
    // nothing in it keeps right at -1 and covered at 0, so callers have to look at covered before
    // they trust the edges.
    CoveredBox box{image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Four bytes a pixel, alpha last: in a picture 128 wide, pixel (2, 1) has its alpha at
            // (128 + 2) * 4 + 3 = 523. Partly transparent pixels count as covered too.
            if (image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] == 0) {
                continue;
            }
            ++box.covered;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

// The model is there, whole (clear of every edge) and centred within 5 % of the picture.
void expectCentredAndWhole(const RgbaImage& image, const std::string& what) {
    const CoveredBox box = coveredBox(image);
    // More than a fiftieth has to be covered: for 128 x 128 that is 16384 / 50 = 327, so at least
    // 328 pixels. A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_GT(box.covered, static_cast<std::size_t>(image.width * image.height) / 50) << what;
    EXPECT_GT(box.left, 0) << what;
    EXPECT_GT(box.top, 0) << what;
    EXPECT_LT(box.right, image.width - 1) << what;
    EXPECT_LT(box.bottom, image.height - 1) << what;
    const double tolerance = 0.05 * image.width;
    // The middle of the pixel numbers 0 to 127 is 63.5, hence width - 1. With 128 pixels the
    // tolerance is 6.4.
    EXPECT_NEAR((box.left + box.right) / 2.0, (image.width - 1) / 2.0, tolerance) << what;
    EXPECT_NEAR((box.top + box.bottom) / 2.0, (image.height - 1) / 2.0, tolerance) << what;
}

struct PictureCase {
    std::string name;
    std::string model;
    int size;
};

class ThumbnailerPicture : public testing::TestWithParam<PictureCase> {};

// The path has spaces, brackets, a hash, a percent sign and letters beyond ASCII, so it survives
// only if the URI is escaped and unescaped correctly. The literal of the file name is split after
// \xA8 because a hex escape would take the following c and e as more digits.
TEST_P(ThumbnailerPicture, AFileUriGivesAPictureOfTheAskedSizeWithTheModelCentredAndWhole) {
    const TemporaryFolder folder;
    // The desktop hands over URIs of any name.
    const fs::path model = folder / "Mod\xC3\xA8les [v2] #1" /
                           ("pi\xC3\xA8"
                            "ce 100%" +
                            fs::path(GetParam().model).extension().string());
    // copy_file makes no folders, so the parent has to be there first.
    fs::create_directories(model.parent_path());
    fs::copy_file(fixture(GetParam().model), model);
    const fs::path output = folder / "out.png";

    const auto result = runThumbnailer(
        {"-s", std::to_string(GetParam().size), fileUriOfPath(model.string()), output.string()},
        folder.path());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    const PngFile picture = readPngFile(output.string(), GetParam().size);
    ASSERT_TRUE(picture.read);
    EXPECT_EQ(picture.image.width, GetParam().size);
    EXPECT_EQ(picture.image.height, GetParam().size);
    expectCentredAndWhole(picture.image, GetParam().name);
    // The URI in the picture is that of the resolved path, so the expected one goes through
    // canonical; the two would differ where the temporary folder lies behind a symbolic link.
    EXPECT_EQ(pngText(picture, "Thumb::URI"), fileUriOfPath(fs::canonical(model).string()));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ThumbnailerPicture,
    testing::Values(PictureCase{"OffCentreBoxNormal", "box_x10_to_30_binary.stl", 128},
                    PictureCase{"OffCentreBoxLarge", "box_x10_to_30_binary.stl", 256},
                    PictureCase{"TetrahedronOddSize", "tetrahedron_ascii.stl", 97},
                    PictureCase{"ObjWithoutNormals", "cube_without_normals.obj", 128}),
    [](const testing::TestParamInfo<PictureCase>& caseInfo) { return caseInfo.param.name; });

TEST(ThumbnailerPicture, IsTransparentAroundTheModelAndShadedInTheViewersColour) {
    const TemporaryFolder folder;
    const fs::path output = folder / "box.png";
    const auto result = runThumbnailer(
        {"-s", "128", fixture("box_x10_to_30_binary.stl"), output.string()}, folder.path());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const RgbaImage image = readPngFile(output.string(), 128).image;
    // Stops here if the picture was not read, before the pixels are indexed.
    ASSERT_EQ(image.pixels.size(), std::size_t(128) * 128 * 4);
    EXPECT_EQ(image.pixels[3], 0) << "corner pixel";
    // The untextured viewer colour is orange: red over green over blue wherever light falls.
    std::size_t opaque = 0;
    std::size_t orange = 0;
    std::vector<int> shades;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        // Pixels blended with the background at the model's edge are left out, so the colour rule
        // below can be asked of every pixel counted.
        if (image.pixels[i + 3] != 255) {
            continue;
        }
        ++opaque;
        orange +=
            image.pixels[i] > image.pixels[i + 1] && image.pixels[i + 1] > image.pixels[i + 2];
        // Reds are put into steps of 16, so that small differences within a face do not pass for
        // another face: 200 and 207 both give 12.
        shades.push_back(image.pixels[i] / 16);
    }
    ASSERT_GT(opaque, 0u);
    EXPECT_EQ(orange, opaque);
    // A three-quarter view of a box shows three faces, each lit differently.
    std::sort(shades.begin(), shades.end());
    // unique removes only equal neighbours, which is why the shades are sorted first.
    shades.erase(std::unique(shades.begin(), shades.end()), shades.end());
    EXPECT_GE(shades.size(), 3u);
}

// One format the loader reads, written from triangles.
struct FormatCase {
    std::string name;
    std::string extension;
    // A plain function pointer, so a writer has to have exactly this signature; default arguments
    // do not help.
    std::string (*text)(const testing_support::Corners&);
};

// Gives threeMfFile the signature that FormatCase::text holds.
std::string threeMfOf(const testing_support::Corners& corners) {
    return testing_support::threeMfFile(corners);
}

// Draws the same solids in each format, so a format whose axes are read differently fails under
// its own name. GoogleTest makes a new fixture object for each test, and with it a new folder.
class ThumbnailerStanding : public testing::TestWithParam<FormatCase> {
protected:
    // The picture of `corners` written in the case's format.
    RgbaImage pictureOf(const testing_support::Corners& corners, const std::string& name) {
        const fs::path model = folder / (name + GetParam().extension);
        testing_support::writeBytes(model, GetParam().text(corners));
        const fs::path output = folder / (name + ".png");
        const auto result =
            runThumbnailer({"-s", "128", model.string(), output.string()}, folder.path());
        // ASSERT cannot be used in a function that returns a value, so a failed run goes on and
        // returns whatever was read. The tests therefore assert the width before they measure the
        // picture.
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        return readPngFile(output.string(), 128).image;
    }

    const TemporaryFolder folder;
};

// Does not check its range: x and y have to lie within the picture.
bool covered(const RgbaImage& image, int x, int y) {
    return image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] != 0;
}

TEST_P(ThumbnailerStanding, TallBoxAlongZStandsAsInTheViewersStartView) {
    const RgbaImage image =
        pictureOf(testing_support::boxCorners(glm::vec3(0), glm::vec3(10, 10, 40)), "tall-box");
    ASSERT_EQ(image.width, 128);
    const CoveredBox box = coveredBox(image);
    const int width = box.right - box.left + 1;
    const int height = box.bottom - box.top + 1;
    // The base is 10 x 10, at most 14.1 across its diagonal, against a height of 40. An upright
    // box passes with room to spare, while one drawn lying across the picture fails.
    EXPECT_GT(height, 2 * width) << width << " x " << height;
    expectCentredAndWhole(image, GetParam().name);
}

TEST_P(ThumbnailerStanding, PostOnThePlatesFrontRightCornerIsOnTheRight) {
    // A plate 20 x 20 x 3 mm with a post 4 x 4 x 20 mm on its corner at +X -Y.
    testing_support::Corners corners =
        testing_support::boxCorners(glm::vec3(0), glm::vec3(20, 20, 3));
    const testing_support::Corners post =
        testing_support::boxCorners(glm::vec3(16, 0, 3), glm::vec3(20, 4, 23));
    // Both boxes go into one list and so into one model file; the post begins at z = 3, the top of
    // the plate.
    corners.insert(corners.end(), post.begin(), post.end());
    const RgbaImage image = pictureOf(corners, "front-right-post");
    ASSERT_EQ(image.width, 128);
    const CoveredBox box = coveredBox(image);
    // The post is the highest thing drawn; its top quarter lies right of the middle.
    const int middle = (box.left + box.right) / 2;
    // With top 20 and bottom 107 these are the rows 20 to 40, since 87 / 4 is 21. A mirrored
    // picture, or one seen from another side, would have the post in the left half. ASSERT ends
    // the test at the first wrong pixel instead of reporting each of them.
    for (int y = box.top; y < box.top + (box.bottom - box.top) / 4; ++y) {
        for (int x = box.left; x <= middle; ++x) {
            ASSERT_FALSE(covered(image, x, y)) << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ThumbnailerStanding,
    testing::Values(FormatCase{"BinaryStl", ".stl", testing_support::binaryStl},
                    FormatCase{"Obj", ".obj", testing_support::objText},
                    FormatCase{"Ply", ".ply", testing_support::plyText},
                    FormatCase{"ThreeMf", ".3mf", threeMfOf}),
    [](const testing::TestParamInfo<FormatCase>& caseInfo) { return caseInfo.param.name; });

// Where the pixels of one shade lie, on average.
struct Shade {
    // While pixels are counted, x and y hold sums; they become averages only when divided by
    // count.
    std::size_t count = 0;
    double x = 0.0;
    double y = 0.0;
};

TEST(ThumbnailerPicture, LightsACubeAsTheViewerDoesTopFirstThenTheFrontThenTheLeftSide) {
    const TemporaryFolder folder;
    const fs::path output = folder / "cube.png";
    const auto result = runThumbnailer(
        {"-s", "128", fixture("box_x10_to_30_binary.stl"), output.string()}, folder.path());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const RgbaImage image = readPngFile(output.string(), 128).image;
    ASSERT_EQ(image.width, 128);
    // Each face is one shade of the orange: the three commonest reds are the three faces.
    std::map<int, Shade> shades;
    std::size_t opaque = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The row length can be the literal 128 because the width was asserted above.
            const std::uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(y) * 128 + x) * 4];
            if (pixel[3] != 255) {
                continue;
            }
            ++opaque;
            // A red value seen for the first time gets a new entry that starts at zero.
            Shade& shade = shades[pixel[0]];
            ++shade.count;
            shade.x += x;
            shade.y += y;
        }
    }
    // A map stays ordered by its key, so the entries are copied out to be sorted by how many
    // pixels they have.
    std::vector<std::pair<int, Shade>> faces(shades.begin(), shades.end());
    std::sort(faces.begin(), faces.end(),
              [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
    // Has to come before the resize, which would fill up a shorter list with empty shades, and
    // those would be divided by a count of zero below.
    ASSERT_GE(faces.size(), 3u);
    faces.resize(3);
    std::size_t onFaces = 0;
    for (auto& face : faces) {
        onFaces += face.second.count;
        face.second.x /= static_cast<double>(face.second.count);
        face.second.y /= static_cast<double>(face.second.count);
    }
    // Ensures that the three shades really are the faces: they hold over 80 % of the opaque
    // pixels, for instance more than 4000 of 5000. Faces shaded with a gradient would be spread
    // over many reds and fail.
    EXPECT_GT(onFaces, opaque * 8 / 10);
    // Brightest first.
    std::sort(faces.begin(), faces.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    // The names follow from brightness alone at this point; the comparisons of position below show
    // whether they fit.
    const Shade& top = faces[0].second;
    const Shade& front = faces[1].second;
    const Shade& side = faces[2].second;
    // The reds have to be at least 9 levels apart, so a near tie does not settle the order.
    EXPECT_GT(faces[0].first, faces[1].first + 8);
    EXPECT_GT(faces[1].first, faces[2].first + 8);
    // The top is above both sides, the front on the right of the left side.
    EXPECT_LT(top.y, front.y);
    // Rows are counted downwards, so a smaller y is higher in the picture.
    EXPECT_LT(top.y, side.y);
    EXPECT_GT(front.x, side.x);
}

// Also used for models coloured by vertices or faces, where no texture is involved.
struct TextureCase {
    std::string name;
    std::string model;
    // The colour channel (0 red, 1 green, 2 blue) the model's texture is painted in.
    int channel;
};

// Draws the case's model into a picture and expects nine in ten of its opaque pixels to have
// the case's channel more than `times` as strong as each other channel.
void expectPaintedInItsChannel(const TextureCase& paint, int times) {
    const TemporaryFolder folder;
    const fs::path output = folder / "painted.png";
    const auto result =
        runThumbnailer({"-s", "128", fixture(paint.model), output.string()}, folder.path());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const RgbaImage image = readPngFile(output.string(), 128).image;
    std::size_t opaque = 0;
    std::size_t painted = 0;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        if (image.pixels[i + 3] != 255) {
            continue;
        }
        ++opaque;
        const int wanted = image.pixels[i + paint.channel];
        bool strongest = true;
        for (int c = 0; c < 3; ++c) {
            // Strictly less, so a black pixel never counts as painted. With times 3 a pixel of red
            // 200 and green 60 passes, as 180 is below 200, but one of red 200 and green 100
            // fails, as 300 is not. The products are computed as int and cannot wrap at 255.
            strongest = strongest && (c == paint.channel || image.pixels[i + c] * times < wanted);
        }
        painted += strongest ? 1 : 0;
    }
    ASSERT_GT(opaque, 0u);
    // Not the untextured orange: the texture's colour wherever the model is lit.
    EXPECT_GT(painted, opaque * 9 / 10) << painted << " of " << opaque;
}

class ThumbnailerTexture : public testing::TestWithParam<TextureCase> {};

TEST_P(ThumbnailerTexture, AModelIsPaintedWithTheTextureItsMaterialNames) {
    // A factor of 1 asks no more than that the channel is the strongest, which leaves room for
    // textures that are not pure in colour.
    expectPaintedInItsChannel(GetParam(), 1);
}

INSTANTIATE_TEST_SUITE_P(Textures, ThumbnailerTexture,
                         testing::Values(TextureCase{"GreenPaint", "green/cube.obj", 1},
                                         TextureCase{"RedPaint", "red/cube.obj", 0},
                                         TextureCase{"GreenPaintNamedByAPly", "green/cube.ply", 1}),
                         testing_support::CaseName());

class ThumbnailerColour : public testing::TestWithParam<TextureCase> {};

TEST_P(ThumbnailerColour, AModelIsPaintedInTheColoursOfItsVerticesOrFaces) {
    // Three times: the viewer's own orange has half as much green as red.
    expectPaintedInItsChannel(GetParam(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ThumbnailerColour,
    testing::Values(TextureCase{"PlyOfRedVertices", "colours/red_vertices_box.ply", 0},
                    TextureCase{"PlyOfGreenFaces", "colours/green_faces_box.ply", 1},
                    TextureCase{"ObjOfBlueVertices", "colours/blue_vertices_box.obj", 2}),
    testing_support::CaseName());

TEST(ThumbnailerTexture, OneThereThatDoesNotDecodeFailsUnderASmallAddressSpaceAndNotUnderTheFull) {
    const TemporaryFolder folder;
    fs::copy_file(fixture("green/cube.obj"), folder / "cube.obj");
    fs::copy_file(fixture("green/cube.mtl"), folder / "cube.mtl");
    // The file exists but is no picture, so it is the decoding that fails and not the search for
    // the texture.
    folder.write("textures/paint.png", "not an image");
    const fs::path output = folder / "cube.png";
    // Starts the program through runChildProcess because runThumbnailer has no parameter for an
    // address space limit.
    const auto drawUnder = [&](std::size_t addressSpace) {
        return platform::runChildProcess(
            kThumbnailer, {"-s", "128", (folder / "cube.obj").string(), output.string()},
            std::chrono::seconds(30), std::size_t(1) << 20, addressSpace);
    };
    // Under the small one the want of memory may be why: it fails, to be drawn again with more.
    const platform::ChildOutcome small = drawUnder(kSmallModelAddressSpaceLimit);
    // The way the child ended is checked beside its code, so that a crash is not taken for an
    // orderly refusal.
    EXPECT_EQ(small.ending, platform::ChildEnding::Exited);
    EXPECT_EQ(small.exitCode, 1);
    // Both runs name the same output. As it is absent now, the picture read at the end can only
    // come from the second run.
    EXPECT_FALSE(fs::exists(output));
    // Under the full one it never will decode: the model is drawn without it.
    const platform::ChildOutcome full = drawUnder(kLoaderAddressSpaceLimit);
    EXPECT_EQ(full.ending, platform::ChildEnding::Exited);
    EXPECT_EQ(full.exitCode, 0);
    EXPECT_TRUE(readPngFile(output.string(), 128).read);
}

TEST(ThumbnailerPicture, PrinterPartsOfTheCorpusAreCentredAndWhole) {
    const fs::path printers = fs::path(MESHKEEP_CORPUS_DIR) / "printers";
    // The corpus need not be there on every machine; without it the test is skipped, not failed.
    if (!fs::is_directory(printers)) {
        GTEST_SKIP() << "No model corpus at " << MESHKEEP_CORPUS_DIR;
    }
    const TemporaryFolder folder;
    std::size_t parts = 0;
    for (const auto& entry : fs::recursive_directory_iterator(printers)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        ++parts;
        // Named by number, because parts in different folders may have the same file name and
        // would overwrite each other's picture.
        const fs::path output = folder / (std::to_string(parts) + ".png");
        const auto result =
            runThumbnailer({"-s", "256", entry.path().string(), output.string()}, folder.path());
        ASSERT_EQ(result.exitStatus, 0) << entry.path() << ": " << result.standardError;
        const PngFile picture = readPngFile(output.string(), 256);
        ASSERT_TRUE(picture.read) << entry.path();
        EXPECT_EQ(picture.image.width, 256) << entry.path();
        expectCentredAndWhole(picture.image, entry.path().string());
    }
    // Without this, a folder that holds no files would pass with nothing drawn.
    EXPECT_GT(parts, 0u);
}

// The arguments may contain the marks @fixtures and @folder, which the test replaces, since the
// temporary folder is not known when the cases are written.
struct RefusalCase {
    std::string name;
    std::vector<std::string> arguments;
    int exitStatus;
};

class ThumbnailerRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ThumbnailerRefusal, WritesNothingAndSaysWhyInOneLine) {
    const TemporaryFolder folder;
    std::vector<std::string> arguments;
    // Taken by value, so that the marks can be replaced without touching the case.
    for (std::string argument : GetParam().arguments) {
        for (const auto& [mark, value] :
             {std::pair<std::string, std::string>{"@fixtures", std::string(MESHKEEP_FIXTURES_DIR)},
              {"@folder", folder.path().string()}}) {
            const std::size_t at = argument.find(mark);
            if (at != std::string::npos) {
                argument.replace(at, mark.size(), value);
            }
        }
        arguments.push_back(argument);
    }
    const auto result = runThumbnailer(arguments, folder.path());
    EXPECT_EQ(result.exitStatus, GetParam().exitStatus);
    // back() below must not be called on an empty string, so this one is an ASSERT.
    ASSERT_FALSE(result.standardError.empty());
    // A file name with a newline in it must not break the message into two lines.
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
        << result.standardError;
    EXPECT_EQ(result.standardError.back(), '\n');
    // The folder is both the working folder and the place of the output, and the fixtures lie
    // elsewhere, so a half-written or temporary file would be found here.
    EXPECT_TRUE(fs::is_empty(folder.path())) << "something was written";
}

// Several URIs would lead to an existing model if they were read carelessly: cutting the path at
// %00 leaves tetrahedron_ascii.stl, turning %2F into a slash gives its real folder, and ignoring
// the host server finds it locally. They have to be refused for their form.
INSTANTIATE_TEST_SUITE_P(
    Failures, ThumbnailerRefusal,
    testing::Values(
        RefusalCase{
            "NotAModel", {"-s", "128", "@fixtures/viewer/not_a_model.stl", "@folder/o.png"}, 1},
        RefusalCase{"NoSuchFile", {"-s", "128", "@folder/gone.stl", "@folder/o.png"}, 1},
        RefusalCase{"NoSuchFileWithANewlineInItsName",
                    {"-s", "128", "@folder/gone\nfor good.stl", "@folder/o.png"},
                    1},
        RefusalCase{"RemoteUri", {"-s", "128", "sftp://host/a.stl", "@folder/o.png"}, 1},
        RefusalCase{
            "UriWithAnEscapedNul",
            {"-s", "128", "file://@fixtures/viewer/tetrahedron_ascii.stl%00.png", "@folder/o.png"},
            1},
        RefusalCase{
            "UriWithAnEscapedSlash",
            {"-s", "128", "file://@fixtures%2Fviewer/tetrahedron_ascii.stl", "@folder/o.png"},
            1},
        RefusalCase{
            "UriOfAnotherHost",
            {"-s", "128", "file://server@fixtures/viewer/tetrahedron_ascii.stl", "@folder/o.png"},
            1},
        RefusalCase{"AFolder", {"-s", "64", "@fixtures/viewer/images", "@folder/o.png"}, 1},
        RefusalCase{
            "APicture", {"-s", "64", "@fixtures/viewer/images/rgb_5x3.png", "@folder/o.png"}, 1},
        RefusalCase{"OutputFolderMissing",
                    {"-s", "64", "@fixtures/viewer/tetrahedron_ascii.stl", "@folder/no/o.png"},
                    1},
        RefusalCase{"NoSize", {"@fixtures/viewer/tetrahedron_ascii.stl", "@folder/o.png"}, 2},
        RefusalCase{
            "ZeroSize", {"-s", "0", "@fixtures/viewer/tetrahedron_ascii.stl", "@folder/o.png"}, 2},
        RefusalCase{"HugeSize",
                    {"-s", "99999", "@fixtures/viewer/tetrahedron_ascii.stl", "@folder/o.png"},
                    2}),
    [](const testing::TestParamInfo<RefusalCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace

TEST(ThumbnailerPictures,
     ServingGivesOneResultLinePerAskedFileAFailureSparesTheRestAndItsInputsEndEndsIt) {
    const TemporaryFolder folder;
    // A path with a space and a newline: the request's fields are ended by NUL bytes.
    const fs::path oddName = folder / "odd name\nhere.stl";
    fs::copy_file(fixture("tetrahedron_ascii.stl"), oddName);
    const std::vector<std::string> inputs = {fixture("box_x10_to_30_binary.stl"),
                                             fixture("not_a_model.stl"), oddName.string(),
                                             fileUriOfPath(fixture("tetrahedron_ascii.stl"))};
    std::vector<ThumbnailSource> sources;
    std::vector<std::string> outputs;
    // Outputs are numbered like the inputs, so outputs[i] is the picture of inputs[i], and the
    // checks below can go by index.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        ThumbnailSource source;
        source.path = inputs[i];
        sources.push_back(source);
        outputs.push_back((folder / ("picture" + std::to_string(i) + ".png")).string());
    }
    folder.write("request", ThumbnailCache::servingRequest(sources, outputs));
    // With exec the program takes the shell's place, so the exit status is the program's own. The
    // quotes keep a path with spaces in one piece.
    std::string command = "exec '" + kThumbnailer + "'";
    for (const std::string& argument : ThumbnailCache::servingArguments(ThumbnailSize::Normal)) {
        command += " " + argument;
    }
    // The shell is there for the redirection; the bare name request is found because the temporary
    // folder is the working folder.
    const auto result = runProgram("/bin/sh", folder.path(), {"-c", command + " < request"},
                                   {"DISPLAY", "WAYLAND_DISPLAY"});
    // One failure among them: the run says so when its input ends, and the lines say which.
    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    const std::string& out = result.standardOutput;
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
    // The answers come in the order of the request: "ok\n" fills the first 3 characters, the
    // failure begins at 3, and the last 6 are the two models after it. So the failure did not end
    // the run.
    EXPECT_EQ(out.substr(0, 3), "ok\n");
    EXPECT_EQ(out.substr(3, 8), "failed: ");
    EXPECT_EQ(out.substr(out.size() - 6), "ok\nok\n");
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
        << result.standardError;
    EXPECT_NE(result.standardError.find("not_a_model.stl"), std::string::npos);
    EXPECT_FALSE(fs::exists(outputs[1]));
    // Number 1 is left out, being the file that is no model.
    for (const std::size_t drawn : {std::size_t(0), std::size_t(2), std::size_t(3)}) {
        const PngFile picture = readPngFile(outputs[drawn], thumbnailPixels(ThumbnailSize::Normal));
        ASSERT_TRUE(picture.read) << drawn;
        EXPECT_EQ(picture.image.width, thumbnailPixels(ThumbnailSize::Normal));
        expectCentredAndWhole(picture.image, inputs[drawn]);
    }
    // The whole name, newline included, has to come back, which shows that the request was not
    // split at the newline.
    EXPECT_EQ(
        pngText(readPngFile(outputs[2], thumbnailPixels(ThumbnailSize::Normal)), "Thumb::URI"),
        fileUriOfPath(fs::canonical(oddName).string()));
}

// Paths come in pairs of model and output, and here the third has no partner. The first pair is
// complete and still must not be drawn, so the count has to be checked before the work begins.
TEST(ThumbnailerPictures, AnOddNumberOfPathsIsAWrongCommandLine) {
    const TemporaryFolder folder;
    const auto result =
        runThumbnailer({"-s", "64", fixture("tetrahedron_ascii.stl"), (folder / "a.png").string(),
                        fixture("tetrahedron_ascii.stl")},
                       folder.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_FALSE(fs::exists(folder / "a.png"));
}

namespace {

// The entry's Exec line, as the build writes it from data/, its fields filled in as a
// thumbnailer service fills them.
std::vector<std::string> entryCommand(const std::string& size, const std::string& uri,
                                      const std::string& output) {
    std::ifstream entry(std::string(MESHKEEP_SOURCE_DIR) + "/data/meshkeep.thumbnailer.in");
    std::string line;
    // rfind with position 0 matches at the start of the line and nowhere else, so the loop stops
    // at the first line that begins with Exec=.
    while (std::getline(entry, line) && line.rfind("Exec=", 0) != 0) {
    }
    std::vector<std::string> words;
    std::istringstream fields(line.substr(5));
    for (std::string word; fields >> word;) {
        // Fields are replaced after the line was split, so a value with spaces in it stays one
        // argument.
        if (word == "@MESHKEEP_THUMBNAILER_PATH@") {
            word = kThumbnailer;
        } else if (word == "%s") {
            word = size;
        } else if (word == "%u") {
            word = uri;
        } else if (word == "%o") {
            word = output;
        }
        words.push_back(word);
    }
    return words;
}

}  // namespace

TEST(ThumbnailerOutput, IsWrittenIntoTheFileItsCallerHoldsOpenAndReadThroughItsDescriptor) {
    const TemporaryFolder folder;
    // As tumbler does: the output made beforehand and held open while the command runs.
    const fs::path output = folder / "held.png";
    // The descriptor stays with this file and not with its name. If the program wrote a new file
    // and renamed it over the old one, reading through the descriptor would still give nothing.
    // O_EXCL makes sure that the file is created here.
    const int held = open(output.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(held, 0);
    const std::vector<std::string> command =
        entryCommand("128", fileUriOfPath(fixture("box_x10_to_30_binary.stl")), output.string());
    ASSERT_EQ(command.size(), 5u);
    ASSERT_EQ(command[0], kThumbnailer);
    // The first word is the program itself, so the arguments begin with the second.
    const auto result = runProgram(command[0], folder.path(), {command.begin() + 1, command.end()},
                                   {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;

    std::string bytes;
    char buffer[4096];
    ASSERT_EQ(lseek(held, 0, SEEK_SET), 0);
    // read gives 0 at the end and -1 on an error, and both end the loop; got has to be signed for
    // that.
    for (ssize_t got; (got = read(held, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(held);
    ASSERT_GT(bytes.size(), 8u) << "the held file is empty: the picture went to another file";
    // readPngFile takes a path, so the bytes are written to a second file. That copy and held.png
    // are the two entries expected in the folder at the end.
    const PngFile picture =
        readPngFile(folder.write("read-through-descriptor.png", bytes).string(), 128);
    ASSERT_TRUE(picture.read);
    EXPECT_EQ(picture.image.width, 128);
    expectCentredAndWhole(picture.image, "held output");
    // Nothing else was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

TEST(ThumbnailerOutput, AFileUriWithOneSlashIsDrawn) {
    const TemporaryFolder folder;
    const fs::path output = folder / "one-slash.png";
    const std::string uri = "file:" + fileUriOfPath(fixture("tetrahedron_ascii.stl")).substr(7);
    ASSERT_EQ(uri.substr(0, 6), "file:/");
    ASSERT_NE(uri[6], '/');
    const auto result = runThumbnailer({"-s", "64", uri, output.string()}, folder.path());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(readPngFile(output.string(), 64).image.width, 64);
}

TEST(ThumbnailerBudget, AModelOverTheVertexBudgetIsRefusedInOneLineAndNothingIsWritten) {
    const TemporaryFolder folder;
    // A binary STL of 13,333,334 triangles: 40,000,002 vertices, two over the budget. Sparse:
    // the header and the count are written, the triangles are zeros the file system need not
    // store.
    const std::uint32_t triangles = 13333334;
    const fs::path model = folder / "huge.stl";
    {
        // The inner block closes the file, so its bytes are on their way to the file system before
        // resize_file changes the length.
        std::ofstream file(model, std::ios::binary);
        file << std::string(80, 'm');
        // Writes the count with the low byte first, whatever the byte order of the machine:
        // 13333334 is 0x00CB7356 and is stored as 56 73 CB 00.
        for (int shift = 0; shift < 32; shift += 8) {
            file.put(static_cast<char>((triangles >> shift) & 0xff));
        }
    }
    // 84 bytes of header and count and 50 for each triangle make 666,666,784 bytes. The length
    // agrees with the count, so the file cannot be refused for being cut short. The sum is done in
    // uintmax_t.
    fs::resize_file(model, 84 + std::uintmax_t(50) * triangles);
    const fs::path output = folder / "huge.png";
    const auto result =
        runThumbnailer({"-s", "128", model.string(), output.string()}, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
        << result.standardError;
    EXPECT_NE(result.standardError.find("the model is too large: 40000002 vertices"),
              std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find("the budget is 40000000 vertices"), std::string::npos)
        << result.standardError;
    EXPECT_FALSE(fs::exists(output));
}
