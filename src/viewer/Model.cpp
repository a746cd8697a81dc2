// Loading a model: the loader's meshes, their textures and their GL objects.
#include "viewer/Model.h"

#include <glad/gl.h>
#include <stb_image.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/FileReading.h"
#include "viewer/ModelDrawing.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>

namespace {

// 3MF files are read by lib3mf, whose failures are told apart from Assimp's.
const char* failurePrefixOf(const ModelFile& file, const std::string& path) {
    if (file.tooLarge) {
        return "ERROR::MODEL::";
    }
    return isThreeMfModelPath(path) ? "ERROR::3MF::" : "ERROR::ASSIMP::";
}

}  // namespace

bool isThreeMfModelPath(const std::string& path) {
    std::string extension = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".3mf";
}

glm::mat4 Model::uprightMatrix() const {
    return zUp ? zUpStandingTurn() : glm::mat4(1.0f);
}

Model::Model(std::function<bool()> makeContextCurrent)
    : makeContextCurrent_(std::move(makeContextCurrent)) {}

namespace {

ModelLoad noContext(const std::string& path) {
    std::cout << "ERROR::MODEL::NO_GL_CONTEXT: the viewer is not shown, not loaded: " << path
              << std::endl;
    return ModelLoad{false, "the viewer is not shown"};
}

}  // namespace

ModelLoad Model::load(std::string path) {
    cancelLoad();
    if (makeContextCurrent_ && !makeContextCurrent_()) {
        return noContext(path);
    }
    return takeModelFile(path, readModelFileWith(loaderProgram, path, loadTimeLimit, budget,
                                                 fitRadius, MeshDelivery::InSharedMemory));
}

void Model::startLoad(std::string path, std::function<void(const ModelLoad&)> finished) {
    cancelLoad();
    if (makeContextCurrent_ && !makeContextCurrent_()) {
        finished(noContext(path));
        return;
    }
    auto run = std::make_unique<LoaderRun>(loadTimeLimit, budget, fitRadius);
    std::optional<ModelFile> failed =
        run->start(loaderProgram, path, [this, path, finished](ModelFile file) {
            // The run ends with this call; it goes once the outcome is taken.
            const std::unique_ptr<LoaderRun> done = std::move(pendingLoad_);
            // The new meshes are made in the viewer's context, which may have changed meanwhile.
            const ModelLoad load = makeContextCurrent_ && !makeContextCurrent_()
                                       ? noContext(path)
                                       : takeModelFile(path, std::move(file));
            finished(load);
        });
    if (failed) {
        finished(takeModelFile(path, std::move(*failed)));
        return;
    }
    pendingLoad_ = std::move(run);
}

void Model::cancelLoad() {
    pendingLoad_.reset();
}

ModelLoad Model::takeModelFile(const std::string& path, ModelFile file) {
    if (!file.loaded) {
        std::cout << failurePrefixOf(file, path) << file.error << std::endl;
        return ModelLoad{false, file.error};
    }
    bool empty = true;
    if (file.received) {
        empty = uploadReceived(*file.received, path, file.frame);
        // The loader's shared memory goes as soon as GL holds the meshes.
        file.received.reset();
    } else {
        empty = holdsNoGeometry(file.meshes);
        replaceMeshes(std::move(file.meshes), path, file.frame);
    }
    if (empty) {
        std::cout << "Model holds no drawable geometry: " << path << std::endl;
    }
    return ModelLoad{true, ""};
}

bool Model::uploadReceived(const ReceivedReply& received, const std::string& modelPath,
                           const ModelFrame& frame) {
    directory = modelDirectory(modelPath);
    std::vector<Mesh> replacement;
    replacement.reserve(received.view.meshes.size());
    std::size_t triangles = 0;
    std::map<std::string, Texture> embedded;
    for (const MeshView& mesh : received.view.meshes) {
        const std::vector<unsigned int> indices = triangleIndicesOf(mesh);
        triangles += indices.size() / 3;
        std::vector<Texture> textures;
        if (mesh.material.diffuseImage) {
            textures.push_back(embeddedTexture(*mesh.material.diffuseImage, embedded));
        }
        for (Texture& texture : materialTextures(textureReferencesOf(mesh.material))) {
            textures.push_back(std::move(texture));
        }
        replacement.emplace_back(mesh, frame, indices, std::move(textures), bufferLimit);
        replacement.back().diffuseColor = mesh.material.diffuseColor;
    }
    installMeshes(std::move(replacement), modelPath, frame, triangles);
    return triangles == 0;
}

void Model::replaceMeshes(std::vector<MeshData> data, const std::string& modelPath,
                          const ModelFrame& frame) {
    directory = modelDirectory(modelPath);
    std::vector<Mesh> replacement;
    replacement.reserve(data.size());
    std::size_t triangles = 0;
    std::map<std::string, Texture> embedded;
    // Moved, not copied: the 88-byte vertices of a large model exist once besides the GL copy.
    for (MeshData& mesh : data) {
        triangles += mesh.indices.size() / 3;
        std::vector<Texture> textures;
        if (mesh.diffuseImage) {
            textures.push_back(embeddedTexture(*mesh.diffuseImage, embedded));
            mesh.diffuseImage.reset();
        }
        for (Texture& texture : materialTextures(mesh.textures)) {
            textures.push_back(std::move(texture));
        }
        replacement.emplace_back(std::move(mesh.vertices), std::move(mesh.indices),
                                 std::move(textures), bufferLimit);
        replacement.back().diffuseColor = mesh.diffuseColor;
    }
    installMeshes(std::move(replacement), modelPath, frame, triangles);
}

void Model::installMeshes(std::vector<Mesh> replacement, const std::string& modelPath,
                          const ModelFrame& frame, std::size_t triangles) {
    // The new meshes have their own GL names, made while the old ones still existed.
    for (const Mesh& mesh : meshes) {
        mesh.releaseGL();
    }
    meshes = std::move(replacement);

    std::unordered_set<unsigned int> used;
    for (const Mesh& mesh : meshes) {
        for (const Texture& texture : mesh.textures) {
            used.insert(texture.id);
        }
    }
    const auto unused = std::stable_partition(
        loadedTextures.begin(), loadedTextures.end(),
        [&used](const Texture& texture) { return used.count(texture.id) != 0; });
    for (auto it = unused; it != loadedTextures.end(); ++it) {
        glDeleteTextures(1, &it->id);
    }
    loadedTextures.erase(unused, loadedTextures.end());
    trueSize = frame.trueSize;
    scale = frame.scale;
    triangleCount = triangles;
    zUp = isThreeMfModelPath(modelPath);
    if (meshesReplacedListener) {
        meshesReplacedListener();
    }
}

void Model::releaseGL() {
    for (const Mesh& mesh : meshes) {
        mesh.releaseGL();
    }
    for (const Texture& texture : loadedTextures) {
        glDeleteTextures(1, &texture.id);
    }
    meshes.clear();
    loadedTextures.clear();
    trueSize = glm::vec3(0.0f);
    scale = 1.0;
    triangleCount = 0;
    zUp = false;
}

Texture Model::embeddedTexture(const EmbeddedImage& image, std::map<std::string, Texture>& shared) {
    const auto known = shared.find(image.name);
    if (known != shared.end()) {
        return known->second;
    }
    // Not kept by file name: another model may hold an image of the same name. An image named
    // without its bytes gets a name without an image, as a missing texture file does.
    const Texture texture{
        textureFromImage(image.encoded, image.name, texturePixelLimit, image.exact),
        "texture_diffuse", image.name, ""};
    loadedTextures.push_back(texture);
    shared.emplace(image.name, texture);
    return texture;
}

std::vector<Texture> Model::materialTextures(const std::vector<TextureReference>& references) {
    std::vector<Texture> textures;
    for (const TextureReference& reference : references) {
        const std::string file = textureFileName(directory, reference.path);
        const auto cached =
            std::find_if(loadedTextures.begin(), loadedTextures.end(),
                         [&file](const Texture& texture) { return texture.file == file; });
        if (cached != loadedTextures.end()) {
            // The same image may serve as another kind of map in this material.
            textures.push_back(Texture{cached->id, reference.type, reference.path, file});
            continue;
        }
        const Texture texture{loadTexture(reference.path.c_str(), directory, texturePixelLimit),
                              reference.type, reference.path, file};
        textures.push_back(texture);
        loadedTextures.push_back(texture);
    }
    return textures;
}

namespace {

// Checks the size the image declares, before anything is decoded.
bool declaresAtMost(const std::string& encoded, std::size_t pixelLimit) {
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(encoded.data()),
                               static_cast<int>(encoded.size()), &width, &height, &channels)) {
        return false;
    }
    return width > 0 && height > 0 &&
           static_cast<std::size_t>(width) <= pixelLimit / static_cast<std::size_t>(height);
}

}  // namespace

unsigned int loadTexture(const char* path, const std::string& directory, std::size_t pixelLimit) {
    // A FIFO or a device named by a material would block the program, a folder fail late.
    std::string encoded;
    if (!platform::readRegularFile(textureFileName(directory, path), encoded)) {
        encoded.clear();
    }
    return textureFromImage(encoded, path, pixelLimit);
}

unsigned int textureFromImage(const std::string& encoded, const std::string& shownName,
                              std::size_t pixelLimit, bool exact) {
    unsigned int textureId = 0;
    glGenTextures(1, &textureId);

    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = nullptr;
    if (!encoded.empty() &&
        encoded.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
        declaresAtMost(encoded, pixelLimit)) {
        pixels =
            stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(encoded.data()),
                                  static_cast<int>(encoded.size()), &width, &height, &channels, 0);
    }
    if (pixels == nullptr) {
        std::cout << "Texture failed to load at path: " << shownName << std::endl;
        return textureId;
    }
    GLenum format = GL_RGBA;
    if (channels == 1) {
        format = GL_RED;
    } else if (channels == 2) {
        format = GL_RG;
    } else if (channels == 3) {
        format = GL_RGB;
    }
    glBindTexture(GL_TEXTURE_2D, textureId);
    // Rows are packed tightly; GL's default of 4-byte rows would read past the pixels.
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format,
                 GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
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
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    } else {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    stbi_image_free(pixels);
    return textureId;
}
