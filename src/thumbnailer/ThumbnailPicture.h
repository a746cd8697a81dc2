// One model drawn as the viewer draws it, from a three-quarter view, into a square picture.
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

// The model turned 30 degrees about the vertical axis, then tipped 25 degrees towards the eye.
glm::mat4 threeQuarterTurn();

// The eye of a thumbnail: as far from the origin as the viewer's start eye, looking straight at
// the origin, so that a model framed about the origin sits in the middle of the picture.
Camera thumbnailEye();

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

    // Frames the model as the viewer does, as seen after the three-quarter turn (and before it,
    // for a file that counts Z as up, the turn that stands it on its plate as the viewer does),
    // and draws it so turned, offscreen, with the viewer's shader and the textures its materials
    // use, the files they name read from `textureFolder`.
    ThumbnailPicture draw(const LoaderReply& reply, int pixels, bool zUp,
                          const std::string& textureFolder);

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
