// Textures: the images a model's materials use, read into GL textures of the current context.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "drawing/Mesh.h"
#include "drawing/MeshData.h"
#include "loader/LoaderReply.h"

// A 64-megapixel image already takes 256 MB decoded, and more again with its mipmaps in GL.
constexpr std::size_t kTexturePixelLimit = 64000000;

// The GL textures made for a model's meshes, each owned here once; the meshes name them by their
// Texture. They go with it (or `keepOnlyUsedBy`), with the context that made them current.
class ModelTextures {
public:
    // Takes the texture `owner` holds, described by `texture`, and gives back the description.
    const Texture& add(GlTexture owner, const Texture& texture);
    // The texture read from `file`, or null when none was.
    const Texture* readFrom(const std::string& file) const;
    // Releases every texture that none of `meshes` names; the others keep their order.
    void keepOnlyUsedBy(const std::vector<Mesh>& meshes);
    // Releases them all.
    void clear();
    // Lets go of every texture unreleased: the context they lived in is gone.
    void forgetGL();

    std::size_t size() const { return textures_.size(); }
    bool empty() const { return textures_.empty(); }
    const Texture& operator[](std::size_t index) const { return textures_[index]; }
    std::vector<Texture>::const_iterator begin() const { return textures_.begin(); }
    std::vector<Texture>::const_iterator end() const { return textures_.end(); }

private:
    // In step: the description of each texture, and its owner.
    std::vector<Texture> textures_;
    std::vector<GlTexture> owners_;
};

// Reads directory + "/" + path into a new GL texture; the texture exists without an image when
// the file cannot be read, is not a regular file or declares more than `pixelLimit` pixels
// ("Texture failed to load at path: ").
GlTexture loadTexture(const char* path, const std::string& directory,
                      std::size_t pixelLimit = kTexturePixelLimit);

// The same from an encoded image in memory; `shownName` names it in the failure line. An
// `exact` texture is sampled without mipmaps and clamped at its edges.
GlTexture textureFromImage(const std::string& encoded, const std::string& shownName,
                           std::size_t pixelLimit = kTexturePixelLimit, bool exact = false);

// The texture of an image the model file holds; `shared` holds those read for the meshes being
// made, by name, and `loaded` gets every texture made.
Texture embeddedTexture(const EmbeddedImage& image, std::map<std::string, Texture>& shared,
                        ModelTextures& loaded, std::size_t pixelLimit);

// The textures a material names, read from `directory`; an image file already in `loaded` is
// not read again, and those read are added to it.
std::vector<Texture> materialTextures(const std::vector<TextureReference>& references,
                                      const std::string& directory, ModelTextures& loaded,
                                      std::size_t pixelLimit);

// The meshes placed by `frame` and uploaded, each with the textures its material uses (the
// image the file holds first, then the files it names, read from `directory` into `loaded`);
// `triangles` gets the count of theirs. The context must be current.
std::vector<Mesh> uploadMeshViews(const std::vector<MeshView>& views, const ModelFrame& frame,
                                  const std::string& directory, ModelTextures& loaded,
                                  std::size_t pixelLimit, std::size_t bufferLimit,
                                  std::size_t& triangles);
// The same from meshes already built on the CPU side, whose vertices each go as soon as they are
// uploaded.
std::vector<Mesh> uploadMeshData(std::vector<MeshData> data, const std::string& directory,
                                 ModelTextures& loaded, std::size_t pixelLimit,
                                 std::size_t bufferLimit, std::size_t& triangles);
