#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "support/GuiSupport.h"
#include "support/ModelFiles.h"
#include "support/TestSupport.h"
#include "viewer/ViewerGuiFixture.h"

namespace {

using testing_support::Corners;
using testing_support::Pixel;
using testing_support::TemporaryFolder;
using testing_support::WindowPixels;
using viewer_testing::ShownViewer;

bool isPlainBackground(const Pixel& pixel) {
    return std::abs(pixel.red - 128) <= 1 && std::abs(pixel.green - 128) <= 1 && pixel.blue == 255;
}

// The box of the pixels that are not the plain test background.
struct DrawnBox {
    int left = std::numeric_limits<int>::max();
    int top = std::numeric_limits<int>::max();
    int right = -1;
    int bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

DrawnBox drawnBoxOf(const WindowPixels& pixels) {
    DrawnBox box;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (!isPlainBackground(pixels.at(x, y))) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

// One format the loader reads, written from triangles.
struct FormatCase {
    std::string name;
    std::string extension;
    std::string (*text)(const Corners&);
};

std::string threeMfOf(const Corners& corners) {
    return testing_support::threeMfFile(corners);
}

const FormatCase kFormats[] = {
    {"BinaryStl", ".stl", testing_support::binaryStl},
    {"AsciiStl", ".stl", testing_support::asciiStl},
    {"Obj", ".obj", testing_support::objText},
    {"Ply", ".ply", testing_support::plyText},
    {"ThreeMf", ".3mf", threeMfOf},
};

// A plate 20 x 20 x 3 mm with a post 4 x 4 x 20 mm on its corner at +X -Y: as slicers count it,
// the front-right corner of the plate.
Corners plateWithFrontRightPost() {
    Corners corners = testing_support::boxCorners(glm::vec3(0), glm::vec3(20, 20, 3));
    const Corners post = testing_support::boxCorners(glm::vec3(16, 0, 3), glm::vec3(20, 4, 23));
    corners.insert(corners.end(), post.begin(), post.end());
    return corners;
}

// A shown viewer with models of each format written into a folder of its own.
class StandingModel : public viewer_testing::ShownViewer,
                      public testing::WithParamInterface<FormatCase> {
protected:
    // Writes `corners` in the case's format and shows it; its bounding box is kept to find
    // places of the file in the view.
    void show(const Corners& corners, const std::string& name) {
        const auto path = folder_ / (name + GetParam().extension);
        testing_support::writeBytes(path, GetParam().text(corners));
        ASSERT_TRUE(viewer->model->load(path.string()).loaded);
        glm::vec3 low(std::numeric_limits<float>::max());
        glm::vec3 high(-std::numeric_limits<float>::max());
        for (const glm::vec3& corner : corners) {
            low = glm::min(low, corner);
            high = glm::max(high, corner);
        }
        centre_ = (low + high) * 0.5f;
        pixels_ = std::make_unique<WindowPixels>(frame());
        testing_support::saveScreenshot(*viewer, "standing-" + name + "-" + GetParam().name);
    }

    // The pixel showing a place given in the file's own millimetres.
    Pixel pixelAt(const glm::vec3& place) const {
        const glm::vec3 framed = (place - centre_) * static_cast<float>(viewer->model->scale);
        const glm::vec3 shown(viewer->model->uprightMatrix() * glm::vec4(framed, 1.0f));
        const glm::ivec2 at = pixelOf(shown);
        return pixels_->at(at.x, at.y);
    }

    const WindowPixels& pixels() const { return *pixels_; }

private:
    TemporaryFolder folder_;
    glm::vec3 centre_{0.0f};
    std::unique_ptr<WindowPixels> pixels_;
};

TEST_P(StandingModel, TallBoxAlongZStandsUpright) {
    show(testing_support::boxCorners(glm::vec3(0), glm::vec3(10, 10, 40)), "tall-box");
    const DrawnBox box = drawnBoxOf(pixels());
    ASSERT_GT(box.width(), 10);
    EXPECT_GT(box.height(), 2 * box.width()) << box.width() << " x " << box.height();
}

TEST_P(StandingModel, PostOnThePlatesFrontRightCornerIsSeenThere) {
    show(plateWithFrontRightPost(), "front-right-post");
    // The post's top, where the file has it, is drawn; where it would be at the other corners
    // (turned, mirrored or lying) there is nothing.
    EXPECT_FALSE(isPlainBackground(pixelAt({18, 2, 22})));
    for (const glm::vec3& elsewhere :
         {glm::vec3(2, 2, 22), glm::vec3(18, 18, 22), glm::vec3(2, 18, 22)}) {
        EXPECT_TRUE(isPlainBackground(pixelAt(elsewhere))) << elsewhere.x << ", " << elsewhere.y;
    }
    // Seen from the front-left: the post, the highest thing drawn, on the right of the picture.
    const DrawnBox box = drawnBoxOf(pixels());
    const int middle = (box.left + box.right) / 2;
    for (int y = box.top; y < box.top + box.height() / 4; ++y) {
        for (int x = box.left; x <= middle; ++x) {
            ASSERT_TRUE(isPlainBackground(pixels().at(x, y))) << x << ", " << y;
        }
    }
}

// The light on three faces of a 20 mm cube in the start view: its top, front and left side,
// whether the file gives normals (STL) or its faces share corners without them (PLY).
TEST_P(StandingModel, TopFaceIsBrightestThenTheFrontThenTheSide) {
    show(testing_support::boxCorners(glm::vec3(0), glm::vec3(20)), "cube");
    const auto brightness = [&](const glm::vec3& place) {
        const Pixel p = pixelAt(place);
        EXPECT_FALSE(isPlainBackground(p)) << place.x << ", " << place.y << ", " << place.z;
        return p.red + p.green + p.blue;
    };
    const int top = brightness({10, 10, 20});
    const int front = brightness({10, 0, 10});
    const int side = brightness({0, 10, 10});
    EXPECT_GT(top, front + 20);
    EXPECT_GT(front, side + 20);
    // A little ambient light: the side is darker, never black, and the top is not blown out.
    EXPECT_GT(side, 150);
    EXPECT_LT(pixelAt({10, 10, 20}).red, 250);
    // Each face is lit evenly: its corners as its middle.
    for (const glm::vec3& corner : {glm::vec3(3, 3, 20), glm::vec3(17, 17, 20)}) {
        EXPECT_NEAR(brightness(corner), top, 6);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, StandingModel, testing::ValuesIn(kFormats),
                         testing_support::CaseName());

// Y-up files (a tall box along Y) lie on the plate as printed, and stand under Up Axis Y.
TEST_F(ShownViewer, UpAxisYStandsAModelMadeYUp) {
    TemporaryFolder folder;
    const auto path = folder / "tall-along-y.obj";
    testing_support::writeBytes(path, testing_support::objText(testing_support::boxCorners(
                                          glm::vec3(0), glm::vec3(10, 40, 10))));
    viewer->model->load(path.string());
    const DrawnBox lying = drawnBoxOf(frame());
    EXPECT_LT(lying.height(), lying.width());

    viewer->setUpAxis(UpAxis::Y);
    EXPECT_EQ(viewer->model->upAxis, UpAxis::Y);
    const DrawnBox standing = drawnBoxOf(frame());
    testing_support::saveScreenshot(*viewer, "up-axis-y-obj");
    EXPECT_GT(standing.height(), 2 * standing.width());
    // The choice holds for the next file too.
    viewer->model->load(path.string());
    EXPECT_GT(drawnBoxOf(frame()).height(), 2 * standing.width());
}

// The viewer as it ships: the backdrop, the plate grid and the axis cross.
class ViewerAsShipped : public viewer_testing::ShownViewer {
protected:
    void SetUp() override {
        ShownViewer::SetUp();
        viewer->plainBackground.reset();
        viewer->showPlateGrid = true;
        viewer->showAxisCross = true;
    }

    // The pixel showing a point of the plate, given in millimetres from the footprint's centre
    // (across, in depth towards the front), of the 20 mm cube fixture.
    glm::ivec2 plateAt(float across, float depth) const {
        const PlateGrid grid = viewer->model->plateGrid();
        const float level = -grid.height * 0.5f * grid.scale;
        return pixelOf(glm::vec3(across * grid.scale, level, depth * grid.scale));
    }

    // The darkest sum of channels within two pixels of `at`, and the backdrop's there.
    static int darkestNear(const WindowPixels& pixels, const glm::ivec2& at) {
        int darkest = 3 * 255;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const Pixel p = pixels.at(at.x + dx, at.y + dy);
                darkest = std::min(darkest, p.red + p.green + p.blue);
            }
        }
        return darkest;
    }
    static int backdropAt(const WindowPixels& pixels, int row) {
        const glm::vec3 colour =
            backdropColourAt((row + 0.5f) / static_cast<float>(pixels.height()), std::nullopt);
        return static_cast<int>(std::lround((colour.r + colour.g + colour.b) * 255.0f));
    }
};

TEST_F(ViewerAsShipped, ModelStandsOnAFadingGridOfTenMillimetresThatEndsNearItsFootprint) {
    viewer->model->load(viewer_testing::fixture("box_x10_to_30_binary.stl"));
    const PlateGrid grid = viewer->model->plateGrid();
    ASSERT_FLOAT_EQ(grid.step, 10.0f);
    const auto pixels = frame();
    testing_support::saveScreenshot(*viewer, "viewer-plate-grid");
    // In front of the cube, the line through the middle and the one 10 mm to its right.
    for (const float across : {0.0f, 10.0f}) {
        const glm::ivec2 line = plateAt(across, 14.0f);
        EXPECT_LT(darkestNear(pixels, line), backdropAt(pixels, line.y) - 30) << across;
    }
    // Halfway between two lines only the faint plate shows.
    const glm::ivec2 between = plateAt(5.0f, 14.0f);
    EXPECT_GT(darkestNear(pixels, between), darkestNear(pixels, plateAt(0.0f, 14.0f)) + 20);
    // The lines fade out away from the model: fainter near the plate's edge than near the cube.
    EXPECT_GT(darkestNear(pixels, plateAt(0.0f, 18.0f)), darkestNear(pixels, plateAt(0.0f, 12.0f)));
    // Far beyond the footprint there is only the backdrop.
    for (const auto& [x, y] : {std::pair{3, 3}, {496, 3}, {496, 576}, {250, 576}}) {
        EXPECT_TRUE(testing_support::isViewerBackdrop(pixels.at(x, y), y, pixels.height()))
            << x << ", " << y;
    }
    // The backdrop is light at the top and darker at the bottom.
    EXPECT_GT(pixels.at(250, 2).green, pixels.at(250, 577).green + 60);
}

// The red, green and blue pixels of the axis cross's corner.
struct AxisPixels {
    int red = 0;
    int green = 0;
    int blue = 0;
};

AxisPixels axisPixelsOf(const WindowPixels& pixels) {
    AxisPixels counted;
    for (int y = pixels.height() - 80; y < pixels.height(); ++y) {
        for (int x = 0; x < 80; ++x) {
            const Pixel p = pixels.at(x, y);
            counted.red += p.red > p.green + 80 && p.red > p.blue + 80;
            counted.green += p.green > p.red + 60 && p.green > p.blue + 60;
            counted.blue += p.blue > p.red + 80 && p.blue > p.green + 40;
        }
    }
    return counted;
}

TEST_F(ViewerAsShipped, AxisCrossInTheCornerTurnsWithTheView) {
    viewer->model->load(viewer_testing::fixture("box_x10_to_30_binary.stl"));
    const AxisPixels atStart = axisPixelsOf(frame());
    testing_support::saveScreenshot(*viewer, "viewer-axis-cross");
    EXPECT_GT(atStart.red, 10);
    EXPECT_GT(atStart.green, 10);
    EXPECT_GT(atStart.blue, 10);
    // From straight above, Z (blue) points at the eye: a dot where a line was.
    viewer->lookFrom(ViewSide::Top);
    const AxisPixels fromAbove = axisPixelsOf(frame());
    EXPECT_LT(fromAbove.blue * 3, atStart.blue);
    EXPECT_GT(fromAbove.red, 10);
    EXPECT_GT(fromAbove.green, 10);
    // Without a model there is nothing to stand on and nothing to turn.
    viewer->clearModel();
    const AxisPixels empty = axisPixelsOf(frame());
    EXPECT_EQ(empty.red + empty.green + empty.blue, 0);
}

TEST_F(ViewerAsShipped, PlainBackgroundGivenReplacesTheGradient) {
    viewer->plainBackground = glm::vec3(32.0f, 64.0f, 96.0f) / 255.0f;
    const auto pixels = frame();
    for (const int y : {2, 290, 577}) {
        const Pixel p = pixels.at(250, y);
        EXPECT_NEAR(p.red, 32, 1) << y;
        EXPECT_NEAR(p.green, 64, 1) << y;
        EXPECT_NEAR(p.blue, 96, 1) << y;
    }
}

}  // namespace
