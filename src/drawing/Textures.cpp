// Model textures: images decoded with stb_image into GL textures, each read once per model.
#include "drawing/Textures.h"

#include <glad/gl.h>
#include <stb_image.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <unordered_set>
#include <utility>

#include "platform/FileReading.h"

namespace {

// Checks the size the image declares, before anything is decoded.
bool declaresAtMost(const std::string& encoded, std::size_t pixelLimit) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // stb_image reads only the header here, so an oversized image is refused before memory is
    // spent on its pixels. The cast to int relies on textureFromImage having bounded the size
    // first.
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(encoded.data()),
                               static_cast<int>(encoded.size()), &width, &height, &channels)) {
        return false;
    }
    // Dividing the limit avoids an overflow in width * height, and testing height first keeps the
    // divisor from being zero. With a limit of 1000 and a height of 300 the quotient is 3: width 3
    // passes with 900 pixels, width 4 would need 1200 and is refused.
    return width > 0 && height > 0 &&
           static_cast<std::size_t>(width) <= pixelLimit / static_cast<std::size_t>(height);
}

// The textures of a mesh's material: the image the file holds first, then the files it names.
std::vector<Texture> texturesOfMaterial(const EmbeddedImage* diffuseImage,
                                        const std::vector<TextureReference>& references,
                                        const std::string& directory,
                                        std::map<std::string, Texture>& embedded,
                                        ModelTextures& loaded, std::size_t pixelLimit) {
    std::vector<Texture> textures;
    if (diffuseImage != nullptr) {
        textures.push_back(embeddedTexture(*diffuseImage, embedded, loaded, pixelLimit));
    }
    for (Texture& texture : materialTextures(references, directory, loaded, pixelLimit)) {
        textures.push_back(std::move(texture));
    }
    return textures;
}

}  // namespace

// Entry i of owners_ owns the GL name that entry i of textures_ describes, so the two lists must
// grow and shrink together. The result refers into textures_; copy it before the store changes.
const Texture& ModelTextures::add(GlTexture owner, const Texture& texture) {
    owners_.push_back(std::move(owner));
    textures_.push_back(texture);
    return textures_.back();
}

// Gives the first entry with this file name, or null. The pointer leads into textures_, so
// materialTextures copies the id out at once and does not hold on to it.
const Texture* ModelTextures::readFrom(const std::string& file) const {
    const auto found =
        std::find_if(textures_.begin(), textures_.end(),
                     [&file](const Texture& texture) { return texture.file == file; });
    return found == textures_.end() ? nullptr : &*found;
}

void ModelTextures::keepOnlyUsedBy(const std::vector<Mesh>& meshes) {
    // Matched by GL name, not by path or type: materialTextures hands meshes copies whose type may
    // differ from the stored entry, while the id is still the owner's.
    std::unordered_set<unsigned int> used;
    for (const Mesh& mesh : meshes) {
        for (const Texture& texture : mesh.textures) {
            used.insert(texture.id);
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < textures_.size(); ++i) {
        if (used.count(textures_[i].id) == 0) {
            owners_[i].reset();
            continue;
        }
        textures_[kept] = std::move(textures_[i]);
        owners_[kept] = std::move(owners_[i]);
        ++kept;
    }
    textures_.resize(kept);
    owners_.resize(kept);
}

void ModelTextures::clear() {
    owners_.clear();
    textures_.clear();
}

void ModelTextures::forgetGL() {
    // The order matters: clear() destroys the owners, and by then each must have let go of its
    // name.
    for (GlTexture& owner : owners_) {
        owner.forget();
    }
    clear();
}

GlTexture loadTexture(const char* path, const std::string& directory, std::size_t pixelLimit) {
    // A FIFO or a device named by a material would block the program, a folder fail late.
    std::string encoded;
    if (!platform::readRegularFile(textureFileName(directory, path), encoded)) {
        // Empty bytes take the failure branch of textureFromImage, so an unreadable file is
        // reported there and still yields a texture name.
        encoded.clear();
    }
    return textureFromImage(encoded, path, pixelLimit);
}

GlTexture textureFromImage(const std::string& encoded, const std::string& shownName,
                           std::size_t pixelLimit, bool exact) {
    // Created before the image is checked, so a failed decode still returns a name, without an
    // image. Callers can then record it like any other texture and do not try the same image
    // again.
    GlTexture texture = GlTexture::create();

    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = nullptr;
    // The tests run in this order for a reason: the size must be known to fit an int before
    // declaresAtMost and the decoder cast it, and the declared dimensions must pass before the
    // decoder allocates for them.
    if (!encoded.empty() &&
        encoded.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
        declaresAtMost(encoded, pixelLimit)) {
        pixels =
            stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(encoded.data()),
                                  static_cast<int>(encoded.size()), &width, &height, &channels, 0);
    }
    if (pixels == nullptr) {
        std::cout << "Texture failed to load at path: " << shownName << std::endl;
        return texture;
    }
    // The decoder was asked for 0 channels, meaning the image's own count, which is 1 to 4; RGBA
    // stands for the remaining case of 4.
    GLenum format = GL_RGBA;
    if (channels == 1) {
        format = GL_RED;
    } else if (channels == 2) {
        format = GL_RG;
    } else if (channels == 3) {
        format = GL_RGB;
    }
    glBindTexture(GL_TEXTURE_2D, texture.name());
    // Rows are packed tightly; GL's default of 4-byte rows would read past the pixels.
    GLint previousAlignment = 4;
    // The alignment belongs to the context and not to the texture, so the old value is read here
    // and put back after the upload.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    // A row of 5 RGB pixels takes 15 bytes; at an alignment of 4 GL would step 16 and each row
    // would start one byte further off.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format,
                 GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    // A two-channel texel (200, 128) is sampled as (200, 200, 200, 128), and a one-channel texel
    // gets full opacity. Contexts with neither GL 3.3 nor the extension skip this and sample the
    // channels as stored.
    if (channels <= 2 && (GLAD_GL_VERSION_3_3 || GLAD_GL_ARB_texture_swizzle)) {
        // Grey images are grey, not red; a second channel is their alpha.
        const GLint alpha = channels == 2 ? GL_GREEN : GL_ONE;
        const GLint swizzle[] = {GL_RED, GL_RED, GL_RED, alpha};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    if (exact) {
        // A mipmap would mix the neighbouring cells of a bake into each other.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // GL's default minifying filter expects mipmaps, and without them the texture would be
        // incomplete, so a filter that needs none has to be set.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    } else {
        // Mipmaps are built from level 0, so this must follow glTexImage2D; the minifying filter
        // set below reads them.
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // glTexImage2D has copied the pixels, so the decoder's buffer can go.
    stbi_image_free(pixels);
    return texture;
}

Texture embeddedTexture(const EmbeddedImage& image, std::map<std::string, Texture>& shared,
                        ModelTextures& loaded, std::size_t pixelLimit) {
    // The name alone is the key: a second image of the same name in this upload gets the first
    // one's texture without its bytes being looked at. Failed images are remembered too.
    const auto known = shared.find(image.name);
    if (known != shared.end()) {
        return known->second;
    }
    // Not kept by file name: another model may hold an image of the same name. An image named
    // without its bytes gets a name without an image, as a missing texture file does.
    GlTexture owner = textureFromImage(image.encoded, image.name, pixelLimit, image.exact);
    // The name is read before the owner is moved into `loaded`; the move passes on ownership of
    // the same GL name, so the id stays good.
    const Texture texture{owner.name(), "texture_diffuse", image.name, ""};
    loaded.add(std::move(owner), texture);
    shared.emplace(image.name, texture);
    return texture;
}

std::vector<Texture> materialTextures(const std::vector<TextureReference>& references,
                                      const std::string& directory, ModelTextures& loaded,
                                      std::size_t pixelLimit) {
    std::vector<Texture> textures;
    for (const TextureReference& reference : references) {
        const std::string file = textureFileName(directory, reference.path);
        if (const Texture* cached = loaded.readFrom(file)) {
            // The same image may serve as another kind of map in this material.
            textures.push_back(Texture{cached->id, reference.type, reference.path, file});
            continue;
        }
        // loadTexture joins directory and path itself, so it takes the reference's path and not
        // `file`, which is already joined.
        GlTexture owner = loadTexture(reference.path.c_str(), directory, pixelLimit);
        const Texture texture{owner.name(), reference.type, reference.path, file};
        // Stored even when loading failed, so later references to the same file find the entry and
        // neither read nor report it again.
        textures.push_back(loaded.add(std::move(owner), texture));
    }
    return textures;
}

std::vector<Mesh> uploadMeshViews(const std::vector<MeshView>& views, const ModelFrame& frame,
                                  const std::string& directory, ModelTextures& loaded,
                                  std::size_t pixelLimit, std::size_t bufferLimit,
                                  std::size_t& triangles) {
    std::vector<Mesh> meshes;
    meshes.reserve(views.size());
    // An output, set afresh and then summed over the views: 30 indices add 10 triangles.
    triangles = 0;
    // One map for the whole call lets meshes that name the same embedded image share one texture,
    // while the next model starts with an empty map.
    std::map<std::string, Texture> embedded;
    for (const MeshView& mesh : views) {
        // Worked out once, so that the triangle count and the uploaded mesh come from the same
        // indices.
        const std::vector<unsigned int> indices = triangleIndicesOf(mesh);
        triangles += indices.size() / 3;
        // Points into the view's own material, or is null where it has no image; it is used only
        // within this pass of the loop.
        const EmbeddedImage* image =
            mesh.material.diffuseImage ? &*mesh.material.diffuseImage : nullptr;
        meshes.emplace_back(mesh, frame, indices,
                            texturesOfMaterial(image, textureReferencesOf(mesh.material), directory,
                                               embedded, loaded, pixelLimit),
                            bufferLimit);
        meshes.back().diffuseColor = mesh.material.diffuseColor;
        meshes.back().faceNormals = mesh.normals == nullptr;
    }
    return meshes;
}

// Takes the data by value because it is used up: each mesh is emptied once uploaded. A caller that
// moves its vector in lets memory fall as the upload proceeds; one that passes a copy keeps its
// own in full.
std::vector<Mesh> uploadMeshData(std::vector<MeshData> data, const std::string& directory,
                                 ModelTextures& loaded, std::size_t pixelLimit,
                                 std::size_t bufferLimit, std::size_t& triangles) {
    std::vector<Mesh> meshes;
    meshes.reserve(data.size());
    triangles = 0;
    std::map<std::string, Texture> embedded;
    for (MeshData& mesh : data) {
        triangles += mesh.indices.size() / 3;
        const EmbeddedImage* image = mesh.diffuseImage ? &*mesh.diffuseImage : nullptr;
        meshes.emplace_back(
            mesh.vertices, mesh.indices,
            texturesOfMaterial(image, mesh.textures, directory, embedded, loaded, pixelLimit),
            bufferLimit, mesh.colors);
        // These fields must be read before the reset below, which leaves `mesh` with default
        // values.
        meshes.back().diffuseColor = mesh.diffuseColor;
        meshes.back().faceNormals = mesh.faceNormals;
        // The 88-byte vertices of a large model exist once besides the GL copy.
        mesh = MeshData();
    }
    return meshes;
}
