/*
 * Checks what meshes and textures leave in OpenGL by asking GL itself: attribute layouts, buffer
 * sizes, texture bindings, pixel data and which names still exist. The tests run inside a shown
 * viewer whose context is made current first, because creating, querying and releasing GL objects
 * all depend on it. Meshes are built from vertex lists or from a loader's scene data, and large
 * ones are split into parts with their own arrays and buffers. The last group loads model files by
 * two routes and expects the same vertices, indices and picture from both.
 */
#include <stb_image.h>

#include <iostream>
#include <utility>
#include <vector>

#include "support/TestSupport.h"
#include "viewer/Model.h"
#include "viewer/ViewerGuiFixture.h"

namespace {

using testing_support::CapturedStream;
using testing_support::TemporaryFolder;
using viewer_testing::fixture;

class MeshOnGpu : public viewer_testing::ShownViewer {
protected:
    void SetUp() override {
        ShownViewer::SetUp();
        // GL calls act on the context current on this thread, and the meshes in these tests create
        // their buffers as they are constructed.
        makeCurrent();
    }
};

// A vertex in the plane z = 0 facing +z. Its remaining fields keep the defaults of Vertex.
Vertex corner(float x, float y) {
    Vertex vertex;
    vertex.position = glm::vec3(x, y, 0.0f);
    vertex.normal = glm::vec3(0.0f, 0.0f, 1.0f);
    return vertex;
}

TEST_F(MeshOnGpu, UploadDescribesEveryAttributeOfTheVertexLayout) {
    const Mesh mesh({corner(0, 0), corner(1, 0), corner(0, 1)}, {0, 1, 2}, {});
    struct Attribute {
        GLuint location;
        GLint components;
        GLenum type;
        bool integer;
        size_t offset;
    };
    // Each offset is the sum of the sizes before it, at four bytes a component: 3 floats end at
    // 12, 3 more at 24, 2 at 32, 3 at 44, 3 at 56, 4 ints at 72 and 4 floats at 88, which is the
    // stride checked below. A field added to or moved within Vertex changes this table.
    const Attribute expected[] = {{0, 3, GL_FLOAT, false, 0},  {1, 3, GL_FLOAT, false, 12},
                                  {2, 2, GL_FLOAT, false, 24}, {3, 3, GL_FLOAT, false, 32},
                                  {4, 3, GL_FLOAT, false, 44}, {5, 4, GL_INT, true, 56},
                                  {6, 4, GL_FLOAT, false, 72}};
    // The element buffer binding and the attribute settings belong to the vertex array, so the
    // queries below answer for this mesh only while its array is bound.
    glBindVertexArray(mesh.vao());
    GLint elementBuffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    EXPECT_EQ(static_cast<unsigned int>(elementBuffer), mesh.ebo());
    for (const Attribute& attribute : expected) {
        GLint value = 0;
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        EXPECT_EQ(value, GL_TRUE) << attribute.location;
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &value);
        EXPECT_EQ(value, attribute.components) << attribute.location;
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
        EXPECT_EQ(static_cast<GLenum>(value), attribute.type) << attribute.location;
        // True only for attributes set through the integer call. Set the ordinary way, the four
        // ints would reach the shader converted to floats.
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &value);
        EXPECT_EQ(value != 0, attribute.integer) << attribute.location;
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &value);
        EXPECT_EQ(value, 88) << attribute.location;
        // This is the buffer that was bound when the attribute was described, not the one bound
        // now.
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &value);
        EXPECT_EQ(static_cast<unsigned int>(value), mesh.vbo()) << attribute.location;
        void* pointer = nullptr;
        glGetVertexAttribPointerv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        // GL hands the offset back as a pointer, though it is a byte count into the buffer, hence
        // the cast.
        EXPECT_EQ(reinterpret_cast<size_t>(pointer), attribute.offset) << attribute.location;
    }
    glBindVertexArray(0);
}

TEST_F(MeshOnGpu, ReleasesTheArraysAndBuffersOfEveryPartWhenItGoes) {
    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
    for (unsigned int t = 0; t < 3; ++t) {
        const float x = static_cast<float>(t);
        // The triangles share no vertices, so three of them give nine vertices with the indices 0
        // to 8, and they can be split without copying a corner.
        for (const Vertex& vertex : {corner(x, 0), corner(x + 1, 0), corner(x, 1)}) {
            // Taken before the vertex is added, when the size is still the index this vertex will
            // get.
            indices.push_back(static_cast<unsigned int>(vertices.size()));
            vertices.push_back(vertex);
        }
    }
    std::vector<unsigned int> arrays;
    std::vector<unsigned int> buffers;
    {
        std::vector<Mesh> made;
        // A buffer holds one triangle's vertices: a part for each triangle.
        made.emplace_back(vertices, indices, std::vector<Texture>{}, 3 * sizeof(Vertex));
        // Moving out and then clearing the vector destroys the moved-from mesh while its successor
        // lives. A move that left the names behind would delete the buffers at that point, and the
        // checks below would notice.
        const Mesh mesh = std::move(made.front());
        made.clear();
        ASSERT_EQ(mesh.parts.size(), 3u);
        for (const MeshPart& part : mesh.parts) {
            // The names are noted as plain numbers because the parts that own them are gone by the
            // time the release is checked.
            arrays.push_back(part.vao.name());
            buffers.push_back(part.vbo.name());
            buffers.push_back(part.ebo.name());
        }
        for (const unsigned int name : arrays) {
            EXPECT_TRUE(glIsVertexArray(name)) << name << " went with the moved-from mesh";
        }
        for (const unsigned int name : buffers) {
            EXPECT_TRUE(glIsBuffer(name)) << name << " went with the moved-from mesh";
        }
    }
    // The mesh has left its scope, and with it the three arrays and six buffers, two for each
    // part.
    for (const unsigned int name : arrays) {
        EXPECT_FALSE(glIsVertexArray(name)) << name;
    }
    for (const unsigned int name : buffers) {
        EXPECT_FALSE(glIsBuffer(name)) << name;
    }
}

TEST_F(MeshOnGpu, VertexColoursStayWithTheirVerticesInEveryPartAndGoWithTheMesh) {
    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
    std::vector<VertexColor> colors;
    for (unsigned int t = 0; t < 3; ++t) {
        const float x = static_cast<float>(t);
        for (const Vertex& vertex : {corner(x, 0), corner(x + 1, 0), corner(x, 1)}) {
            indices.push_back(static_cast<unsigned int>(vertices.size()));
            // Red is ten times the vertex index, 0 to 80 over the nine vertices, so each vertex
            // has its own colour and a swap or shift between parts would show.
            colors.emplace_back(static_cast<std::uint8_t>(10 * vertices.size()), 200, 7, 255);
            vertices.push_back(vertex);
        }
    }
    std::vector<unsigned int> colorBuffers;
    {
        // A buffer holds one triangle's vertices: a part for each triangle.
        const Mesh split(vertices, indices, std::vector<Texture>{}, 3 * sizeof(Vertex), colors);
        ASSERT_EQ(split.parts.size(), 3u);
        EXPECT_TRUE(split.vertexColors);
        // Comparing with the full list also checks that the parts' colours are read back in the
        // order of the original vertices.
        EXPECT_EQ(split.uploadedColors(), colors);
        for (const MeshPart& part : split.parts) {
            colorBuffers.push_back(part.colors.name());
            ASSERT_TRUE(glIsBuffer(part.colors.name()));
            glBindVertexArray(part.vao.name());
            GLint enabled = 0;
            // Location 7 follows the seven attributes of the vertex layout, and its data comes
            // from the part's separate colour buffer.
            glGetVertexAttribiv(7, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            EXPECT_EQ(enabled, 1);
            GLint normalized = 0;
            // Normalised bytes reach the shader as 0 to 1, so 200 arrives as about 0.78. Without
            // the flag it would arrive as 200.0.
            glGetVertexAttribiv(7, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
            EXPECT_EQ(normalized, 1);
        }
        glBindVertexArray(0);

        // The same from a loader's mesh without texture coordinates, written straight to GL.
        SceneMesh scene;
        for (const Vertex& vertex : vertices) {
            scene.positions.push_back(vertex.position);
        }
        scene.colors = colors;
        const Mesh direct(viewOf(scene), ModelFrame(), indices, {});
        EXPECT_TRUE(direct.vertexColors);
        // The scene has neither texture coordinates nor normals, yet it gets the layout with
        // normals. Colours do not force the whole-vertex layout.
        EXPECT_EQ(direct.parts.front().layout, VertexLayout::PositionNormal);
        EXPECT_EQ(direct.uploadedColors(), colors);

        const Mesh plain(vertices, indices, {});
        EXPECT_FALSE(plain.vertexColors);
        // Name 0 is no buffer at all: a mesh without colours does not create an empty one.
        EXPECT_EQ(plain.parts.front().colors.name(), 0u);
        EXPECT_TRUE(plain.uploadedColors().empty());
    }
    for (const unsigned int name : colorBuffers) {
        EXPECT_FALSE(glIsBuffer(name)) << name;
    }
}

TEST_F(MeshOnGpu, DrawNamesSamplersPerKindAndUnitsByPosition) {
    TemporaryFolder folder;
    const auto vertex = folder.write("v.vs",
                                     "#version 330 core\nlayout (location = 0) in vec3 aPos;\n"
                                     "void main() { gl_Position = vec4(aPos, 1.0); }\n");
    // A linker may drop uniforms that do not affect the result, and their location would then be
    // -1. That is why the shader mixes all three samplers and the flag into its colour.
    const auto fragment = folder.write(
        "f.fs",
        "#version 330 core\nout vec4 color;\nuniform sampler2D texture_diffuse1;\n"
        "uniform sampler2D texture_diffuse2;\nuniform sampler2D texture_specular1;\n"
        "uniform int hasDiffuseTexture;\n"
        "void main() { color = texture(texture_diffuse1, vec2(0)) + texture(texture_diffuse2, "
        "vec2(0)) + texture(texture_specular1, vec2(0)) * float(hasDiffuseTexture); }\n");
    const Shader shader(vertex.c_str(), fragment.c_str());
    // The same image is loaded three times to get three different names, so the check of the units
    // can tell them apart. These objects own the textures, while the mesh is given only their
    // numbers.
    const GlTexture textures[3] = {loadTexture("shared.png", fixture("shared")),
                                   loadTexture("shared.png", fixture("shared")),
                                   loadTexture("shared.png", fixture("shared"))};
    const unsigned int ids[3] = {textures[0].name(), textures[1].name(), textures[2].name()};
    const Mesh mesh({corner(0, 0), corner(1, 0), corner(0, 1)}, {0, 1, 2},
                    {{ids[0], "texture_diffuse", "a.png", ""},
                     {ids[1], "texture_diffuse", "b.png", ""},
                     {ids[2], "texture_specular", "c.png", ""}});
    shader.use();
    // A value the draw is not expected to leave behind: finding 1 afterwards proves that the draw
    // set the flag.
    shader.setInt("hasDiffuseTexture", 7);
    mesh.draw(shader);
    const auto uniform = [&](const char* name) {
        // Stays -1 if the uniform has no location, since the failed query writes nothing. That
        // cannot be mistaken for a texture unit.
        GLint value = -1;
        glGetUniformiv(shader.id(), glGetUniformLocation(shader.id(), name), &value);
        return value;
    };
    // The number in a sampler's name counts within its kind, while the unit counts through the
    // whole list. The specular image is therefore the first of its kind but sits on unit 2.
    EXPECT_EQ(uniform("texture_diffuse1"), 0);
    EXPECT_EQ(uniform("texture_diffuse2"), 1);
    EXPECT_EQ(uniform("texture_specular1"), 2);
    EXPECT_EQ(uniform("hasDiffuseTexture"), 1);
    for (GLenum unit = 0; unit < 3; ++unit) {
        // The 2D binding is kept for each unit separately, so the unit has to be selected before
        // it is asked.
        glActiveTexture(GL_TEXTURE0 + unit);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<unsigned int>(bound), ids[unit]) << unit;
    }
    glActiveTexture(GL_TEXTURE0);

    // A mesh without textures sets no sampler but says it has no diffuse image.
    const Mesh plain({corner(0, 0), corner(1, 0), corner(0, 1)}, {0, 1, 2}, {});
    // Another marker: 5 must survive the draw, because a mesh without textures has no business
    // with the samplers.
    shader.setInt("texture_specular1", 5);
    plain.draw(shader);
    EXPECT_EQ(uniform("texture_specular1"), 5);
    EXPECT_EQ(uniform("hasDiffuseTexture"), 0);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(static_cast<GLenum>(active), static_cast<GLenum>(GL_TEXTURE0));
}

TEST_F(MeshOnGpu, MeshWithoutIndicesDrawsNothing) {
    // With indices this triangle would lie around the middle of the view. The index list, the
    // second one, is left empty, so nothing of it may appear.
    viewer->model->replaceMeshes(
        {MeshData{{corner(-5, -5), corner(5, -5), corner(-5, 5)}, {}, {}, {}, {}, {}}},
        "/nowhere/model.obj");
    const auto pixels = frame();
    // Every tenth pixel both ways is enough to hit a triangle of this size. Blue at 255 stands for
    // the background.
    for (int y = 0; y < pixels.height(); y += 10) {
        for (int x = 0; x < pixels.width(); x += 10) {
            ASSERT_EQ(pixels.at(x, y).blue, 255) << x << "," << y;
        }
    }
}

// The format is both the internal format GL should report for the texture and the one its pixels
// are read back in.
struct ImageCase {
    std::string name;
    std::string file;
    GLenum format;
};

class ModelTextureImage : public viewer_testing::ShownViewer,
                          public testing::WithParamInterface<ImageCase> {};

// GL by default expects each row to start at a multiple of four bytes. Five RGB pixels take 15
// bytes and three grey-alpha pixels take 6, so an upload with that default would skip bytes after
// each row and shift the following ones.
TEST_P(ModelTextureImage, RowsThatAreNoMultipleOfFourBytesArriveIntact) {
    makeCurrent();
    const ImageCase& param = GetParam();
    const GlTexture texture = loadTexture(param.file.c_str(), fixture("images"));
    int width = 0;
    int height = 0;
    int channels = 0;
    // Asking for 0 channels keeps the number stored in the file, and the rows come back tightly
    // packed. That makes this the reference for what GL should hold.
    unsigned char* source =
        stbi_load(fixture("images/" + param.file).c_str(), &width, &height, &channels, 0);
    ASSERT_NE(source, nullptr);
    const std::vector<unsigned char> expected(source, source + width * height * channels);
    stbi_image_free(source);

    glBindTexture(GL_TEXTURE_2D, texture.name());
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &value);
    EXPECT_EQ(static_cast<GLenum>(value), param.format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, width);
    // The 16 spare bytes give a read that pads its rows room inside the vector. They are cut off
    // before the comparison.
    std::vector<unsigned char> read(expected.size() + 16, 0xAB);
    // Packs the rows without gaps, as the reference has them. The default of 4 is put back right
    // after the read.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, param.format, GL_UNSIGNED_BYTE, read.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    read.resize(expected.size());
    EXPECT_EQ(read, expected);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4) << "the pixel-store state is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Images, ModelTextureImage,
                         testing::Values(ImageCase{"Rgb5x3", "rgb_5x3.png", GL_RGB},
                                         ImageCase{"GreyAlpha3x2", "grey_alpha_3x2.png", GL_RG}),
                         testing_support::CaseName());

// A grey image with alpha is stored in two channels, grey in red and alpha in green. Unmapped,
// grey 100 with alpha 50 would sample as red 100, green 50 and no blue. The swizzle feeds red to
// all three colours and green to alpha.
TEST_F(MeshOnGpu, GreyImagesSampleAsGreyNotRed) {
    const GlTexture texture = loadTexture("grey_alpha_3x2.png", fixture("images"));
    glBindTexture(GL_TEXTURE_2D, texture.name());
    GLint swizzle[4] = {};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    EXPECT_EQ(swizzle[0], GL_RED);
    EXPECT_EQ(swizzle[1], GL_RED);
    EXPECT_EQ(swizzle[2], GL_RED);
    EXPECT_EQ(swizzle[3], GL_GREEN);
}

// The message shows the path as the material gave it, without the folder. The name is still valid,
// so the caller gets a texture it can bind.
TEST_F(MeshOnGpu, MissingImageIsReportedByTheMaterialsPathAndStillGetsAName) {
    CapturedStream output(std::cout);
    const GlTexture texture = loadTexture("maps/missing.png", fixture("images"));
    EXPECT_EQ(output.text(), "Texture failed to load at path: maps/missing.png\n");
    EXPECT_NE(texture.name(), 0u);
}

// A model read through the loader's shared memory against the same reply built into whole
// vertices: the layout it gets, the buffer's size, what GL holds and what is drawn.
struct LayoutCase {
    std::string name;
    std::string file;
    VertexLayout layout;
    // Bytes per vertex in the GL buffer, which also fixes the expected buffer size.
    std::size_t stride;
    // Attributes are enabled from location 0 upwards, so 2 means locations 0 and 1 are on and 2 to
    // 6 are off.
    GLuint enabledAttributes;
};

class UploadFromSharedMemory : public MeshOnGpu, public testing::WithParamInterface<LayoutCase> {};

TEST_P(UploadFromSharedMemory, HoldsAndDrawsWhatWholeVerticesWould) {
    const LayoutCase& layoutCase = GetParam();
    const std::string file = fixture(layoutCase.file);
    // Uses the viewer's own loader program and fit radius, so that both routes scale and place the
    // model alike and the pictures can be compared.
    ModelFile built = readModelFileWith(viewer->model->loaderProgram, file, kLoaderTimeLimit,
                                        defaultModelBudget(), viewer->model->fitRadius);
    ASSERT_TRUE(built.loaded) << built.error;
    ASSERT_FALSE(built.meshes.empty());
    // Copied because the next call takes the meshes away, and the loops below still need them as
    // the reference.
    const std::vector<MeshData> whole = built.meshes;
    viewer->model->replaceMeshes(std::move(built.meshes), file, built.frame);
    const auto wholePixels = frame();

    // Made current again around the load, so that the queries below do not depend on which context
    // the calls before them left current.
    makeCurrent();
    ASSERT_TRUE(viewer->model->load(file).loaded);
    makeCurrent();
    ASSERT_EQ(viewer->model->meshes.size(), whole.size());
    for (std::size_t m = 0; m < whole.size(); ++m) {
        const Mesh& mesh = viewer->model->meshes[m];
        // The files are small enough for one buffer, so part 0 can be compared with the whole
        // mesh.
        ASSERT_EQ(mesh.parts.size(), 1u);
        const MeshPart& part = mesh.parts[0];
        EXPECT_EQ(part.layout, layoutCase.layout);
        EXPECT_EQ(part.vertexCount, whole[m].vertices.size());
        glBindBuffer(GL_ARRAY_BUFFER, part.vbo.name());
        GLint bufferBytes = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bufferBytes);
        EXPECT_EQ(static_cast<std::size_t>(bufferBytes), part.vertexCount * layoutCase.stride);
        glBindVertexArray(part.vao.name());
        for (GLuint location = 0; location < 7; ++location) {
            GLint enabled = 0;
            glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            EXPECT_EQ(enabled == GL_TRUE, location < layoutCase.enabledAttributes) << location;
            // The stride is asked only where the attribute is on, since the upload does not
            // describe the others.
            if (enabled == GL_TRUE) {
                GLint stride = 0;
                glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
                EXPECT_EQ(static_cast<std::size_t>(stride), layoutCase.stride) << location;
            }
        }
        glBindVertexArray(0);
        EXPECT_EQ(mesh.uploadedIndices(), whole[m].indices);
        // Returns whole vertices whatever the layout in GL. Only position, normal and texture
        // coordinates are compared, and without a tolerance: both routes must arrive at the same
        // floats.
        const std::vector<Vertex> held = mesh.uploadedVertices();
        ASSERT_EQ(held.size(), whole[m].vertices.size());
        for (std::size_t i = 0; i < held.size(); ++i) {
            ASSERT_EQ(held[i].position, whole[m].vertices[i].position) << i;
            ASSERT_EQ(held[i].normal, whole[m].vertices[i].normal) << i;
            ASSERT_EQ(held[i].texCoords, whole[m].vertices[i].texCoords) << i;
        }
    }

    const auto pixels = frame();
    std::size_t covered = 0;
    std::size_t differing = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const testing_support::Pixel a = wholePixels.at(x, y);
            const testing_support::Pixel b = pixels.at(x, y);
            // Counts the pixels of the first picture that are not background. Without this count,
            // two empty pictures would agree and the test would pass with nothing drawn.
            covered += a.blue != 255 ? 1 : 0;
            differing += (a.red != b.red || a.green != b.green || a.blue != b.blue) ? 1 : 0;
        }
    }
    EXPECT_GT(covered, 1000u) << "the model is drawn";
    EXPECT_EQ(differing, 0u);
}

// The box and the cube without normals both expect the short layout. Texture coordinates are what
// call for the whole vertex, with all seven attributes enabled.
INSTANTIATE_TEST_SUITE_P(
    Files, UploadFromSharedMemory,
    testing::Values(LayoutCase{"StlWithNormals", "box_x10_to_30_binary.stl",
                               VertexLayout::PositionNormal, sizeof(PositionNormal), 2},
                    LayoutCase{"ObjWithoutNormals", "cube_without_normals.obj",
                               VertexLayout::PositionNormal, sizeof(PositionNormal), 2},
                    LayoutCase{"ObjWithTextureCoordinates", "green/cube.obj", VertexLayout::Whole,
                               sizeof(Vertex), 7}),
    testing_support::CaseName());

}  // namespace
