// The offscreen framebuffer, the shared drawing of the viewer, and the pixels read back.
#include "thumbnailer/ThumbnailPicture.h"

#include <glad/gl.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "drawing/GlObjects.h"
#include "drawing/MeshData.h"
#include "drawing/ModelDrawing.h"
#include "drawing/Textures.h"
#include "thumbnailer/OffscreenContext.h"

namespace {

// A texture whose image decoded; one that did not is a name without an image.
bool hasImage(const Texture& texture) {
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    return width > 0;
}

// Drawn at twice the size and averaged down: smooth edges, without the cost of multisampling
// on a software renderer.
constexpr int kSupersampling = 2;

}  // namespace

// A square framebuffer of colour and depth renderbuffers.
class ThumbnailDrawing::Framebuffer {
public:
    explicit Framebuffer(int pixels) : side_(pixels) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.name());
        const GLenum formats[2] = {GL_RGBA8, GL_DEPTH_COMPONENT24};
        const GLenum attachments[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
        for (int i = 0; i < 2; ++i) {
            glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[i].name());
            glRenderbufferStorage(GL_RENDERBUFFER, formats[i], pixels, pixels);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachments[i], GL_RENDERBUFFER,
                                      renderbuffers_[i].name());
        }
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~Framebuffer() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    bool complete() const { return complete_; }
    GLuint name() const { return framebuffer_.name(); }
    int side() const { return side_; }
    // The pixels read back, kept for the next picture of the size.
    std::vector<std::uint8_t> readBack;

private:
    int side_;
    GlFramebuffer framebuffer_ = GlFramebuffer::create();
    GlRenderbuffer renderbuffers_[2] = {GlRenderbuffer::create(), GlRenderbuffer::create()};
    bool complete_ = false;
};

namespace {

bool shaderLinked(const Shader& shader) {
    GLint linked = 0;
    glGetProgramiv(shader.id(), GL_LINK_STATUS, &linked);
    return linked != 0;
}

// The framebuffer, drawn `kSupersampling` times larger and read bottom row first into `drawn`,
// as a picture of `pixels` a side with rows from the top. Each pixel averages its block of drawn
// pixels, weighting colour by coverage, so that edges fade into the transparent background.
RgbaImage readPicture(int pixels, std::vector<std::uint8_t>& drawn) {
    const std::size_t drawnSide = static_cast<std::size_t>(pixels) * kSupersampling;
    drawn.resize(drawnSide * drawnSide * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(drawnSide), static_cast<GLsizei>(drawnSide), GL_RGBA,
                 GL_UNSIGNED_BYTE, drawn.data());
    RgbaImage image;
    image.width = pixels;
    image.height = pixels;
    // Zeroed: the transparent pixels around the model, most of the picture, are left as they are.
    image.pixels.assign(std::size_t(4) * static_cast<std::size_t>(pixels) * pixels, 0);
    for (std::size_t row = 0; row < static_cast<std::size_t>(pixels); ++row) {
        const std::size_t drawnRow = (pixels - 1 - row) * kSupersampling;
        for (std::size_t column = 0; column < static_cast<std::size_t>(pixels); ++column) {
            unsigned sums[4] = {0, 0, 0, 0};
            for (std::size_t dy = 0; dy < kSupersampling; ++dy) {
                for (std::size_t dx = 0; dx < kSupersampling; ++dx) {
                    const std::uint8_t* sample =
                        &drawn[((drawnRow + dy) * drawnSide + column * kSupersampling + dx) * 4];
                    const unsigned alpha = sample[3];
                    for (int c = 0; c < 3; ++c) {
                        sums[c] += sample[c] * alpha;
                    }
                    sums[3] += alpha;
                }
            }
            if (sums[3] == 0) {
                continue;
            }
            std::uint8_t* pixel = &image.pixels[(row * pixels + column) * 4];
            for (int c = 0; c < 3; ++c) {
                pixel[c] = static_cast<std::uint8_t>(sums[c] / sums[3]);
            }
            pixel[3] = static_cast<std::uint8_t>(sums[3] / (kSupersampling * kSupersampling));
        }
    }
    return image;
}

}  // namespace

ThumbnailDrawing::ThumbnailDrawing() = default;

ThumbnailDrawing::~ThumbnailDrawing() = default;

std::string ThumbnailDrawing::prepare(int drawnSide) {
    if (!context_) {
        context_ = std::make_unique<OffscreenContext>();
    }
    if (!context_->current()) {
        return "no OpenGL: " + context_->problem();
    }
    if (!shader_) {
        shader_ = loadModelShader("../../share/meshkeep/shaders");
        shaderLinked_ = shaderLinked(*shader_);
    }
    if (!shaderLinked_) {
        return "the viewer's shaders could not be built";
    }
    if (!framebuffer_ || framebuffer_->side() != drawnSide) {
        framebuffer_.reset();
        framebuffer_ = std::make_unique<Framebuffer>(drawnSide);
    }
    if (!framebuffer_->complete()) {
        return "no framebuffer of " + std::to_string(drawnSide / kSupersampling) + " pixels a side";
    }
    return std::string();
}

ThumbnailPicture ThumbnailDrawing::draw(const LoaderReply& reply, int pixels,
                                        const std::string& textureFolder) {
    ThumbnailPicture picture;
    const glm::mat4 upright = uprightTurn(UpAxis::Z);
    const Camera eye;
    // The model as the eye sees it: framed so, the box about it as seen is what is centred.
    const glm::mat4 seen = glm::mat4(glm::mat3(eye.viewMatrix())) * upright;
    std::vector<MeshView> views;
    for (const SceneMesh& mesh : reply.meshes) {
        views.push_back(viewOf(mesh));
    }
    const int drawnSide = pixels * kSupersampling;
    picture.problem = prepare(drawnSide);
    if (!picture.problem.empty()) {
        return picture;
    }
    {
        // Uploaded straight from the reply, as the viewer uploads a loader's reply, and released
        // before the picture is read back.
        ModelTextures textures;
        std::size_t triangles = 0;
        const std::vector<Mesh> meshes = uploadMeshViews(
            views, modelFrameOf(views, viewFitRadius(eye, 1.0f), seen), textureFolder, textures,
            kTexturePixelLimit, kVertexBufferLimit, triangles);
        if (triangles == 0) {
            picture.problem = "the file holds no triangles to draw";
            return picture;
        }
        for (const Texture& texture : textures) {
            std::error_code error;
            // An image the model file holds has no file; one whose file is there but does not
            // decode is drawn as it will always be.
            if (!texture.file.empty() && !std::filesystem::exists(texture.file, error)) {
                picture.missingTextures.push_back(texture.file);
            } else if (undecodedTextureFails && !hasImage(texture)) {
                picture.problem =
                    "the texture " + texture.path + " does not decode within the memory given";
                return picture;
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_->name());
        glViewport(0, 0, drawnSide, drawnSide);
        glEnable(GL_DEPTH_TEST);
        // Transparent around the model: the file manager's own background shows through.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawModel(*shader_, meshes, eye, 1.0f, upright);
    }
    picture.image = readPicture(pixels, framebuffer_->readBack);
    if (glGetError() != GL_NO_ERROR) {
        picture.problem = "OpenGL failed while drawing";
        return picture;
    }
    picture.drawn = true;
    return picture;
}
