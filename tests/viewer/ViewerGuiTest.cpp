/*
 * Drives the viewer through loads, keys, mouse events, timer ticks and draws, then judges the
 * outcome from pixels read back from the window, GL object names and the viewer's own state. Tests
 * that need a picture use ShownViewer or a class derived from it, load a model, call frame() and
 * look up places with pixelOf. Tests of keys and easing use a viewer that is not shown and call
 * advance or tick directly, so no real time has to pass. Input goes through send, which writes
 * FLTK's event variables, while pointer position and wheel step are set by hand beforehand. The
 * camera is one process-wide object, so tests that depend on it start from a fresh Camera. GL
 * names are copied before a load or clear and asked about afterwards with the viewer's context
 * current.
 */
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>

#include "support/TestSupport.h"
#include "viewer/ViewerGuiFixture.h"

namespace {

using testing_support::CapturedStream;
using testing_support::Pixel;
using viewer_testing::fixture;
using viewer_testing::ShownViewer;

// The face at the middle of the start view is the front, lit from above the eye with a little
// ambient light: about seven tenths of the full colour reach it.
constexpr int kLitFull = 160;
// Lower bound for the leading channel where the colour comes from a texture or a material. It lies
// below kLitFull, which is for the viewer's own colour.
constexpr int kLitTexel = 120;

// The plain background is (0.5, 0.5, 1.0). Half of 255 is 127.5, which may be stored as 127 or
// 128, so red and green get a tolerance of one while blue must be exactly 255. If the background
// in ViewerGuiFixture.h changes, these numbers must change with it, or the pixel counts below go
// wrong.
bool isBackground(const Pixel& pixel) {
    return std::abs(pixel.red - 128) <= 1 && std::abs(pixel.green - 128) <= 1 && pixel.blue == 255;
}

// Added to the pixel expectations, so that a failed one shows the colour found and not just that a
// comparison was false.
std::string describe(const Pixel& pixel) {
    return "(" + std::to_string(pixel.red) + ", " + std::to_string(pixel.green) + ", " +
           std::to_string(pixel.blue) + ")";
}

// The GL names of a mesh's first part, to be looked up after the mesh is gone.
struct MeshNames {
    // GL reserves zero and gives it to no buffer or vertex array, so an unfilled MeshNames refers
    // to nothing.
    unsigned int vao = 0;
    unsigned int vbo = 0;
    unsigned int ebo = 0;
};

// The values are placed by position and share one type: swapping two of them would still compile,
// and the checks would then ask about the wrong kind of object.
MeshNames namesOf(const Mesh& mesh) {
    return {mesh.vao(), mesh.vbo(), mesh.ebo()};
}

using ViewerDrawing = ShownViewer;

// Checks position, colour and extent in one picture. pixelOf goes through the same global camera
// the viewer starts with, so the expected places follow from the camera instead of being fixed
// pixel numbers.
TEST_F(ViewerDrawing, DrawsTheBackgroundAroundTheLitCentredModel) {
    viewer->model->load(fixture("box_x10_to_30_binary.stl"));
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    const auto pixels = frame();
    // One pixel in from each corner of the 500 x 580 view. The first pair is spelled out because
    // the loop takes its element type from it; the braces after it could not supply one.
    for (const auto& [x, y] : {std::pair{1, 1}, {498, 1}, {1, 578}, {498, 578}}) {
        EXPECT_TRUE(isBackground(pixels.at(x, y)))
            << x << "," << y << " " << describe(pixels.at(x, y));
    }
    // The file's box spans x 10..30, but it is drawn about the origin, lit orange.
    const glm::ivec2 centre = pixelOf(glm::vec3(0.0f));
    // Orange is tested by the order of its channels, not by exact values: red is bright, at least
    // 60 above green, and green in turn more than 20 above blue.
    const Pixel lit = pixels.at(centre.x, centre.y);
    EXPECT_GT(lit.red, kLitFull) << describe(lit);
    EXPECT_GT(lit.red, lit.green + 60) << describe(lit);
    EXPECT_GT(lit.green, lit.blue + 20) << describe(lit);
    // Its front face spans x -10..10 (not the file's 10..30) before it is scaled to the view:
    // model inside, background outside.
    const float scale = static_cast<float>(viewer->model->scale);
    // pixelOf expects points as they are drawn, after the fit to the view, so the places below are
    // given in the file's units and multiplied by this factor.
    EXPECT_LT(scale, 1.0f);
    // The start view sees the front face (z = 10 once stood up) and the left one: just right of
    // the front face's right edge there is nothing.
    const glm::ivec2 inside = pixelOf(glm::vec3(8.0f, 0.0f, 10.0f) * scale);
    // The front face ends at x = 10: the point at 8 lies two units within it and the point at 12
    // two units beyond it, both at the depth of the face so that perspective moves them alike.
    const glm::ivec2 outside = pixelOf(glm::vec3(12.0f, 0.0f, 10.0f) * scale);
    // Keeps the read below within the picture: a point projected beyond the right edge would have
    // no pixel.
    ASSERT_LT(outside.x, viewer->w());
    EXPECT_FALSE(isBackground(pixels.at(inside.x, inside.y)))
        << describe(pixels.at(inside.x, inside.y));
    EXPECT_TRUE(isBackground(pixels.at(outside.x, outside.y)))
        << describe(pixels.at(outside.x, outside.y));
    const auto screenshot = testing_support::saveScreenshot(*viewer, "viewer-box");
    EXPECT_TRUE(std::filesystem::exists(screenshot));
    std::cout << "Screenshot: " << screenshot.string() << std::endl;
}

// A bright centre depends on a normal facing the light, so the same colour bounds as for the STL
// box show that the model got usable normals although its file has none.
TEST_F(ViewerDrawing, ModelWithoutNormalsIsLitFromItsFaces) {
    viewer->model->load(fixture("cube_without_normals.obj"));
    const auto pixels = frame();
    const glm::ivec2 centre = pixelOf(glm::vec3(0.0f));
    const Pixel lit = pixels.at(centre.x, centre.y);
    EXPECT_GT(lit.red, kLitFull) << describe(lit);
    EXPECT_GT(lit.red, lit.green + 60) << describe(lit);
}

// The three loads follow one another in the same viewer, so that what one model leaves behind
// could show in the next. The centre is computed once beforehand, which holds because it depends
// on the camera and the view's size, not on the model.
TEST_F(ViewerDrawing, DiffuseTextureColoursTheModelAndNoTextureLeavesItsOwnColour) {
    const glm::ivec2 centre = pixelOf(glm::vec3(0.0f));
    viewer->model->load(fixture("green/cube.obj"));
    const Pixel green = frame().at(centre.x, centre.y);
    EXPECT_GT(green.green, kLitTexel) << describe(green);
    // The viewer's own colour has more than 160 of red here, so less than 40 shows that the
    // texture replaces that colour and is not mixed with it.
    EXPECT_LT(green.red, 40) << describe(green);

    viewer->model->load(fixture("red/cube.obj"));
    const Pixel red = frame().at(centre.x, centre.y);
    EXPECT_GT(red.red, kLitTexel) << describe(red);
    EXPECT_LT(red.green, 40) << describe(red);
    testing_support::saveScreenshot(*viewer, "viewer-textured-cube");

    // The untextured model that follows gets its own colour back, not the last texture.
    viewer->model->load(fixture("cube_without_normals.obj"));
    // High red alone would not tell the viewer's orange from the red texture just shown. The
    // second check, green more than 20 above blue, looks for the orange itself.
    const Pixel plain = frame().at(centre.x, centre.y);
    EXPECT_GT(plain.red, kLitFull) << describe(plain);
    EXPECT_GT(plain.green, plain.blue + 20) << describe(plain);
}

// Copies the model and its material file but not the folder with the image, so the relative name
// in the material leads nowhere. The mesh must still load and be drawn, with the failure reported
// on std::cout.
TEST_F(ViewerDrawing, TextureThatFailsToLoadLeavesTheModelItsOwnColour) {
    testing_support::TemporaryFolder folder;
    std::filesystem::copy_file(fixture("green/cube.obj"), folder / "cube.obj");
    std::filesystem::copy_file(fixture("green/cube.mtl"), folder / "cube.mtl");
    CapturedStream output(std::cout);
    viewer->model->load((folder / "cube.obj").string());
    EXPECT_NE(output.text().find("Texture failed to load at path: textures/paint.png\n"),
              std::string::npos);
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    const glm::ivec2 centre = pixelOf(glm::vec3(0.0f));
    const Pixel lit = frame().at(centre.x, centre.y);
    EXPECT_GT(lit.red, kLitFull) << describe(lit);
}

using ViewerLoading = ShownViewer;

// The names are copied out as numbers first, because the second load replaces the Mesh objects
// they came from. GL may hand a released name out again, which would make a dropped object look
// alive, so the checks also rely on the new mesh having names of its own.
TEST_F(ViewerLoading, NewLoadReleasesTheBuffersAndVertexArraysOfTheMeshesItDrops) {
    viewer->model->load(fixture("two_groups.obj"));
    std::vector<MeshNames> first;
    for (const Mesh& mesh : viewer->model->meshes) {
        first.push_back(namesOf(mesh));
    }
    ASSERT_EQ(first.size(), 2u);
    viewer->model->load(fixture("tetrahedron_ascii.stl"));
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    // glIsBuffer and glIsVertexArray answer for the context that is current, so the viewer's own
    // must be made current before asking.
    makeCurrent();
    for (const MeshNames& dropped : first) {
        EXPECT_FALSE(glIsBuffer(dropped.vbo));
        EXPECT_FALSE(glIsBuffer(dropped.ebo));
        EXPECT_FALSE(glIsVertexArray(dropped.vao));
    }
    // The same questions about the mesh in use must be answered with yes. Without this, the
    // negative answers above could also come from asking in the wrong context.
    const Mesh& current = viewer->model->meshes[0];
    EXPECT_TRUE(glIsBuffer(current.vbo()));
    EXPECT_TRUE(glIsBuffer(current.ebo()));
    EXPECT_TRUE(glIsVertexArray(current.vao()));
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, current.vbo());
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // The tetrahedron's twelve vertices, without texture coordinates: positions and normals.
    ASSERT_EQ(current.parts.size(), 1u);
    EXPECT_EQ(current.parts[0].layout, VertexLayout::PositionNormal);
    // A PositionNormal vertex is six floats of 4 bytes, 24 in all. Four faces with three corners
    // each give twelve unshared vertices, so the buffer holds 288 bytes; texture coordinates would
    // make it larger.
    EXPECT_EQ(size, 12 * 24);
}

// Repeats the exchange often enough for a small leak to add up. Green and red alternate so that
// each load needs another image than the one before and cannot just keep its texture.
TEST_F(ViewerLoading, HundredLoadsKeepOnlyTheLastModelsObjects) {
    CapturedStream output(std::cout);
    std::vector<MeshNames> seen;
    std::vector<unsigned int> textures;
    for (int i = 0; i < 100; ++i) {
        viewer->model->load(fixture(i % 2 == 0 ? "green/cube.obj" : "red/cube.obj"));
        ASSERT_EQ(viewer->model->meshes.size(), 1u);
        seen.push_back(namesOf(viewer->model->meshes[0]));
        textures.push_back(viewer->model->meshes[0].textures.at(0).id);
        // Checked after each load and not just at the end, so a texture list that grows is caught
        // at the load where it first does.
        EXPECT_EQ(viewer->model->loadedTextures.size(), 1u);
    }
    makeCurrent();
    int buffers = 0;
    int arrays = 0;
    for (const MeshNames& mesh : seen) {
        // The GL queries return 0 or 1, so adding them counts the names that are still alive.
        buffers += glIsBuffer(mesh.vbo) + glIsBuffer(mesh.ebo);
        arrays += glIsVertexArray(mesh.vao);
    }
    // Names are reused once released, so the live ones are those of the current mesh (and the
    // one the viewer draws its surroundings through).
    const Mesh& last = viewer->model->meshes[0];
    // Walks through low names and not just those seen, which also finds objects that no mesh ever
    // reported. A live buffer must be one of the current mesh's two or the one of the
    // surroundings, and a live texture must be the last model's. Zero is left out because it names
    // no object.
    for (unsigned int name = 1; name < 1000; ++name) {
        if (glIsBuffer(name)) {
            EXPECT_TRUE(name == last.vbo() || name == last.ebo() ||
                        name == viewer->surroundings->bufferName())
                << name;
        }
        if (glIsTexture(name)) {
            EXPECT_EQ(name, last.textures[0].id);
        }
    }
    // Lower bounds and not exact counts: if several loads were given the same name, it stands in
    // the list several times, and each entry counts as alive while the current mesh uses it.
    EXPECT_GE(buffers, 2);
    EXPECT_GE(arrays, 1);
}

// Here nothing is loaded after the clear, so no new mesh can take over the old names, and a name
// still alive means that the object was not released.
TEST_F(ViewerLoading, ClearedModelReleasesItsBuffersVertexArraysAndTextures) {
    viewer->model->load(fixture("green/cube.obj"));
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    ASSERT_EQ(viewer->model->loadedTextures.size(), 1u);
    const MeshNames names = namesOf(viewer->model->meshes[0]);
    const unsigned int texture = viewer->model->loadedTextures[0].id;
    viewer->clearModel();
    EXPECT_TRUE(viewer->model->meshes.empty());
    EXPECT_TRUE(viewer->model->loadedTextures.empty());
    makeCurrent();
    EXPECT_FALSE(glIsVertexArray(names.vao));
    EXPECT_FALSE(glIsBuffer(names.vbo));
    EXPECT_FALSE(glIsBuffer(names.ebo));
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(ViewerLoading, SameRelativeTextureNameInAnotherFolderIsItsOwnTexture) {
    viewer->model->load(fixture("green/cube.obj"));
    // A copy, not a reference: the next load replaces the mesh that holds this texture, and its id
    // is still needed for the comparisons below.
    const Texture green = viewer->model->meshes.at(0).textures.at(0);
    EXPECT_EQ(green.path, "textures/paint.png");
    EXPECT_EQ(green.file, fixture("green") + "/textures/paint.png");
    viewer->model->load(fixture("red/cube.obj"));
    const Texture red = viewer->model->meshes.at(0).textures.at(0);
    EXPECT_EQ(red.path, "textures/paint.png");
    // Both materials write the same relative name, so a lookup by that name alone would hand the
    // red cube the green image. The field that tells them apart is file, which includes the
    // model's folder.
    EXPECT_NE(red.id, green.id);
    makeCurrent();
    EXPECT_FALSE(glIsTexture(green.id));
    EXPECT_TRUE(glIsTexture(red.id));
    ASSERT_EQ(viewer->model->loadedTextures.size(), 1u);
    EXPECT_EQ(viewer->model->loadedTextures[0].id, red.id);

    // Loading the same file again reuses its texture.
    viewer->model->load(fixture("red/cube.obj"));
    // The id stays the same over the reload, so a texture that the new model also uses must not be
    // released with the old one.
    EXPECT_EQ(viewer->model->meshes.at(0).textures.at(0).id, red.id);
    EXPECT_TRUE(glIsTexture(red.id));
}

// The image is held once, but its kind is kept with each mesh's entry: both entries share one id
// while one says diffuse and the other specular. Taking the kind from the shared texture would
// give the second mesh the first one's.
TEST_F(ViewerLoading, ImageUsedByTwoMaterialsIsLoadedOnceAndKeepsEachKind) {
    viewer->model->load(fixture("shared/two_materials.obj"));
    const auto& meshes = viewer->model->meshes;
    ASSERT_EQ(meshes.size(), 2u);
    ASSERT_EQ(viewer->model->loadedTextures.size(), 1u);
    EXPECT_EQ(meshes[0].textures.at(0).id, viewer->model->loadedTextures[0].id);
    EXPECT_EQ(meshes[1].textures.at(0).id, viewer->model->loadedTextures[0].id);
    EXPECT_EQ(meshes[0].textures[0].type, "texture_diffuse");
    EXPECT_EQ(meshes[1].textures[0].type, "texture_specular");
}

TEST_F(ViewerLoading, RejectedFileKeepsThePreviousModelOnScreen) {
    viewer->model->load(fixture("box_x10_to_30_binary.stl"));
    const unsigned int vao = viewer->model->meshes.at(0).vao();
    // Copied before the failed load. A reference would follow a change made by the load, and the
    // comparison below would then hold whatever happened.
    const std::string directory = viewer->model->directory;
    CapturedStream output(std::cout);
    viewer->model->load(fixture("not_a_model.stl"));
    const auto lines = output.lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match nowhere but at the start, so this asks whether the line
    // begins with the prefix. The size check after it wants a reason to follow.
    EXPECT_EQ(lines[0].rfind("ERROR::ASSIMP::", 0), 0u);
    EXPECT_GT(lines[0].size(), std::string("ERROR::ASSIMP::").size());
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    EXPECT_EQ(viewer->model->meshes[0].vao(), vao);
    EXPECT_EQ(viewer->model->directory, directory);
    makeCurrent();
    EXPECT_TRUE(glIsVertexArray(vao));
    const glm::ivec2 centre = pixelOf(glm::vec3(0.0f));
    // Drawn anew after the rejected load: the old mesh must not just exist but still be what the
    // viewer draws.
    EXPECT_GT(frame().at(centre.x, centre.y).red, kLitFull);
}

// Uses a viewer of its own because ShownViewer's SetUp already waits for GL to be initialised,
// which is the state this test has to start without.
TEST(ViewerBeforeItsFirstFrame, LoadInitialisesGLInTheViewersContextFirst) {
    camera = Camera();
    FLTKObjectViewer viewer(0, 0, 500, 580);
    viewer_testing::showModelAlone(viewer);
    viewer.show();  // mapped, but nothing drawn yet
    ASSERT_FALSE(viewer.glInitialized);
    viewer.model->load(fixture("tetrahedron_ascii.stl"));
    EXPECT_TRUE(viewer.glInitialized);
    ASSERT_EQ(viewer.model->meshes.size(), 1u);
    EXPECT_NE(viewer.shader, nullptr);
    // Asked without making a context current here, so it also relies on the load having left the
    // viewer's context current.
    EXPECT_TRUE(glIsVertexArray(viewer.model->meshes[0].vao()));
    // The first frame then draws it.
    testing_support::waitUntilShown(viewer);
    const testing_support::WindowPixels pixels(viewer);
    EXPECT_TRUE(isBackground(pixels.at(1, 1)));
}

// Without a window there is no GL context to create buffers in. The load must then report this and
// stop before adding a mesh, and must not mark GL as initialised.
TEST(ViewerBeforeItsFirstFrame, LoadIntoAViewerThatWasNeverShownChangesNothing) {
    FLTKObjectViewer viewer(0, 0, 500, 580);
    CapturedStream output(std::cout);
    viewer.model->load(fixture("tetrahedron_ascii.stl"));
    EXPECT_FALSE(viewer.glInitialized);
    EXPECT_TRUE(viewer.model->meshes.empty());
    EXPECT_EQ(output.text().rfind("ERROR::MODEL::NO_GL_CONTEXT", 0), 0u) << output.text();
}

// Feeds the viewer an event as the toolkit would; `key` may carry modifiers (FL_CTRL + 'q').
int send(FLTKObjectViewer& viewer, int event, int key = 0) {
    // The low 16 bits are the key or button and the bits above them the modifiers. FL_CTRL is
    // 0x00040000 and 'q' is 0x71, so their sum 0x00040071 is split into key 0x71 and state
    // FL_CTRL. Both variables are written at each call, so no modifier is left over from the event
    // before.
    Fl::e_keysym = key & 0xffff;
    Fl::e_state = key & ~0xffff;
    // By FLTK's convention the result is 1 when the widget has used the event and 0 when it is to
    // be offered elsewhere.
    return viewer.handle(event);
}

// The keys are pressed in order and held together. The targets are 45 degrees because the turn is
// ninety degrees a second and the test advances by half a second.
struct KeyCase {
    std::string name;
    std::vector<int> keys;
    glm::vec3 target;  // after half a second
    // Whether the viewer takes the keys; the others go on to the window's menu and keys.
    bool taken = true;
};

class ViewerKeys : public testing::TestWithParam<KeyCase> {};

// The viewer is not shown: key handling and advance are expected to work without a window or a GL
// context, which lets the test choose the time step itself.
TEST_P(ViewerKeys, HeldKeysTurnTheTargetNinetyDegreesPerSecond) {
    FLTKObjectViewer viewer(0, 0, 500, 580);
    for (int key : GetParam().keys) {
        EXPECT_EQ(send(viewer, FL_KEYDOWN, key), GetParam().taken ? 1 : 0);
    }
    viewer.advance(0.5f);
    const glm::vec3 expected = GetParam().target;
    EXPECT_NEAR(viewer.targetRotation.x, expected.x, 1e-4f);
    EXPECT_NEAR(viewer.targetRotation.y, expected.y, 1e-4f);
    EXPECT_NEAR(viewer.targetRotation.z, expected.z, 1e-4f);
    // The drawn rotation follows with the exponential lag, and keeps easing once keys are up.
    const float alpha = 1.0f - std::exp(-10.0f * 0.5f);
    // The target takes its whole step first and the drawn rotation then eases towards it. With
    // alpha = 1 - e^-5, about 0.9933, a target of -45 gives a rotation of about -44.70 after the
    // first half second.
    EXPECT_NEAR(viewer.rotation.x, expected.x * alpha, 1e-3f);
    EXPECT_NEAR(viewer.rotation.y, expected.y * alpha, 1e-3f);
    for (int key : GetParam().keys) {
        EXPECT_EQ(send(viewer, FL_KEYUP, key), GetParam().taken ? 1 : 0);
    }
    viewer.advance(0.5f);
    // With the keys up the target stays where it was while the rotation covers the same share of
    // what is left. After two steps the rest is (1 - alpha) squared, about 0.000045, so -45 is
    // reached to within 0.003 degrees.
    EXPECT_NEAR(viewer.targetRotation.x, expected.x, 1e-4f);
    EXPECT_NEAR(viewer.rotation.x, expected.x * (1.0f - (1.0f - alpha) * (1.0f - alpha)), 1e-3f);
}

// Besides single keys, the cases fix how keys combine: two keys for the same direction count once,
// opposite ones cancel, and different axes add up. In the last two cases the viewer must refuse
// the keys and also must not turn.
INSTANTIATE_TEST_SUITE_P(
    Keys, ViewerKeys,
    testing::Values(KeyCase{"W", {'w'}, {-45.0f, 0.0f, 0.0f}},
                    KeyCase{"UpArrow", {FL_Up}, {-45.0f, 0.0f, 0.0f}},
                    KeyCase{"S", {'s'}, {45.0f, 0.0f, 0.0f}},
                    KeyCase{"DownArrow", {FL_Down}, {45.0f, 0.0f, 0.0f}},
                    KeyCase{"A", {'a'}, {0.0f, -45.0f, 0.0f}},
                    KeyCase{"RightArrow", {FL_Right}, {0.0f, 45.0f, 0.0f}},
                    KeyCase{"Q", {'q'}, {0.0f, 0.0f, -45.0f}},
                    KeyCase{"E", {'e'}, {0.0f, 0.0f, 45.0f}},
                    KeyCase{"WAndUpTurnNoFaster", {'w', FL_Up}, {-45.0f, 0.0f, 0.0f}},
                    KeyCase{"WAndSCancel", {'w', 's'}, {0.0f, 0.0f, 0.0f}},
                    KeyCase{"DAndETogether", {'d', 'e'}, {0.0f, 45.0f, 45.0f}},
                    KeyCase{"OtherKeysDoNothing", {'x', FL_Escape}, {0.0f, 0.0f, 0.0f}, false},
                    KeyCase{"WithCtrlOrAltTheyAreTheWindows",
                            {FL_CTRL + 'q', FL_ALT + 'a', FL_META + 'w'},
                            {0.0f, 0.0f, 0.0f},
                            false}),
    testing_support::CaseName());

struct SideKeyCase {
    std::string name;
    int key;
    ViewSide side;
};

class ViewerSideKeys : public testing::TestWithParam<SideKeyCase> {};

// The camera is orbited and panned and the model turned beforehand, so the key has something to
// undo in each of them. Starting from the plain start view, a key that forgot the pan or the
// rotation could pass unnoticed.
TEST_P(ViewerSideKeys, DigitLooksFromItsSideAtTheUnturnedModel) {
    camera = Camera();
    FLTKObjectViewer viewer(0, 0, 500, 580);
    camera.orbit(80.0f, 30.0f);
    camera.pan(40.0f, 0.0f, 580.0f);
    viewer.targetRotation = viewer.rotation = glm::vec3(20.0f, 30.0f, 0.0f);
    EXPECT_EQ(send(viewer, FL_KEYDOWN, GetParam().key), 1);
    EXPECT_EQ(send(viewer, FL_KEYUP, GetParam().key), 1);
    // Compared exactly with a camera that has not been moved: where lookFrom ends up must not
    // depend on the orbit and pan before it.
    Camera expected;
    expected.lookFrom(GetParam().side);
    EXPECT_EQ(camera.position, expected.position);
    EXPECT_EQ(camera.up, expected.up);
    EXPECT_EQ(camera.target, glm::vec3(0.0f));
    EXPECT_EQ(viewer.rotation, glm::vec3(0.0f));
    EXPECT_EQ(viewer.targetRotation, glm::vec3(0.0f));
    // These tests have no TearDown that restores the process-wide camera, so it is put back here
    // for the tests that follow.
    camera = Camera();
}

// The keypad's 5 has a key code of its own, FL_KP + '5', and must do the same as the 5 of the main
// row.
INSTANTIATE_TEST_SUITE_P(Keys, ViewerSideKeys,
                         testing::Values(SideKeyCase{"Front", '1', ViewSide::Front},
                                         SideKeyCase{"Back", '2', ViewSide::Back},
                                         SideKeyCase{"Left", '3', ViewSide::Left},
                                         SideKeyCase{"Right", '4', ViewSide::Right},
                                         SideKeyCase{"Top", '5', ViewSide::Top},
                                         SideKeyCase{"Bottom", '6', ViewSide::Bottom},
                                         SideKeyCase{"Start", '7', ViewSide::Start},
                                         SideKeyCase{"TopOnTheKeypad", FL_KP + '5', ViewSide::Top}),
                         testing_support::CaseName());

TEST(ViewerSideKeys, OtherDigitsAndDigitsWithCtrlGoOnToTheWindow) {
    camera = Camera();
    FLTKObjectViewer viewer(0, 0, 500, 580);
    // The plain digits are cast because the list needs one element type, and the sums with a
    // modifier are int.
    for (int key : {int('8'), int('0'), FL_CTRL + '1', FL_ALT + '5'}) {
        EXPECT_EQ(send(viewer, FL_KEYDOWN, key), 0) << key;
    }
    EXPECT_EQ(camera.position, Camera().position);
}

struct ReleaseCase {
    std::string name;
    int event;
};

class ViewerKeyRelease : public testing::TestWithParam<ReleaseCase> {};

// A viewer that loses focus or is hidden may not be told when the key goes up. Unless it forgets
// its held keys on these events, the model would go on turning: 'w' alone would give -90 degrees
// in this one second.
TEST_P(ViewerKeyRelease, HeldKeysAreReleasedWhenTheViewerLosesThem) {
    FLTKObjectViewer viewer(0, 0, 500, 580);
    send(viewer, FL_KEYDOWN, 'w');
    send(viewer, FL_KEYDOWN, FL_Left);
    send(viewer, GetParam().event);
    viewer.advance(1.0f);
    EXPECT_EQ(viewer.targetRotation, glm::vec3(0.0f));
}

INSTANTIATE_TEST_SUITE_P(Events, ViewerKeyRelease,
                         testing::Values(ReleaseCase{"Unfocus", FL_UNFOCUS},
                                         ReleaseCase{"Hide", FL_HIDE}),
                         testing_support::CaseName());

TEST(ViewerTimer, TickTurnsByTheTimeSinceTheLastTickAndRedraws) {
    FLTKObjectViewer viewer(0, 0, 500, 580);
    send(viewer, FL_KEYDOWN, 'w');
    // Sets the last tick one second back instead of waiting for it, so the next tick measures a
    // step of a little over a second.
    viewer.lastTick = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const auto before = std::chrono::steady_clock::now();
    FLTKObjectViewer::tick(&viewer);
    const float elapsed = std::chrono::duration<float>(viewer.lastTick - before).count();
    EXPECT_GE(viewer.lastTick, before);
    EXPECT_LE(viewer.targetRotation.x, -90.0f);
    // The real step is one second plus what passes until tick reads the clock, so the far limit
    // grows with elapsed: 0.01 s allows -90.9 degrees. The extra 0.001 covers the moment between
    // setting lastTick and taking before.
    EXPECT_GE(viewer.targetRotation.x, -90.0f * (1.0f + elapsed) - 1e-3f);
    EXPECT_LT(viewer.rotation.x, 0.0f);
    // The timeout would carry a pointer to this local viewer, so it is removed before the viewer
    // goes out of scope.
    Fl::remove_timeout(FLTKObjectViewer::tick, &viewer);
}

using ViewerIdleTimer = ShownViewer;

// The timer runs while the model turns and not a tick longer; a key press starts it again, and
// a hidden window runs none.
TEST_F(ViewerIdleTimer, RunsOnlyWhileTheModelTurns) {
    FLTKObjectViewer& shown = *viewer;
    // Gives ticks left from the showing of the window time to run out, so that the test starts
    // with an idle viewer.
    testing_support::pumpEvents(0.05);
    EXPECT_FALSE(shown.ticking());
    EXPECT_FALSE(Fl::has_timeout(FLTKObjectViewer::tick, &shown));

    // Stands for an idle time of five seconds. If the key press did not set the clock anew, the
    // first tick would turn the model by 450 degrees.
    shown.lastTick = std::chrono::steady_clock::now() - std::chrono::seconds(5);
    const auto pressed = std::chrono::steady_clock::now();
    send(shown, FL_KEYDOWN, 'd');
    ASSERT_TRUE(Fl::has_timeout(FLTKObjectViewer::tick, &shown));
    // The stand-still is not one long step.
    EXPECT_GE(shown.lastTick, pressed);
    // A tenth of a second at ninety degrees a second.
    shown.lastTick = std::chrono::steady_clock::now() - std::chrono::milliseconds(100);
    FLTKObjectViewer::tick(&shown);
    // 100 ms give 9 degrees. The upper limit of 12 leaves about 33 ms for delays between setting
    // lastTick and the tick.
    EXPECT_GT(shown.targetRotation.y, 8.9f);
    EXPECT_LT(shown.targetRotation.y, 12.0f);

    send(shown, FL_KEYUP, 'd');
    // Still easing towards the target: the timer goes on.
    FLTKObjectViewer::tick(&shown);
    EXPECT_TRUE(shown.ticking());
    // Puts the rotation 0.005 degrees short of its target, within the hundredth of a degree at
    // which easing ends, so that one more tick has to stop the timer.
    shown.rotation = shown.targetRotation - glm::vec3(0.0f, 0.005f, 0.0f);
    FLTKObjectViewer::tick(&shown);
    EXPECT_FALSE(shown.ticking());

    // A key that turns nothing starts no timer.
    send(shown, FL_KEYDOWN, 'x');
    EXPECT_FALSE(shown.ticking());
    send(shown, FL_KEYDOWN, 'w');
    EXPECT_TRUE(shown.ticking());
    // The 'w' key is still held here, so the model would have reason to turn on; hiding must stop
    // the timer all the same.
    shown.hide();
    testing_support::pumpEvents(0.05);
    EXPECT_FALSE(shown.ticking());
}

// A case describes one change and whether it must lead to a redraw. The result of change tells the
// test whether to run a tick: rotation is moved on by the tick, while mouse handling has to ask
// for its redraw itself.
struct RedrawCase {
    std::string name;
    // Changes (or leaves) what the shown viewer would draw; true when it calls for a tick.
    std::function<bool(FLTKObjectViewer&)> change;
    bool redrawn;
};

class ViewerRedraw : public ShownViewer, public testing::WithParamInterface<RedrawCase> {
protected:
    // Draws what is pending so that nothing is marked as needing a redraw.
    void settle() {
        // The draw is forced first and the flush then deals with what it left pending. Damage
        // remaining from the load would otherwise be taken for the effect of the change under
        // test.
        testing_support::drawNow(*viewer);
        Fl::flush();
    }
};

// The view is drawn again when what it shows changes, and an idle view is not.
TEST_P(ViewerRedraw, RedrawsOnlyWhenTheViewChanges) {
    viewer->model->load(fixture("box_x10_to_30_binary.stl"));
    settle();
    ASSERT_EQ(viewer->damage(), 0);
    const bool ticks = GetParam().change(*viewer);
    if (ticks) {
        // Called directly and not left to the timer, so that one tick has surely run when the
        // damage is looked at.
        FLTKObjectViewer::tick(viewer.get());
    }
    EXPECT_EQ(viewer->damage() != 0, GetParam().redrawn);
    // Drawing what was asked for settles the view again.
    testing_support::pumpEvents(0.05);
    Fl::flush();
    // Looked at just for the cases without a change. In the others a held key or an unfinished
    // easing may rightly have asked for the next picture already.
    if (!GetParam().redrawn) {
        EXPECT_EQ(viewer->damage(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ViewerRedraw,
    testing::Values(RedrawCase{"IdleView", [](FLTKObjectViewer&) { return true; }, false},
                    RedrawCase{"HeldKey",
                               [](FLTKObjectViewer& viewer) {
                                   send(viewer, FL_KEYDOWN, 'w');
                                   return true;
                               },
                               true},
                    RedrawCase{"HeldKeyWithoutEffect",
                               [](FLTKObjectViewer& viewer) {
                                   send(viewer, FL_KEYDOWN, 'x');
                                   return true;
                               },
                               false},
                    RedrawCase{"EasingRotation",
                               [](FLTKObjectViewer& viewer) {
                                   // 0.02 degrees is above the hundredth of a degree at which the
                                   // easing counts as finished, so the tick must move the model
                                   // and redraw. The next case takes 0.009, just below it.
                                   viewer.targetRotation =
                                       viewer.rotation + glm::vec3(0.0f, 0.0f, 0.02f);
                                   return true;
                               },
                               true},
                    RedrawCase{"RotationWithinAHundredthOfADegree",
                               [](FLTKObjectViewer& viewer) {
                                   viewer.targetRotation =
                                       viewer.rotation + glm::vec3(0.0f, 0.009f, 0.0f);
                                   return true;
                               },
                               false},
                    RedrawCase{"Drag",
                               [](FLTKObjectViewer& viewer) {
                                   // The push sets the point the drag is measured from, and the 20
                                   // pixels after it are the change. No tick is asked for: the
                                   // drag event itself must mark the view for drawing.
                                   Fl::e_x = 100;
                                   Fl::e_y = 100;
                                   send(viewer, FL_PUSH, FL_Button + FL_LEFT_MOUSE);
                                   Fl::e_x = 120;
                                   send(viewer, FL_DRAG, FL_Button + FL_LEFT_MOUSE);
                                   return false;
                               },
                               true},
                    RedrawCase{"Wheel",
                               [](FLTKObjectViewer& viewer) {
                                   Fl::e_dy = 1;
                                   send(viewer, FL_MOUSEWHEEL);
                                   // FLTK's event variables outlive the event, so the wheel step
                                   // is put back to zero for whatever is handled next.
                                   Fl::e_dy = 0;
                                   return false;
                               },
                               true},
                    RedrawCase{"NewModel",
                               [](FLTKObjectViewer& viewer) {
                                   viewer.model->load(fixture("cube_without_normals.obj"));
                                   return true;
                               },
                               true}),
    testing_support::CaseName());

using ViewerMouse = ShownViewer;

struct DragCase {
    std::string name;
    // The button and the modifiers of the push and the drag, as send takes them.
    int buttonAndKeys;
    bool orbits;
};

class ViewerDrag : public ShownViewer, public testing::WithParamInterface<DragCase> {};

// Push and drag are sent with the same button and modifiers. Beside the camera, the test checks
// that a push takes the keyboard focus, without which the viewer's keys would go elsewhere, and
// that the last pointer position follows the drag.
TEST_P(ViewerDrag, LeftButtonOrbitsAndTheOthersOrShiftPan) {
    const int pressed = FL_Button + GetParam().buttonAndKeys;
    // A fresh Camera equals the global one at this point because SetUp has just reset it, so it
    // serves as the record of the state before the drag.
    const Camera start;
    Fl::e_x = 100;
    Fl::e_y = 100;
    EXPECT_EQ(send(*viewer, FL_PUSH, pressed), 1);
    EXPECT_EQ(Fl::focus(), viewer.get());
    EXPECT_FLOAT_EQ(lastMouseX, 100.0f);
    Fl::e_x = 200;
    Fl::e_y = 50;
    EXPECT_EQ(send(*viewer, FL_DRAG, pressed), 1);
    EXPECT_FLOAT_EQ(lastMouseX, 200.0f);
    EXPECT_FLOAT_EQ(lastMouseY, 50.0f);
    if (GetParam().orbits) {
        // 100 to the right and 50 up, at 0.4 degrees a pixel: the eye goes round to the left
        // and down, about the same centre.
        EXPECT_FLOAT_EQ(camera.yaw, start.yaw - 40.0f);
        EXPECT_FLOAT_EQ(camera.pitch, start.pitch - 20.0f);
        EXPECT_EQ(camera.target, start.target);
    } else {
        EXPECT_FLOAT_EQ(camera.yaw, start.yaw);
        EXPECT_FLOAT_EQ(camera.pitch, start.pitch);
        // The centre follows the pointer: 100 to the right and 50 up.
        const glm::ivec2 centre = pixelOf(start.target);
        // The old centre is projected through the camera as it is after the pan. It began in the
        // middle of the 500 x 580 view, at 250, 290, and must now be at about 350, 240; two pixels
        // are allowed because pixelOf cuts off fractions.
        EXPECT_NEAR(centre.x, 250 + 100, 2);
        EXPECT_NEAR(centre.y, 290 - 50, 2);
    }
    send(*viewer, FL_RELEASE, pressed);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ViewerDrag,
                         testing::Values(DragCase{"Left", FL_LEFT_MOUSE, true},
                                         DragCase{"Middle", FL_MIDDLE_MOUSE, false},
                                         DragCase{"Right", FL_RIGHT_MOUSE, false},
                                         DragCase{"ShiftAndLeft", FL_SHIFT + FL_LEFT_MOUSE, false}),
                         testing_support::CaseName());

TEST_F(ViewerMouse, TheWheelZoomsWithinOneToNinetyDegrees) {
    Fl::e_dy = 1;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(send(*viewer, FL_MOUSEWHEEL), 1);
    }
    // One degree a notch: ten notches from the start value of 45 give 55. A hundred notches the
    // other way would lead to -45, so the value must stop at 1.
    EXPECT_FLOAT_EQ(camera.zoom, 55.0f);
    Fl::e_dy = -1;
    for (int i = 0; i < 100; ++i) {
        send(*viewer, FL_MOUSEWHEEL);
    }
    EXPECT_FLOAT_EQ(camera.zoom, 1.0f);
    Fl::e_dy = 0;
}

// The middle of the model's pixels on a plain background.
glm::vec2 modelMiddle(const testing_support::WindowPixels& pixels) {
    // Averages the places of the model's pixels, so the result is the middle of the visible area
    // and not that of its bounding box.
    glm::dvec2 sum(0.0);
    long count = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (!isBackground(pixels.at(x, y))) {
                sum += glm::dvec2(x, y);
                ++count;
            }
        }
    }
    // Without a single model pixel there is nothing to divide by, and (-1, -1) is returned, which
    // no real pixel can give. The caller tests for x >= 0 before it uses the value.
    return count == 0 ? glm::vec2(-1.0f) : glm::vec2(sum / static_cast<double>(count));
}

// Drags by `distance` pixels to the right in steps of ten, as a hand does.
void dragRight(FLTKObjectViewer& viewer, int buttonAndKeys, int distance) {
    const int pressed = FL_Button + buttonAndKeys;
    Fl::e_x = 150;
    Fl::e_y = 300;
    send(viewer, FL_PUSH, pressed);
    // A distance of 200 sends 20 drags. One that is no multiple of ten ends at the last full step:
    // 25 would move by 20.
    for (int moved = 10; moved <= distance; moved += 10) {
        Fl::e_x = 150 + moved;
        send(viewer, FL_DRAG, pressed);
    }
    send(viewer, FL_RELEASE, pressed);
}

TEST_F(ViewerMouse, OrbitKeepsTheModelInTheMiddleAndPanCarriesItWithThePointer) {
    viewer->model->load(fixture("box_x10_to_30_binary.stl"));
    const glm::vec2 atStart = modelMiddle(frame());
    ASSERT_GE(atStart.x, 0.0f);
    dragRight(*viewer, FL_LEFT_MOUSE, 200);
    const glm::vec2 orbited = modelMiddle(frame());
    testing_support::saveScreenshot(*viewer, "viewer-orbited-200-pixels");
    // The drag of 200 pixels turns the eye by 80 degrees at 0.4 degrees a pixel. The box looks
    // different from there, so its middle is required to lie in the middle third of the view and
    // not on an exact pixel.
    EXPECT_GT(orbited.x, viewer->w() / 3.0f);
    EXPECT_LT(orbited.x, viewer->w() * 2.0f / 3.0f);
    EXPECT_GT(orbited.y, viewer->h() / 3.0f);
    EXPECT_LT(orbited.y, viewer->h() * 2.0f / 3.0f);
    // The box turned: another face is seen, not the same picture.
    EXPECT_NE(camera.yaw, Camera().yaw);

    for (int button : {FL_RIGHT_MOUSE, FL_MIDDLE_MOUSE}) {
        // Each button starts from the same view; otherwise the second pan would be added to the
        // first and the comparison with atStart would mean nothing.
        viewer->resetView();
        dragRight(*viewer, button, 200);
        const glm::vec2 panned = modelMiddle(frame());
        EXPECT_GT(panned.x - atStart.x, 200 / 4) << button;
        EXPECT_NEAR(panned.y, atStart.y, 5.0f) << button;
    }
}

TEST_F(ViewerMouse, WiderFieldOfViewDrawsTheModelSmaller) {
    viewer->model->load(fixture("box_x10_to_30_binary.stl"));
    const auto countModelPixels = [](const testing_support::WindowPixels& pixels) {
        int count = 0;
        // Looks at one pixel in sixteen, which is enough because just the ratio of two counts made
        // the same way is compared.
        for (int y = 0; y < pixels.height(); y += 4) {
            for (int x = 0; x < pixels.width(); x += 4) {
                count += isBackground(pixels.at(x, y)) ? 0 : 1;
            }
        }
        return count;
    };
    const int atStart = countModelPixels(frame());
    Fl::e_dy = 1;
    for (int i = 0; i < 30; ++i) {
        send(*viewer, FL_MOUSEWHEEL);
    }
    Fl::e_dy = 0;
    const int wider = countModelPixels(frame());
    // Thirty notches widen the view from 45 to 75 degrees. Lengths shrink by about tan(22.5) /
    // tan(37.5) = 0.54 and areas to some 0.29, well under the limit of two thirds. The first check
    // keeps an empty start picture from making the comparison meaningless.
    EXPECT_GT(atStart, 0);
    EXPECT_LT(wider, atStart * 2 / 3);
}

TEST(ViewerInAWindow, DrawsTheLoadedModelWhereTheMainWindowPlacesIt) {
    camera = Camera();
    Fl_Double_Window window(1010, 710, "Meshkeep");
    // Created between the window's constructor and end(), so FLTK makes it a child of the window,
    // which deletes it with itself; deleting it here as well would free it twice.
    FLTKObjectViewer* viewer = new FLTKObjectViewer(500, 30, 500, 580);
    viewer_testing::showModelAlone(*viewer);
    window.end();
    testing_support::showAndWait(window);
    viewer->model->load(fixture("cube_without_normals.obj"));
    testing_support::drawNow(*viewer);
    const testing_support::WindowPixels pixels(window);
    // The picture is of the whole window, so places in the viewer are shifted by its corner at
    // 500, 30. These two points lie five pixels within its corners, as it ends at 1000, 610.
    EXPECT_TRUE(isBackground(pixels.at(505, 35))) << describe(pixels.at(505, 35));
    EXPECT_TRUE(isBackground(pixels.at(995, 605))) << describe(pixels.at(995, 605));
    // Outside the viewer: the window's own grey.
    const Pixel grey = pixels.at(250, 650);
    // In the test background blue is far above red, so equal channels show that the viewer has not
    // painted outside its own area.
    EXPECT_EQ(grey.red, grey.blue);
    const glm::ivec2 centre = viewer_testing::pixelIn(*viewer, glm::vec3(0.0f));
    const Pixel lit = pixels.at(500 + centre.x, 30 + centre.y);
    EXPECT_GT(lit.red, kLitFull) << describe(lit);
    EXPECT_GT(lit.red, lit.green + 60) << describe(lit);
    const auto screenshot = testing_support::saveScreenshot(window, "viewer-in-main-window-place");
    EXPECT_TRUE(std::filesystem::exists(screenshot));
}

struct CorpusCase {
    std::string name;
    std::string file;
    size_t meshes;
};

class ViewerCorpus : public ShownViewer, public testing::WithParamInterface<CorpusCase> {};

// Skips itself where the corpus folder is absent, so the other tests can run on a machine without
// it.
TEST_P(ViewerCorpus, RealFileIsDrawnAboutTheCentre) {
    const std::filesystem::path corpus(MESHKEEP_CORPUS_DIR);
    if (!std::filesystem::is_directory(corpus)) {
        GTEST_SKIP() << "No model corpus at " << corpus.string();
    }
    CapturedStream output(std::cout);
    viewer->model->load((corpus / GetParam().file).string());
    EXPECT_EQ(viewer->model->meshes.size(), GetParam().meshes);
    const auto pixels = frame();
    // Drawn on both sides of where the origin lands (a ring has its hole there), on one of the
    // rows about it (a grid of objects may have a gap on the origin's own row).
    const glm::ivec2 centre = pixelOf(glm::vec3(0.0f));
    bool bothSides = false;
    // Searches up to 21 rows and stops at the first that has model pixels on both sides. Left and
    // right start anew for each row, because a left part in one row and a right part in another
    // would not show that the model lies about the centre.
    for (int y = centre.y - 10; y <= centre.y + 10 && !bothSides; ++y) {
        bool left = false;
        bool right = false;
        for (int x = 0; x < pixels.width(); ++x) {
            const bool model = !isBackground(pixels.at(x, y));
            left = left || (model && x < centre.x);
            right = right || (model && x > centre.x);
        }
        bothSides = left && right;
    }
    EXPECT_TRUE(bothSides);
    testing_support::saveScreenshot(*viewer, "viewer-corpus-" + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ViewerCorpus,
    testing::Values(CorpusCase{"CalibrationCube",
                               "printers/voron/v2/Test_Prints/Voron_Design_Cube_v7.stl", 1},
                    CorpusCase{"NonFiniteCorners", "malformed/stl/binary_nan_inf_vertices.stl", 1},
                    CorpusCase{"FarFromTheOrigin", "openscad/tests/far-out-ring.stl", 1},
                    CorpusCase{"TexturedSpider", "assimp-tests/obj/spider/spider.obj", 19},
                    CorpusCase{"HundredObjects", "online3dviewer/obj/hundred_cubes.obj", 100}),
    testing_support::CaseName());

// The share of the render area the model covers, and whether a band along its edges is clear.
struct Coverage {
    double share = 0.0;
    bool edgesClear = true;
};

// Counts whatever is not background as model, which needs the plate grid and the axis cross to be
// hidden as ShownViewer leaves them. A model pixel within band pixels of an edge clears edgesClear
// for good, since the model may then be cut off there.
Coverage coverageOf(const testing_support::WindowPixels& pixels, int band = 4) {
    Coverage coverage;
    long model = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (isBackground(pixels.at(x, y))) {
                continue;
            }
            ++model;
            const bool nearEdge =
                x < band || y < band || x >= pixels.width() - band || y >= pixels.height() - band;
            coverage.edgesClear = coverage.edgesClear && !nearEdge;
        }
    }
    // The area is that of the picture as read: in a view of 500 x 580 = 290,000 pixels a share of
    // 0.10 means 29,000 model pixels.
    coverage.share = static_cast<double>(model) / (pixels.width() * pixels.height());
    return coverage;
}

struct FramedCase {
    std::string name;
    // Under the viewer fixtures, or with a leading '@' under the corpus.
    std::string file;
    // The least share of the view the model must cover. It is lower for shapes that are thin or
    // full of holes, which cover little even when they are framed well.
    double share;
};

std::string framedPath(const std::string& file) {
    // The leading '@' is a mark and not part of the path: "@a/b.stl" becomes the corpus folder
    // followed by "/a/b.stl", while a name without it goes through fixture().
    return file[0] == '@' ? std::string(MESHKEEP_CORPUS_DIR) + "/" + file.substr(1) : fixture(file);
}

class ViewerFraming : public ShownViewer, public testing::WithParamInterface<FramedCase> {};

TEST_P(ViewerFraming, ModelAppearsWholeAndFillsMuchOfTheView) {
    const std::string path = framedPath(GetParam().file);
    // Just the cases marked with '@' depend on the corpus, so the framing fixtures are still
    // tested without it.
    if (GetParam().file[0] == '@' && !std::filesystem::is_directory(MESHKEEP_CORPUS_DIR)) {
        GTEST_SKIP() << "No model corpus at " << MESHKEEP_CORPUS_DIR;
    }
    viewer->model->load(path);
    ASSERT_FALSE(viewer->model->meshes.empty());
    const auto pixels = frame();
    const Coverage coverage = coverageOf(pixels);
    testing_support::saveScreenshot(*viewer, "viewer-framed-" + GetParam().name);
    // The two limits work against each other: clear edges rule out a model scaled too large, the
    // least share one scaled too small.
    EXPECT_TRUE(coverage.edgesClear) << "the model reaches the edge of the view";
    EXPECT_GE(coverage.share, GetParam().share);
    EXPECT_GT(viewer->model->triangleCount, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ViewerFraming,
    testing::Values(
        FramedCase{"FarFromTheOrigin", "framing/far_box.stl", 0.10},
        FramedCase{"ThreeHundredMillimetres", "framing/box_300mm.stl", 0.10},
        FramedCase{"FiveHundredthsOfAUnit", "framing/box_0_05_units.stl", 0.10},
        FramedCase{"FourObjects", "framing/four_objects.obj", 0.10},
        FramedCase{"XCarriage", "@printers/prusa/mk3/x-carriage.stl", 0.10},
        FramedCase{"VoronCube", "@printers/voron/v2/Test_Prints/Voron_Design_Cube_v7.stl", 0.10},
        FramedCase{"ADriveFrame", "@printers/voron/v0/A_Drive_Frame_Upper_x1.stl", 0.10},
        // A grill is mostly holes, a ring and a spider are thin.
        FramedCase{"FanGrill", "@printers/voron/v2/Skirts/[a]_fan_grill_a_x2.stl", 0.05},
        FramedCase{"MiniSBBowden", "@printers/voron/v0/Toolheads/MiniSB_Bowden_ECAS04.STL", 0.10},
        FramedCase{"FarOutRing", "@openscad/tests/far-out-ring.stl", 0.03},
        FramedCase{"TexturedSpider", "@assimp-tests/obj/spider/spider.obj", 0.03}),
    testing_support::CaseName());

// Builds the second file from the first by rewriting its corner coordinates, so the two models
// differ in nothing but unit and place and their pictures can be compared pixel by pixel.
TEST_F(ViewerFraming, SameShapeInOtherUnitsAndPlaceLooksTheSame) {
    viewer->model->load(fixture("box_x10_to_30_binary.stl"));
    const auto inMillimetres = frame();
    // The same box in metres, a kilometre away.
    testing_support::TemporaryFolder folder;
    std::ofstream stl(folder / "box_in_metres.stl");
    std::ifstream original(fixture("box_x10_to_30_binary.stl"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    // A binary STL has an 80-byte header and a 4-byte count, then 50 bytes a triangle: a normal
    // and three corners of 12 bytes each and 2 bytes more. The condition leaves out a record that
    // is cut short.
    for (std::size_t offset = 84; offset + 50 <= bytes.size(); offset += 50) {
        // Counting from 1 skips the normal, which scaling and shifting leave as it is. Corner 2
        // with c = 1 is the y of the second corner, at byte 24 + 4 = 28 of the record.
        for (int corner = 1; corner <= 3; ++corner) {
            for (int c = 0; c < 3; ++c) {
                float value = 0.0f;
                // Copied as bytes because the floats are not aligned: the second record starts at
                // 134, which is no multiple of four.
                std::memcpy(&value, bytes.data() + offset + 12 * corner + 4 * c, 4);
                // Millimetres become metres, and x alone is moved by a kilometre: x = 10 turns
                // into 1000.01, y = 10 into 0.01.
                value = value * 0.001f + (c == 0 ? 1000.0f : 0.0f);
                std::memcpy(bytes.data() + offset + 12 * corner + 4 * c, &value, 4);
            }
        }
    }
    stl.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the load, so that the buffered bytes are in the file when it is read.
    stl.close();
    viewer->model->load((folder / "box_in_metres.stl").string());
    const auto inMetres = frame();
    const auto alike = [](const Pixel& a, const Pixel& b) {
        return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 &&
               std::abs(a.blue - b.blue) <= 2;
    };
    int different = 0;
    // The outermost pixels are left out because the search below looks one pixel to each side and
    // would leave the picture there.
    for (int y = 1; y + 1 < inMetres.height(); ++y) {
        for (int x = 1; x + 1 < inMetres.width(); ++x) {
            // Rounding may move an edge by a pixel (a float holds a kilometre to 0.06 mm), not
            // the light on the faces: a pixel differs when none about it is alike.
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy) {
                for (int dx = -1; dx <= 1 && !matched; ++dx) {
                    matched = alike(inMillimetres.at(x + dx, y + dy), inMetres.at(x, y));
                }
            }
            different += matched ? 0 : 1;
        }
    }
    EXPECT_LT(different, 100);
    // Two pictures of nothing but background would be alike as well, so the model must be seen to
    // cover part of the view.
    EXPECT_GT(coverageOf(inMetres).share, 0.10);
}

TEST_F(ShownViewer, HundredObjectsAreDrawnApart) {
    const std::string path =
        std::string(MESHKEEP_CORPUS_DIR) + "/online3dviewer/obj/hundred_cubes.obj";
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "No model corpus at " << MESHKEEP_CORPUS_DIR;
    }
    viewer->model->load(path);
    ASSERT_EQ(viewer->model->meshes.size(), 100u);
    // The cubes stand in a square on the plate: from above its columns are seen apart.
    viewer->lookFrom(ViewSide::Top);
    const auto pixels = frame();
    testing_support::saveScreenshot(*viewer, "viewer-hundred-cubes");
    // Rows near the middle of the model cross its ten columns of cubes with background between
    // them (drawn on top of each other they would be one cube).
    const glm::ivec2 centre = pixelOf(glm::vec3(0.0f));
    int mostRuns = 0;
    // Takes the best of 31 rows, since a single row may fall into a gap between two rows of cubes
    // and cross none.
    for (int y = centre.y - 15; y <= centre.y + 15; ++y) {
        int runs = 0;
        bool inside = false;
        for (int x = 0; x < pixels.width(); ++x) {
            const bool model = !isBackground(pixels.at(x, y));
            // Counts the steps from background to model: a row that goes background, model, model,
            // background, model has two runs. Ten touching cubes would count as one.
            runs += model && !inside ? 1 : 0;
            inside = model;
        }
        mostRuns = std::max(mostRuns, runs);
    }
    EXPECT_EQ(mostRuns, 10);
    EXPECT_TRUE(coverageOf(pixels).edgesClear);
}

// Reads the pixels of the view as a fresh load of `file` from the start view shows them.
class ViewerStartView : public ShownViewer {
protected:
    // Disturbs whatever a reset has to restore: the drag orbits, twelve notches take the zoom from
    // 45 to 33, and rotation and target are set apart so that an easing is under way as well.
    void turnZoomAndLookAround() {
        Fl::e_x = 100;
        Fl::e_y = 100;
        send(*viewer, FL_PUSH, FL_Button + FL_LEFT_MOUSE);
        Fl::e_x = 260;
        Fl::e_y = 40;
        send(*viewer, FL_DRAG, FL_Button + FL_LEFT_MOUSE);
        Fl::e_dy = -1;
        for (int i = 0; i < 12; ++i) {
            send(*viewer, FL_MOUSEWHEEL);
        }
        Fl::e_dy = 0;
        viewer->targetRotation = glm::vec3(40.0f, -70.0f, 15.0f);
        viewer->rotation = glm::vec3(30.0f, -50.0f, 10.0f);
        // Makes sure that the wheel had an effect. A fatal assertion ends just this helper and not
        // the test that called it.
        ASSERT_NE(camera.zoom, 45.0f);
    }

    // Demands equality without tolerance, which is possible because both pictures come from the
    // same viewer and model. Differences are counted, so a failure gives one number and not a
    // message for each pixel.
    void expectSamePixels(const testing_support::WindowPixels& actual,
                          const testing_support::WindowPixels& expected) {
        int different = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const Pixel a = actual.at(x, y);
                const Pixel b = expected.at(x, y);
                different += a.red != b.red || a.green != b.green || a.blue != b.blue ? 1 : 0;
            }
        }
        EXPECT_EQ(different, 0);
    }
};

TEST_F(ViewerStartView, NextFileAndTheResetKeysShowTheStartViewAgain) {
    viewer->model->load(fixture("box_x10_to_30_binary.stl"));
    const auto fresh = frame();
    ASSERT_GT(coverageOf(fresh).share, 0.10);

    // First another file is loaded from a disturbed view, then the first file again. Just the
    // second picture can be compared with fresh, so the first load is checked by zoom and
    // rotation.
    turnZoomAndLookAround();
    viewer->model->load(fixture("tetrahedron_ascii.stl"));
    EXPECT_FLOAT_EQ(camera.zoom, 45.0f);
    EXPECT_EQ(viewer->rotation, glm::vec3(0.0f));
    turnZoomAndLookAround();
    viewer->model->load(fixture("box_x10_to_30_binary.stl"));
    expectSamePixels(frame(), fresh);

    for (int key : {int('r'), int(FL_Home)}) {
        turnZoomAndLookAround();
        const auto turned = coverageOf(frame());
        // Shows that the disturbance is visible. If the turned view looked like the fresh one,
        // equal pixels after the key would prove nothing.
        EXPECT_NE(turned.share, coverageOf(fresh).share);
        EXPECT_EQ(send(*viewer, FL_KEYDOWN, key), 1);
        send(*viewer, FL_KEYUP, key);
        EXPECT_EQ(viewer->targetRotation, glm::vec3(0.0f));
        expectSamePixels(frame(), fresh);
    }
}

TEST_F(ViewerDrawing, MaterialsDiffuseColourReachesThePixels) {
    viewer->model->load(fixture("colours/blue_box.obj"));
    const glm::ivec2 centre = pixelOf(glm::vec3(0.0f));
    const Pixel blue = frame().at(centre.x, centre.y);
    // Kd 0.1 0.2 0.9, lit: blue well above green above red.
    EXPECT_GT(blue.blue, kLitTexel) << describe(blue);
    // The material has 4.5 times as much blue as green and twice as much green as red. The limits
    // ask for less, as the light alters the values, but keep the order.
    EXPECT_GT(blue.blue, blue.green * 3) << describe(blue);
    EXPECT_GT(blue.green, blue.red) << describe(blue);
    testing_support::saveScreenshot(*viewer, "viewer-kd-colour");

    // A model without a material colour that follows has the viewer's own colour again.
    viewer->model->load(fixture("tetrahedron_ascii.stl"));
    viewer->model->load(fixture("cube_without_normals.obj"));
    const Pixel plain = frame().at(centre.x, centre.y);
    EXPECT_GT(plain.red, kLitFull) << describe(plain);
    EXPECT_GT(plain.green, plain.blue + 20) << describe(plain);
}

// The stored path keeps the backslashes as the material file writes them, so they must be dealt
// with when the image is opened. The green centre shows that the image was really found and used.
TEST_F(ViewerDrawing, TexturePathWrittenWithBackslashesLoadsItsTexture) {
    CapturedStream output(std::cout);
    viewer->model->load(fixture("colours/backslash_cube.obj"));
    EXPECT_EQ(output.text().find("Texture failed to load"), std::string::npos) << output.text();
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    ASSERT_EQ(viewer->model->meshes[0].textures.size(), 1u);
    EXPECT_EQ(viewer->model->meshes[0].textures[0].path, ".\\textures\\paint.png");
    const glm::ivec2 centre = pixelOf(glm::vec3(0.0f));
    const Pixel green = frame().at(centre.x, centre.y);
    EXPECT_GT(green.green, kLitTexel) << describe(green);
    EXPECT_LT(green.red, 40) << describe(green);
}

}  // namespace
