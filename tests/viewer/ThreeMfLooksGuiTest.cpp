#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "support/GuiSupport.h"
#include "support/TestSupport.h"
#include "support/ThreeMfFixtures.h"
#include "viewer/ViewerGuiFixture.h"

namespace {

using testing_support::Pixel;
using testing_support::Rgb;
using testing_support::TemporaryFolder;
using testing_support::ThreeMfFixture;

// A shown viewer with a 3MF fixture loaded; places of the file map to pixels of the view.
class ThreeMfInTheViewer : public viewer_testing::ShownViewer {
protected:
    void show(const ThreeMfFixture& fixture, const std::string& name) {
        const std::string path = (folder_ / (name + ".3mf")).string();
        testing_support::writeThreeMf(path, fixture);
        ASSERT_TRUE(viewer->model->load(path).loaded);
        low_ = glm::vec3(std::numeric_limits<float>::max());
        glm::vec3 high(-std::numeric_limits<float>::max());
        for (const auto& triangle : fixture.triangles) {
            for (const glm::vec3& corner : triangle) {
                low_ = glm::min(low_, corner);
                high = glm::max(high, corner);
            }
        }
        centre_ = (low_ + high) * 0.5f;
        pixels_ = std::make_unique<testing_support::WindowPixels>(frame());
        testing_support::saveScreenshot(*viewer, name);
    }

    // The pixel showing a point given in the file's own millimetres.
    Pixel pixelAt(const glm::vec3& place) const {
        const glm::vec3 framed = (place - centre_) * static_cast<float>(viewer->model->scale);
        const glm::vec3 shown(viewer->model->uprightMatrix() * glm::vec4(framed, 1.0f));
        const glm::ivec2 at = pixelOf(shown);
        return pixels_->at(at.x, at.y);
    }

    const testing_support::WindowPixels& pixels() const { return *pixels_; }

private:
    TemporaryFolder folder_;
    glm::vec3 low_{0.0f};
    glm::vec3 centre_{0.0f};
    std::unique_ptr<testing_support::WindowPixels> pixels_;
};

// Lit, a texel's colour keeps its full channels well above its empty ones.
void expectShownAs(const Pixel& pixel, const Rgb& color, const std::string& where) {
    const std::array<int, 3> shown{pixel.red, pixel.green, pixel.blue};
    const int brightest = *std::max_element(shown.begin(), shown.end());
    EXPECT_GT(brightest, 60) << where;
    for (int c = 0; c < 3; ++c) {
        if (color[c] == 255) {
            EXPECT_GT(shown[c], brightest * 3 / 4) << where << ", channel " << c;
        } else {
            EXPECT_LT(shown[c], brightest / 3) << where << ", channel " << c;
        }
    }
}

TEST_F(ThreeMfInTheViewer, TextureOfThePackageIsShownTheRightWayUp) {
    // Quadrants of 8 x 8 texels, rows from the image's top: red and green above blue and yellow.
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
    testing_support::RgbImage image{8, 8, {}};
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            image.texels.push_back(row < 4 ? (column < 4 ? red : green)
                                           : (column < 4 ? blue : yellow));
        }
    }
    ThreeMfFixture fixture;
    const glm::vec3 a(0, 0, 0), b(40, 0, 0), c(40, 40, 0), d(0, 40, 0);
    fixture.triangles = {{a, b, c}, {a, c, d}};
    fixture.png = testing_support::pngOf(image);
    // 3MF counts v from the image's bottom: the top row lies at the square's far side (y = 40).
    fixture.texCoords = {{glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1)},
                         {glm::vec2(0, 0), glm::vec2(1, 1), glm::vec2(0, 1)}};
    show(fixture, "3mf-textured-square");

    expectShownAs(pixelAt({10, 30, 0}), red, "far left");
    expectShownAs(pixelAt({30, 30, 0}), green, "far right");
    expectShownAs(pixelAt({10, 10, 0}), blue, "near left");
    expectShownAs(pixelAt({30, 10, 0}), yellow, "near right");
}

TEST_F(ThreeMfInTheViewer, CornerColoursShowAsAGradientAcrossTheTriangle) {
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    ThreeMfFixture fixture;
    const std::array<glm::vec3, 3> corners{glm::vec3(0, 0, 0), glm::vec3(40, 0, 0),
                                           glm::vec3(0, 40, 0)};
    fixture.triangles = {corners};
    fixture.cornerColors = {{red, green, blue}};
    show(fixture, "3mf-corner-colours");

    const std::array<Rgb, 3> colors{red, green, blue};
    for (std::size_t k = 0; k < 3; ++k) {
        // Four fifths of the way to corner k.
        const glm::vec3 near =
            corners[k] * 0.8f + corners[(k + 1) % 3] * 0.1f + corners[(k + 2) % 3] * 0.1f;
        expectShownAs(pixelAt(near), colors[k], "near corner " + std::to_string(k));
    }
    // In the middle all three mix: no channel is left out.
    const Pixel middle = pixelAt((corners[0] + corners[1] + corners[2]) / 3.0f);
    const int darkest = std::min({int(middle.red), int(middle.green), int(middle.blue)});
    const int brightest = std::max({int(middle.red), int(middle.green), int(middle.blue)});
    EXPECT_GT(darkest, brightest / 2)
        << int(middle.red) << " " << int(middle.green) << " " << int(middle.blue);
}

TEST_F(ThreeMfInTheViewer, TallBoxStandsOnThePlateInTheFirstImage) {
    // A box 10 x 10 x 40 mm whose top (z = 40) is red and its sides grey.
    ThreeMfFixture fixture;
    fixture.triangles = testing_support::boxTriangles(glm::vec3(0), glm::vec3(10, 10, 40));
    for (const auto& triangle : fixture.triangles) {
        const bool top = triangle[0].z == 40 && triangle[1].z == 40 && triangle[2].z == 40;
        const Rgb color = top ? Rgb{255, 0, 0} : Rgb{160, 160, 160};
        fixture.cornerColors.push_back({color, color, color});
    }
    show(fixture, "3mf-tall-box");

    const Pixel background = pixels().at(0, 0);
    int top = pixels().height(), bottom = -1, left = pixels().width(), right = -1;
    long redRows = 0, redCount = 0;
    for (int y = 0; y < pixels().height(); ++y) {
        for (int x = 0; x < pixels().width(); ++x) {
            const Pixel p = pixels().at(x, y);
            if (p.red == background.red && p.green == background.green &&
                p.blue == background.blue) {
                continue;
            }
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
            if (p.red > 2 * p.green + 20 && p.red > 2 * p.blue + 20) {
                redRows += y;
                ++redCount;
            }
        }
    }
    ASSERT_GT(bottom, top);
    ASSERT_GT(redCount, 0) << "the top is not seen";
    // Upright: far taller than wide, and its top face at the top of it.
    EXPECT_GT(bottom - top, 2 * (right - left));
    const double redMiddle = static_cast<double>(redRows) / static_cast<double>(redCount);
    EXPECT_LT(redMiddle, top + 0.25 * (bottom - top));
}

}  // namespace
