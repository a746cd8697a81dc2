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

// Reads directory + "/" + path into a new GL texture and returns its name; the name exists
// without an image when the file cannot be read, is not a regular file or declares more than
// `pixelLimit` pixels ("Texture failed to load at path: ").
unsigned int loadTexture(const char* path, const std::string& directory,
                         std::size_t pixelLimit = kTexturePixelLimit);

// The same from an encoded image in memory; `shownName` names it in the failure line. An
// `exact` texture is sampled without mipmaps and clamped at its edges.
unsigned int textureFromImage(const std::string& encoded, const std::string& shownName,
                              std::size_t pixelLimit = kTexturePixelLimit, bool exact = false);

// The texture of an image the model file holds; `shared` holds those read for the meshes being
// made, by name, and `loaded` gets every texture made.
Texture embeddedTexture(const EmbeddedImage& image, std::map<std::string, Texture>& shared,
                        std::vector<Texture>& loaded, std::size_t pixelLimit);

// The textures a material names, read from `directory`; an image file already in `loaded` is
// not read again, and those read are added to it.
std::vector<Texture> materialTextures(const std::vector<TextureReference>& references,
                                      const std::string& directory, std::vector<Texture>& loaded,
                                      std::size_t pixelLimit);

// The meshes placed by `frame` and uploaded, each with the textures its material uses (the
// image the file holds first, then the files it names, read from `directory` into `loaded`);
// `triangles` gets the count of theirs. The context must be current.
std::vector<Mesh> uploadMeshViews(const std::vector<MeshView>& views, const ModelFrame& frame,
                                  const std::string& directory, std::vector<Texture>& loaded,
                                  std::size_t pixelLimit, std::size_t bufferLimit,
                                  std::size_t& triangles);
