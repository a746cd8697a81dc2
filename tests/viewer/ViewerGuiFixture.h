#pragma once

#include <glad/gl.h>

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "support/GuiSupport.h"
#include "viewer/FLTKObjectViewer.h"

namespace viewer_testing {

inline std::string fixture(const std::string& name) {
    return std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/" + name;
}

// Where a point of model space lands in the viewer (y downwards) with the start rotation.
inline glm::ivec2 pixelIn(const FLTKObjectViewer& viewer, const glm::vec3& point) {
    const float aspect = static_cast<float>(viewer.w()) / static_cast<float>(viewer.h());
    const glm::mat4 projection = glm::perspective(glm::radians(camera.zoom), aspect, 0.1f, 4000.0f);
    const glm::vec4 clip = projection * camera.viewMatrix() * glm::vec4(point, 1.0f);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    return {static_cast<int>((ndc.x + 1.0f) * 0.5f * viewer.w()),
            static_cast<int>((1.0f - ndc.y) * 0.5f * viewer.h())};
}

// The plain colour the viewer's tests that look for the model give as its background, with
// the plate grid and the axis cross hidden: every pixel that is not this is the model's.
inline const glm::vec3 kPlainTestBackground(0.5f, 0.5f, 1.0f);

inline void showModelAlone(FLTKObjectViewer& viewer) {
    viewer.plainBackground = kPlainTestBackground;
    viewer.showPlateGrid = false;
    viewer.showAxisCross = false;
}

// A shown viewer of the main window's size, with its context current and GL initialised; the
// process-wide camera starts from its start values. It shows the model alone on a plain
// background, unless a test asks for the backdrop and the plate.
class ShownViewer : public testing::Test {
protected:
    void SetUp() override {
        camera = Camera();
        viewer = std::make_unique<FLTKObjectViewer>(0, 0, 500, 580);
        showModelAlone(*viewer);
        testing_support::showAndWait(*viewer);
        ASSERT_TRUE(viewer->makeContextCurrentForLoad());
        ASSERT_TRUE(viewer->glInitialized);
    }

    void TearDown() override {
        viewer.reset();
        camera = Camera();
    }

    // Draws a fresh frame and reads what the X server shows.
    testing_support::WindowPixels frame() {
        testing_support::drawNow(*viewer);
        return testing_support::WindowPixels(*viewer);
    }

    void makeCurrent() { viewer->make_current(); }

    glm::ivec2 pixelOf(const glm::vec3& point) const { return pixelIn(*viewer, point); }

    std::unique_ptr<FLTKObjectViewer> viewer;
};

}  // namespace viewer_testing
