// What the loader process sends back for one model file, and its binary form on the pipe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

// The kinds of texture a material names, in the order the meshes list them.
enum class TextureKind : std::uint8_t { Diffuse, Specular, Height, Ambient };
constexpr std::size_t kTextureKinds = 4;

// An image the model file holds inside itself (a 3MF package's texture, or colours baked for
// the viewer), as encoded bytes the viewer decodes.
struct EmbeddedImage {
    // Where the file keeps it: the meshes of one reply naming the same image share one texture.
    std::string name;
    // PNG, JPEG or binary PPM; empty in every mesh after the first that names the image.
    std::string encoded;
    // Sampled without mipmaps and clamped at its edges, so that the cells of a bake stay apart.
    bool exact = false;
    bool operator==(const EmbeddedImage& other) const {
        return name == other.name && encoded == other.encoded && exact == other.exact;
    }
};

// One mesh as the importer gave it. Each attribute list is empty when the file has none, or
// holds one entry per position.
struct SceneMesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> texCoords;  // set 0 only
    std::vector<glm::vec3> tangents;
    std::vector<glm::vec3> bitangents;
    // Face f has faceSizes[f] indices, stored one face after the other in faceIndices.
    std::vector<std::uint32_t> faceSizes;
    std::vector<std::uint32_t> faceIndices;
    // The material's texture paths as written, by TextureKind.
    std::array<std::vector<std::string>, kTextureKinds> texturePaths;
    // The material's diffuse colour, when the file gives one.
    std::optional<glm::vec3> diffuseColor;
    // The diffuse image the file holds itself, sampled at `texCoords`.
    std::optional<EmbeddedImage> diffuseImage;
};

struct LoaderReply {
    bool loaded = false;
    // The importer's error string when nothing was loaded.
    std::string error;
    // In the order of the node walk; a mesh used by two nodes comes twice.
    std::vector<SceneMesh> meshes;
};

struct DecodedReply {
    bool valid = false;
    // Why the bytes are not a reply, when they are not.
    std::string problem;
    LoaderReply reply;
};

// The sizes a reply announces in its header, before any mesh data.
struct ReplyCounts {
    std::size_t meshes = 0;
    std::size_t vertices = 0;
    // Face indices, over all faces of all meshes.
    std::size_t indices = 0;
};

enum class HeaderState { Incomplete, Invalid, Complete };

struct ReplyHeader {
    HeaderState state = HeaderState::Incomplete;
    // Why the bytes are not a reply, when they are not.
    std::string problem;
    bool loaded = false;
    // The totals over every mesh, when `loaded`.
    ReplyCounts counts;
};

// More meshes than any printable model has; a header claiming more is refused before its table
// is read.
constexpr std::size_t kMaxReplyMeshes = std::size_t(1) << 20;

// Little-endian throughout: magic "MKLD", version, kind, then for a loaded model the mesh count
// and each mesh's vertex, face and face-index counts, and after them the meshes' data (each
// ending with its texture paths and, when its flags say so, its diffuse colour and its
// embedded diffuse image).
std::string encodeLoaderReply(const LoaderReply& reply);

// Reads the header and counts from the first bytes of a reply, which may still be arriving.
ReplyHeader readReplyHeader(const std::uint8_t* data, std::size_t size);

// Accepts only a whole, consistent reply: every count fits in the bytes received, every face
// index names a received position, and nothing follows the reply.
DecodedReply decodeLoaderReply(const std::uint8_t* data, std::size_t size);
