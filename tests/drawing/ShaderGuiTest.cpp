/*
 * Runs Shader against a real OpenGL context: building programs from files, reporting failures on
 * std::cout, setting uniforms and releasing what it made. The fixture shows the viewer and makes
 * its context current before each test, as every GL call here depends on it. Results are then read
 * back from OpenGL itself and set beside the captured text. A failed build does not throw in these
 * tests; it shows in the messages and in the link status.
 */
#include <iostream>
#include <utility>

#include <glm/gtc/type_ptr.hpp>

#include "support/TestSupport.h"
#include "viewer/ViewerGuiFixture.h"

namespace {

using testing_support::CapturedStream;
using testing_support::TemporaryFolder;

// Ends a compile report; the driver's log stands between the opening line and this one.
const char* const kClosingLine = "\n -- --------------------------------------------------- -- \n";

// Returns a temporary string, so a c_str() taken from it in a call is valid only until that call
// has finished.
std::string projectShader(const std::string& name) {
    return std::string(MESHKEEP_RUNTIME_DIR) + "/shaders/" + name;
}

// The status starts at 0, so a query that OpenGL refuses also reads as not linked.
bool linked(unsigned int program) {
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status != 0;
}

// A valid vertex stage, so that in a test with a bad fragment shader only the fragment stage can
// be at fault.
const char* const kVertexSource =
    "#version 330 core\nlayout (location = 0) in vec3 aPos;\n"
    "void main() { gl_Position = vec4(aPos, 1.0); }\n";

class ShaderProgram : public viewer_testing::ShownViewer {
protected:
    // The base class goes first, since there is no viewer context to make current before it has
    // run.
    void SetUp() override {
        ShownViewer::SetUp();
        makeCurrent();
    }
    TemporaryFolder folder;
};

TEST_F(ShaderProgram, ProjectShadersLinkSilentlyAndTakeEveryInputAtItsLocation) {
    CapturedStream output(std::cout);
    const Shader shader(projectShader("model_loading.vs").c_str(),
                        projectShader("model_loading.fs").c_str());
    EXPECT_EQ(output.text(), "");
    ASSERT_TRUE(linked(shader.id()));
    for (const char* uniform :
         {"model", "view", "projection", "objectColor", "lightColor", "lightDirection", "viewPos",
          "texture_diffuse1", "hasDiffuseTexture"}) {
        // OpenGL answers -1 for a name that is not an active uniform, which includes one that is
        // declared but has no effect on the result.
        EXPECT_GE(glGetUniformLocation(shader.id(), uniform), 0) << uniform;
    }
    // Vertex attributes are fed by number, so a changed location would send the wrong data without
    // any error.
    EXPECT_EQ(glGetAttribLocation(shader.id(), "aPos"), 0);
    EXPECT_EQ(glGetAttribLocation(shader.id(), "aNormal"), 1);
    EXPECT_EQ(glGetAttribLocation(shader.id(), "aTexCoords"), 2);
    // The viewer built the same program from beside the executable.
    ASSERT_NE(viewer->shader, nullptr);
    EXPECT_TRUE(linked(viewer->shader->id()));
}

TEST_F(ShaderProgram, MissingFilesAreReportedAndLeaveAnUnlinkedProgram) {
    CapturedStream output(std::cout);
    const Shader shader((folder / "none.vs").c_str(), (folder / "none.fs").c_str());
    const std::string text = output.text();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the message.
    EXPECT_EQ(text.rfind("ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ", 0), 0u) << text;
    EXPECT_NE(text.find("ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM\n"), std::string::npos);
    // Linking is still attempted after the failed read, and the object keeps a real program name
    // that it has to release later.
    EXPECT_NE(shader.id(), 0u);
    EXPECT_TRUE(glIsProgram(shader.id()));
    EXPECT_FALSE(linked(shader.id()));
}

TEST_F(ShaderProgram, ShaderThatDoesNotCompileIsReportedWithItsTypeAndLog) {
    const auto vertex = folder.write("ok.vs", kVertexSource);
    const auto fragment = folder.write("bad.fs", "#version 330 core\nvoid main() { nonsense; }\n");
    CapturedStream output(std::cout);
    const Shader shader(vertex.c_str(), fragment.c_str());
    const std::string text = output.text();
    const std::string opening = "ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT\n";
    // The fragment report comes first, which shows that the vertex stage compiled without one.
    ASSERT_EQ(text.rfind(opening, 0), 0u) << text;
    const size_t closing = text.find(kClosingLine);
    ASSERT_NE(closing, std::string::npos);
    EXPECT_GT(closing, opening.size()) << "the driver's log comes between";
    EXPECT_EQ(text.find("VERTEX"), std::string::npos);
    EXPECT_NE(text.find("ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM\n"), std::string::npos);
    EXPECT_EQ(text.find("FILE_NOT_SUCCESSFULLY_READ"), std::string::npos);
}

TEST_F(ShaderProgram, EmptyFileIsReadAndHandedToTheCompiler) {
    const auto vertex = folder.write("empty.vs", "");
    CapturedStream output(std::cout);
    const Shader shader(vertex.c_str(), projectShader("model_loading.fs").c_str());
    // An empty file counts as read. The failure must come from a later stage, and whether compiler
    // or linker reports it is left open.
    EXPECT_EQ(output.text().find("FILE_NOT_SUCCESSFULLY_READ"), std::string::npos);
    EXPECT_FALSE(linked(shader.id()));
    EXPECT_NE(output.text().find("ERROR::"), std::string::npos);
}

TEST_F(ShaderProgram, SettersReachTheUniformsAndUnknownNamesAreHarmless) {
    // Both stages use every uniform they declare; an unused one could be optimised away and could
    // not be read back.
    const auto vertex = folder.write(
        "v.vs",
        "#version 330 core\nlayout (location = 0) in vec3 aPos;\nuniform mat4 model;\n"
        "uniform vec3 offset;\nvoid main() { gl_Position = model * vec4(aPos + offset, 1.0); }\n");
    const auto fragment =
        folder.write("f.fs",
                     "#version 330 core\nout vec4 color;\nuniform vec3 tint;\nuniform int level;\n"
                     "void main() { color = vec4(tint * float(level), 1.0); }\n");
    CapturedStream output(std::cout);
    const Shader shader(vertex.c_str(), fragment.c_str());
    ASSERT_TRUE(linked(shader.id()));
    // Errors stay recorded until fetched, so older ones are cleared first or they would be blamed
    // on the setters.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Has to come before the setters, because glUniform calls act on the program in use.
    shader.use();
    glm::mat4 model(1.0f);
    model[3][0] = 7.0f;  // column-major: a translation by 7 along x
    model[0][1] = 2.0f;
    shader.setMat4("model", model);
    shader.setVec3("offset", 1.0f, 2.0f, 3.0f);
    shader.setVec3("tint", glm::vec3(0.25f, 0.5f, 0.75f));
    shader.setInt("level", 4);
    // An unknown name has location -1, which glUniform ignores without raising an error.
    shader.setInt("notInTheProgram", 9);
    shader.setVec3("norThis", glm::vec3(1.0f));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(output.text(), "");

    float matrix[16] = {};
    glGetUniformfv(shader.id(), glGetUniformLocation(shader.id(), "model"), matrix);
    // Column 3, row 0 lies at 3 * 4 + 0 = 12 and column 0, row 1 at 1. A transposed upload would
    // put them at 3 and 4.
    EXPECT_FLOAT_EQ(matrix[12], 7.0f);
    EXPECT_FLOAT_EQ(matrix[1], 2.0f);
    float vector[3] = {};
    glGetUniformfv(shader.id(), glGetUniformLocation(shader.id(), "offset"), vector);
    EXPECT_EQ(glm::make_vec3(vector), glm::vec3(1.0f, 2.0f, 3.0f));
    glGetUniformfv(shader.id(), glGetUniformLocation(shader.id(), "tint"), vector);
    EXPECT_EQ(glm::make_vec3(vector), glm::vec3(0.25f, 0.5f, 0.75f));
    GLint level = 0;
    glGetUniformiv(shader.id(), glGetUniformLocation(shader.id(), "level"), &level);
    EXPECT_EQ(level, 4);
}

TEST_F(ShaderProgram, DeletesItsProgramAndWithItsShadersWhenItGoes) {
    // Declared outside the block so that the names can still be queried after the shader has gone.
    unsigned int program = 0;
    GLuint attached[2] = {0, 0};
    {
        Shader made(projectShader("model_loading.vs").c_str(),
                    projectShader("model_loading.fs").c_str());
        // The moved-from object must hold 0, which OpenGL ignores on deletion; otherwise two
        // destructors would own one program.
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
    // The program was never put in use here. OpenGL postpones deleting a current program, and this
    // check would then fail.
    EXPECT_FALSE(glIsProgram(program));
    for (const GLuint name : attached) {
        EXPECT_FALSE(glIsShader(name)) << name;
    }
}

}  // namespace
