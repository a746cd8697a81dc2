// One model drawn as the viewer draws it first, from its start view, into a square picture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "drawing/Camera.h"
#include "drawing/Shader.h"
#include "loader/LoaderReply.h"
#include "thumbnailer/OffscreenContext.h"
#include "thumbnails/PngFiles.h"

struct ThumbnailPicture {
    bool drawn = false;
    // Why not, when not.
    std::string problem;
    // `pixels` square pixels a side, transparent around the model.
    RgbaImage image;
    // The texture files the materials name that were not there to be drawn.
    std::vector<std::string> missingTextures;
};

// What several pictures share: the context, the viewer's shader built in it, and the
// framebuffer of the last size drawn. Made on first use; the context, made current once for the
// whole process, is declared first so that the others are released before it, while current.
class ThumbnailDrawing {
public:
    ThumbnailDrawing();
    ~ThumbnailDrawing();
    ThumbnailDrawing(const ThumbnailDrawing&) = delete;
    ThumbnailDrawing& operator=(const ThumbnailDrawing&) = delete;

    // Stands the model on its plate with Z up, as the viewer does by default, frames it as the
    // viewer's start view sees it and draws it from there, in the viewer's light, offscreen,
    // with the viewer's shader and the textures its materials use, the files they name read from
    // `textureFolder`.
    ThumbnailPicture draw(const LoaderReply& reply, int pixels, const std::string& textureFolder);

    // A texture that is there but does not decode fails the picture, in a process whose
    // address space may be too small for it (the picture is then made again with more);
    // otherwise the model is drawn without it, as it will always be.
    bool undecodedTextureFails = false;

private:
    class Framebuffer;
    // Why drawing cannot begin at `drawnSide` pixels; empty when everything is ready.
    std::string prepare(int drawnSide);

    std::unique_ptr<OffscreenContext> context_;
    std::unique_ptr<Shader> shader_;
    bool shaderLinked_ = false;
    std::unique_ptr<Framebuffer> framebuffer_;
};
