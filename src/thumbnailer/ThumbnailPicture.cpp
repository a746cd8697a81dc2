// The offscreen framebuffer, the shared drawing of the viewer, and the pixels read back.
#include "thumbnailer/ThumbnailPicture.h"

#include <glad/gl.h>

#include <algorithm>
#include <utility>

#include "thumbnailer/OffscreenContext.h"
#include "viewer/MeshData.h"
#include "viewer/ModelDrawing.h"

namespace {

constexpr int kWantedSamples = 4;

// A framebuffer of colour and depth renderbuffers, multisampled when `samples` > 0.
class Framebuffer {
public:
    Framebuffer(int pixels, int samples) {
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(2, renderbuffers_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        const GLenum formats[2] = {GL_RGBA8, GL_DEPTH_COMPONENT24};
        const GLenum attachments[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
        for (int i = 0; i < 2; ++i) {
            glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[i]);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, formats[i], pixels, pixels);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachments[i], GL_RENDERBUFFER,
                                      renderbuffers_[i]);
        }
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~Framebuffer() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(2, renderbuffers_);
        glDeleteFramebuffers(1, &framebuffer_);
    }
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    bool complete() const { return complete_; }
    GLuint name() const { return framebuffer_; }

private:
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {0, 0};
    bool complete_ = false;
};

// The meshes uploaded to the current context, released with it still current.
class UploadedMeshes {
public:
    explicit UploadedMeshes(std::vector<MeshData> data) {
        for (MeshData& piece : data) {
            meshes.emplace_back(std::move(piece.vertices), std::move(piece.indices),
                                std::vector<Texture>());
            meshes.back().diffuseColor = piece.diffuseColor;
        }
    }
    ~UploadedMeshes() {
        for (const Mesh& mesh : meshes) {
            mesh.releaseGL();
        }
    }
    UploadedMeshes(const UploadedMeshes&) = delete;
    UploadedMeshes& operator=(const UploadedMeshes&) = delete;

    std::vector<Mesh> meshes;
};

bool shaderLinked(const Shader& shader) {
    GLint linked = 0;
    glGetProgramiv(shader.id, GL_LINK_STATUS, &linked);
    return linked != 0;
}

// The resolved framebuffer read bottom row first, turned into rows from the top with the
// colour no longer multiplied by the coverage.
RgbaImage readPicture(int pixels) {
    RgbaImage image;
    image.width = pixels;
    image.height = pixels;
    const std::size_t stride = std::size_t(4) * static_cast<std::size_t>(pixels);
    std::vector<std::uint8_t> bottomUp(stride * static_cast<std::size_t>(pixels));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, pixels, pixels, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    image.pixels.resize(bottomUp.size());
    for (int row = 0; row < pixels; ++row) {
        std::copy_n(bottomUp.data() + static_cast<std::size_t>(pixels - 1 - row) * stride, stride,
                    image.pixels.data() + static_cast<std::size_t>(row) * stride);
    }
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        const unsigned alpha = image.pixels[i + 3];
        for (std::size_t c = 0; c < 3 && alpha > 0; ++c) {
            image.pixels[i + c] = static_cast<std::uint8_t>(
                std::min(255u, (image.pixels[i + c] * 255u + alpha / 2) / alpha));
        }
    }
    return image;
}

}  // namespace

glm::mat4 threeQuarterTurn() {
    return rotationMatrix(glm::vec3(25.0f, 30.0f, 0.0f));
}

Camera thumbnailEye() {
    Camera eye;
    eye.position = glm::vec3(0.0f, 0.0f, glm::length(eye.position));
    eye.yaw = -90.0f;
    eye.pitch = 0.0f;
    eye.updateVectors();
    return eye;
}

void turnMeshes(std::vector<SceneMesh>& meshes, const glm::mat4& turn) {
    const glm::mat3 rotation(turn);
    for (SceneMesh& mesh : meshes) {
        for (auto* list : {&mesh.positions, &mesh.normals, &mesh.tangents, &mesh.bitangents}) {
            for (glm::vec3& value : *list) {
                value = rotation * value;
            }
        }
    }
}

ThumbnailPicture drawThumbnail(LoaderReply&& reply, int pixels) {
    ThumbnailPicture picture;
    // Framed after the turn, so that the box about the model as seen is what is centred.
    turnMeshes(reply.meshes, threeQuarterTurn());
    const Camera eye = thumbnailEye();
    ModelFile model = modelFileOf(std::move(reply), viewFitRadius(eye, 1.0f));
    if (holdsNoGeometry(model.meshes)) {
        picture.problem = "the file holds no triangles to draw";
        return picture;
    }
    OffscreenContext context;
    if (!context.current()) {
        picture.problem = "no OpenGL: " + context.problem();
        return picture;
    }
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const Framebuffer drawn(pixels, std::min(kWantedSamples, static_cast<int>(maxSamples)));
    const Framebuffer resolved(pixels, 0);
    if (!drawn.complete() || !resolved.complete()) {
        picture.problem = "no framebuffer of " + std::to_string(pixels) + " pixels a side";
        return picture;
    }
    const std::unique_ptr<Shader> shader = loadModelShader("../../share/meshkeep/shaders");
    if (!shaderLinked(*shader)) {
        glDeleteProgram(shader->id);
        picture.problem = "the viewer's shaders could not be built";
        return picture;
    }
    {
        const UploadedMeshes meshes(std::move(model.meshes));
        glBindFramebuffer(GL_FRAMEBUFFER, drawn.name());
        glViewport(0, 0, pixels, pixels);
        glEnable(GL_DEPTH_TEST);
        // Transparent around the model: the file manager's own background shows through.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawModel(*shader, meshes.meshes, eye, 1.0f, glm::mat4(1.0f));
    }
    glDeleteProgram(shader->id);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawn.name());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.name());
    glBlitFramebuffer(0, 0, pixels, pixels, 0, 0, pixels, pixels, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved.name());
    picture.image = readPicture(pixels);
    if (glGetError() != GL_NO_ERROR) {
        picture.problem = "OpenGL failed while drawing";
        return picture;
    }
    picture.drawn = true;
    return picture;
}
