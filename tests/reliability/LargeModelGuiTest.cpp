/*
 * Checks the limits on what a model may take up: the model budget, the size of one vertex or index
 * buffer, and the pixel count of a texture. The limits are lowered on the viewer's model or passed
 * as an argument, so that small fixtures reach them. A model over budget is tried by a direct
 * load, which keeps the previous meshes, and through the file list, which clears the view.
 * Splitting a mesh into parts is judged by comparing two rendered frames. Buffer and texture calls
 * need the viewer's OpenGL context to be current.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>

#include "lists/BrowserState.h"
#include "lists/FileListCallbacks.h"
#include "lists/LibraryLists.h"
#include "support/GuiSupport.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "viewer/FLTKObjectViewer.h"
#include "viewer/ViewerGuiFixture.h"
#include "widgets/WidgetHandles.h"

namespace {

using testing_support::CapturedStream;
using testing_support::TemporaryFolder;
using viewer_testing::fixture;
using viewer_testing::ShownViewer;

// The names serve as the identity of the shown meshes: equal lists before and after a load mean
// that the vertex arrays were left in place.
std::vector<unsigned int> vaosOf(const Model& model) {
    std::vector<unsigned int> names;
    for (const Mesh& mesh : model.meshes) {
        names.push_back(mesh.vao());
    }
    return names;
}

// The tetrahedron has four triangles of three vertices each.
constexpr std::size_t kTetrahedronVertices = 12;

using ModelOverBudget = ShownViewer;

TEST_F(ModelOverBudget, IsRefusedWithOneLineAndItsErrorAndThePreviousModelStays) {
    ASSERT_TRUE(viewer->model->load(fixture("box_x10_to_30_binary.stl")).loaded);
    const std::vector<unsigned int> before = vaosOf(*viewer->model);
    ASSERT_EQ(before.size(), 1u);
    // Eleven vertices are one fewer than the model has, while 1 << 30 bytes are far more than it
    // needs, so the vertex count alone causes the refusal.
    viewer->model->budget = ModelBudget{kTetrahedronVertices - 1, std::size_t(1) << 30};

    CapturedStream output(std::cout);
    const ModelLoad refused = viewer->model->load(fixture("tetrahedron_ascii.stl"));
    const std::vector<std::string> lines = output.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "ERROR::MODEL::the model is too large: 12 vertices, 1 MiB; the budget is 11 "
              "vertices and 1024 MiB");
    EXPECT_FALSE(refused.loaded);
    EXPECT_EQ(refused.error, lines[0].substr(std::strlen("ERROR::MODEL::")));
    EXPECT_EQ(vaosOf(*viewer->model), before);
    EXPECT_EQ(viewer->model->directory + "/", fixture(""));
    const auto pixels = frame();
    const glm::ivec2 centre = pixelOf(glm::vec3(0.0f));
    // The front face, lit from above the eye: seven tenths of the orange's red.
    EXPECT_GT(pixels.at(centre.x, centre.y).red, 160);

    // A byte budget refuses the same way; at the exact budget the model is shown.
    viewer->model->budget = ModelBudget{kTetrahedronVertices, kTetrahedronVertices * 88 + 11};
    // This limit is 12 * 88 + 11 = 1067 bytes. The 12 vertices just fit their own limit, so here
    // the bytes decide.
    EXPECT_FALSE(viewer->model->load(fixture("tetrahedron_ascii.stl")).loaded);
    EXPECT_EQ(vaosOf(*viewer->model), before);
    // 12 * 88 + 12 * 4 = 1104 bytes pass together with exactly 12 vertices, so both limits are
    // inclusive.
    viewer->model->budget = ModelBudget{kTetrahedronVertices, kTetrahedronVertices * 88 + 12 * 4};
    const ModelLoad accepted = viewer->model->load(fixture("tetrahedron_ascii.stl"));
    EXPECT_TRUE(accepted.loaded);
    EXPECT_EQ(accepted.error, "");
    // OpenGL may hand out a deleted name again, so with equal mesh counts this holds dependably
    // only if the new arrays are made before the old ones are deleted.
    EXPECT_NE(vaosOf(*viewer->model), before);
}

TEST(ModelOverBudgetInTheWindow, IsSaidInRedInTheStatusBarAndClearsTheView) {
    testing_support::ScriptedDialogs dialogs;
    const auto window = testing_support::buildLibraryWindow();
    testing_support::showAndWait(*window->mainWindow);
    setAllFiles({{"box_x10_to_30_binary.stl", fixture("box_x10_to_30_binary.stl")},
                 {"tetrahedron_ascii.stl", fixture("tetrahedron_ascii.stl")}});
    CapturedStream output(std::cout);
    // No library is open: the tag look-ups fail on their own, apart from the model.
    CapturedStream errors(std::cerr);
    showFileOfLine(1, window->mainWindow.get());
    ASSERT_TRUE(testing_support::waitForModelLoad(*objectViewer->model));
    ASSERT_FALSE(objectViewer->model->meshes.empty());
    // Lowered after the box has loaded, so that there is a shown model for the refusal to clear.
    objectViewer->model->budget = ModelBudget{kTetrahedronVertices - 1, std::size_t(1) << 30};
    showFileOfLine(2, window->mainWindow.get());
    ASSERT_TRUE(testing_support::waitForModelLoad(*objectViewer->model));
    for (const std::string& asked : dialogs.asked) {
        EXPECT_EQ(asked.find("too large"), std::string::npos) << asked;
    }
    const std::string shown = window->statusBar->modelField()->label();
    EXPECT_EQ(shown, "This model is too large to show on this computer.");
    const char* tooltip = window->statusBar->modelField()->tooltip();
    // Building a std::string from a null pointer is undefined, so the test has to stop here if
    // there is no tooltip.
    ASSERT_NE(tooltip, nullptr);
    EXPECT_NE(std::string(tooltip).find("\nthe model is too large: 12 vertices"), std::string::npos)
        << tooltip;
    EXPECT_EQ(window->statusBar->modelField()->labelcolor(), FL_RED);
    EXPECT_TRUE(objectViewer->model->meshes.empty());
    testing_support::drawNow(*window->mainWindow);
}

// A wavy grid whose vertices are shared between neighbouring triangles.
MeshData wavyGrid(int cells) {
    // Makes (cells + 1) squared vertices and two triangles a cell: 24 cells give 625 vertices and
    // 24 * 24 * 6 = 3456 indices. The grid spans -10 to 10 in x and y, and cells must be above
    // zero because the step divides by it.
    MeshData data;
    const float step = 20.0f / static_cast<float>(cells);
    for (int row = 0; row <= cells; ++row) {
        for (int column = 0; column <= cells; ++column) {
            const float x = -10.0f + step * static_cast<float>(column);
            const float y = -10.0f + step * static_cast<float>(row);
            Vertex vertex;
            vertex.position = glm::vec3(x, y, 2.0f * std::sin(x / 3.0f) * std::cos(y / 3.0f));
            // For a height z(x, y) the upward normal is (-dz/dx, -dz/dy, 1). The y part has no
            // minus sign because the derivative of the cosine brings a second one.
            const glm::vec3 slope(-std::cos(x / 3.0f) * std::cos(y / 3.0f) * 2.0f / 3.0f,
                                  std::sin(x / 3.0f) * std::sin(y / 3.0f) * 2.0f / 3.0f, 1.0f);
            vertex.normal = glm::normalize(slope);
            data.vertices.push_back(vertex);
        }
    }
    // Numbers the vertices in the order the loops above pushed them: with 24 cells a row has 25
    // vertices, so at(1, 0) is 25.
    const auto at = [cells](int row, int column) {
        return static_cast<unsigned int>(row * (cells + 1) + column);
    };
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            // Both triangles share the cell's diagonal and run counterclockwise seen from positive
            // z, in agreement with the upward normals.
            data.indices.insert(data.indices.end(),
                                {at(row, column), at(row, column + 1), at(row + 1, column + 1)});
            data.indices.insert(data.indices.end(),
                                {at(row, column), at(row + 1, column + 1), at(row + 1, column)});
        }
    }
    return data;
}

// The buffer stays bound afterwards. An element array binding belongs to the vertex array bound at
// that moment, so callers must mind which one that is.
GLint bufferSize(GLenum target, unsigned int buffer) {
    glBindBuffer(target, buffer);
    GLint size = 0;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    return size;
}

using SplitMesh = ShownViewer;

TEST_F(SplitMesh, DrawsTheSamePixelsFromSeveralSmallBuffersAsFromOne) {
    const MeshData grid = wavyGrid(24);
    makeCurrent();
    viewer->model->replaceMeshes({grid}, fixture("grid.stl"));
    ASSERT_EQ(viewer->model->meshes.at(0).parts.size(), 1u);
    const auto whole = frame();

    // Room for 50 vertices or 100 indices a buffer: the 625 vertices need many parts.
    const std::size_t limit = 50 * sizeof(Vertex);
    viewer->model->bufferLimit = limit;
    makeCurrent();
    viewer->model->replaceMeshes({grid}, fixture("grid.stl"));
    const Mesh& mesh = viewer->model->meshes.at(0);
    // Integer division makes this 12, a lower bound: a vertex used by triangles in different parts
    // has to be stored in each of them.
    ASSERT_GE(mesh.parts.size(), 625u / 50u);
    std::size_t drawnIndices = 0;
    for (const MeshPart& part : mesh.parts) {
        EXPECT_LE(static_cast<std::size_t>(bufferSize(GL_ARRAY_BUFFER, part.vbo.name())), limit);
        EXPECT_LE(static_cast<std::size_t>(bufferSize(GL_ELEMENT_ARRAY_BUFFER, part.ebo.name())),
                  limit);
        // A triangle's three indices must stay in one part, since a part is drawn from its own
        // vertex buffer.
        EXPECT_EQ(part.indexCount % 3, 0u);
        drawnIndices += part.indexCount;
    }
    glBindVertexArray(0);
    EXPECT_EQ(drawnIndices, grid.indices.size());
    const auto split = frame();

    std::size_t covered = 0;
    std::size_t differing = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const testing_support::Pixel a = whole.at(x, y);
            const testing_support::Pixel b = split.at(x, y);
            // Background pixels have full blue, so other values count as drawn. Without this count
            // two blank frames would pass as equal.
            covered += a.blue != 255 ? 1 : 0;
            differing += (a.red != b.red || a.green != b.green || a.blue != b.blue) ? 1 : 0;
        }
    }
    EXPECT_GT(covered, 10000u) << "the grid is drawn";
    EXPECT_EQ(differing, 0u);
}

// `rgb_5x3.png` with the size its header declares replaced.
std::string pngDeclaring(std::uint32_t width, std::uint32_t height) {
    // Only the eight size bytes are replaced, so the pixel data remain those of a 5 by 3 image
    // whatever the header declares.
    std::string bytes = testing_support::readFile(fixture("images/rgb_5x3.png"));
    const auto put = [&bytes](std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            // PNG stores numbers with the highest byte first: 16000 is 0x3E80 and becomes 00 00 3E
            // 80.
            bytes[offset + i] = static_cast<char>(value >> (24 - 8 * i));
        }
    };
    // Width and height follow the signature, the chunk length and "IHDR".
    put(16, width);
    put(20, height);
    return bytes;
}

// The limit counts pixels, not bytes. An expected width of 0 stands for a refused image and also
// selects the failure message the test looks for.
struct TextureSizeCase {
    std::string name;
    std::string image;
    std::size_t pixelLimit;
    GLint width;
};

class TextureSize : public ShownViewer, public testing::WithParamInterface<TextureSizeCase> {};

TEST_P(TextureSize, IsCheckedBeforeTheImageIsDecoded) {
    makeCurrent();
    TemporaryFolder folder;
    folder.write("image.png", GetParam().image);
    CapturedStream output(std::cout);
    const GlTexture texture =
        loadTexture("image.png", folder.path().string(), GetParam().pixelLimit);
    glBindTexture(GL_TEXTURE_2D, texture.name());
    // Starts at -1 so that a query that writes nothing is not mistaken for the width 0 of a
    // texture without an image.
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, GetParam().width);
    EXPECT_EQ(output.text(),
              GetParam().width == 0 ? "Texture failed to load at path: image.png\n" : "");
}

// 5 * 3 = 15 pixels pass a limit of 15 and fail one of 14. 16000 * 16000 = 256000000 pixels are
// four times the normal limit.
INSTANTIATE_TEST_SUITE_P(
    Images, TextureSize,
    testing::Values(TextureSizeCase{"AtALoweredLimit", pngDeclaring(5, 3), 15, 5},
                    TextureSizeCase{"OnePixelOverALoweredLimit", pngDeclaring(5, 3), 14, 0},
                    TextureSizeCase{"DeclaringSixteenThousandSquared", pngDeclaring(16000, 16000),
                                    kTexturePixelLimit, 0}),
    testing_support::CaseName());

// Pins both default limits; an image of 8000 by 8000 pixels lies exactly on the first.
TEST(TextureSize, LimitIsSixtyFourMillionPixels) {
    EXPECT_EQ(kTexturePixelLimit, 64000000u);
    EXPECT_EQ(kVertexBufferLimit, std::size_t(1) << 30);
}

}  // namespace
