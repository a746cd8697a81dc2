#include <string>
#include <utility>
#include <vector>

#include "drawing/GlObjects.h"
#include "drawing/Mesh.h"
#include "drawing/Shader.h"
#include "viewer/ViewerGuiFixture.h"

namespace {

class GlOwner : public viewer_testing::ShownViewer {
protected:
    void SetUp() override {
        ShownViewer::SetUp();
        makeCurrent();
    }
};

// GL counts a name as a buffer or a texture once it has been bound.
GlBuffer boundBuffer() {
    GlBuffer buffer = GlBuffer::create();
    glBindBuffer(GL_ARRAY_BUFFER, buffer.name());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

GlTexture boundTexture() {
    GlTexture texture = GlTexture::create();
    glBindTexture(GL_TEXTURE_2D, texture.name());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

TEST_F(GlOwner, MovedObjectIsReleasedOnceByItsLastOwner) {
    GlBuffer first = boundBuffer();
    const unsigned int name = first.name();
    ASSERT_TRUE(glIsBuffer(name));
    {
        const GlBuffer second = std::move(first);
        EXPECT_EQ(second.name(), name);
        EXPECT_EQ(first.name(), 0u);
        first.reset();
        EXPECT_TRUE(glIsBuffer(name)) << "the moved-from owner deleted what it gave away";
    }
    EXPECT_FALSE(glIsBuffer(name));
    // A buffer made now may get the freed name again; the moved-from owner's end leaves it be.
    const GlBuffer third = boundBuffer();
    first = GlBuffer();
    EXPECT_TRUE(glIsBuffer(third.name()));
}

TEST_F(GlOwner, AssigningOverAnOwnerReleasesWhatItHeldAndForgettingReleasesNothing) {
    GlTexture kept = boundTexture();
    GlTexture replaced = boundTexture();
    const unsigned int keptName = kept.name();
    const unsigned int replacedName = replaced.name();
    replaced = std::move(kept);
    EXPECT_FALSE(glIsTexture(replacedName));
    EXPECT_TRUE(glIsTexture(keptName));
    EXPECT_EQ(replaced.name(), keptName);

    replaced.forget();
    EXPECT_EQ(replaced.name(), 0u);
    EXPECT_TRUE(glIsTexture(keptName));
    // Taken back, so that the test leaves nothing behind.
    GlTexture adopted(keptName);
    adopted.reset();
    EXPECT_FALSE(glIsTexture(keptName));
}

Vertex corner(float x, float y) {
    Vertex vertex;
    vertex.position = glm::vec3(x, y, 0.0f);
    vertex.normal = glm::vec3(0.0f, 0.0f, 1.0f);
    return vertex;
}

TEST_F(GlOwner, MeshReleasesTheArraysAndBuffersOfEveryPartWhenItGoes) {
    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
    for (unsigned int t = 0; t < 3; ++t) {
        const float x = static_cast<float>(t);
        for (const Vertex& vertex : {corner(x, 0), corner(x + 1, 0), corner(x, 1)}) {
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
        const Mesh mesh = std::move(made.front());
        made.clear();
        ASSERT_EQ(mesh.parts.size(), 3u);
        for (const MeshPart& part : mesh.parts) {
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
    for (const unsigned int name : arrays) {
        EXPECT_FALSE(glIsVertexArray(name)) << name;
    }
    for (const unsigned int name : buffers) {
        EXPECT_FALSE(glIsBuffer(name)) << name;
    }
}

TEST_F(GlOwner, ShaderDeletesItsProgramAndWithItsShadersWhenItGoes) {
    const std::string shaders = std::string(MESHKEEP_RUNTIME_DIR) + "/shaders/";
    unsigned int program = 0;
    GLuint attached[2] = {0, 0};
    {
        Shader made((shaders + "model_loading.vs").c_str(), (shaders + "model_loading.fs").c_str());
        const Shader shader = std::move(made);
        EXPECT_EQ(made.id(), 0u);
        program = shader.id();
        ASSERT_TRUE(glIsProgram(program));
        GLsizei count = 0;
        glGetAttachedShaders(program, 2, &count, attached);
        ASSERT_EQ(count, 2);
        // Already given up once linked, they live on only while the program holds them.
        for (const GLuint name : attached) {
            GLint flagged = GL_FALSE;
            glGetShaderiv(name, GL_DELETE_STATUS, &flagged);
            EXPECT_EQ(flagged, GL_TRUE) << name;
        }
    }
    EXPECT_FALSE(glIsProgram(program));
    for (const GLuint name : attached) {
        EXPECT_FALSE(glIsShader(name)) << name;
    }
}

}  // namespace
