// What the loader process sends back for one model file, and its binary form on the pipe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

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

// A vertex's own colour as files hold it: red, green, blue and alpha, 0 to 255.
using VertexColor = glm::u8vec4;
static_assert(sizeof(VertexColor) == 4, "a vertex colour is four bytes in the reply's bulk");

// A colour channel of 0 to 1 as a byte; outside that range it is clamped, NaN is 0.
std::uint8_t colorByteOf(float unit);

// One mesh as the importer gave it. Each attribute list is empty when the file has none, or
// holds one entry per position.
struct SceneMesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> texCoords;  // set 0 only
    std::vector<glm::vec3> tangents;
    std::vector<glm::vec3> bitangents;
    // Each vertex's own colour, where the file colours its vertices or faces.
    std::vector<VertexColor> colors;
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

// One mesh of a received reply, its arrays pointing into the reply's bulk, which outlives it.
// An attribute the file has not is null.
struct MeshView {
    std::size_t vertexCount = 0;
    const glm::vec3* positions = nullptr;
    const glm::vec3* normals = nullptr;
    const glm::vec2* texCoords = nullptr;
    const glm::vec3* tangents = nullptr;
    const glm::vec3* bitangents = nullptr;
    const VertexColor* colors = nullptr;
    std::size_t faceCount = 0;
    const std::uint32_t* faceSizes = nullptr;
    std::size_t indexCount = 0;
    const std::uint32_t* faceIndices = nullptr;
    // The mesh's material part: its geometry lists stay empty.
    SceneMesh material;
};

// A received reply checked whole, its meshes viewed in place.
struct ReplyView {
    bool valid = false;
    // Why the bytes are not a reply, when they are not.
    std::string problem;
    bool loaded = false;
    std::string error;
    std::vector<MeshView> meshes;
};

// The sizes a reply announces in its header, before any mesh data.
struct ReplyCounts {
    std::size_t meshes = 0;
    std::size_t vertices = 0;
    // Face indices, over all faces of all meshes.
    std::size_t indices = 0;
};

// The totals of the meshes as read.
ReplyCounts replyCountsOf(const std::vector<SceneMesh>& meshes);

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

// A reply travels in two parts. The message (little-endian, on the loader's output): magic
// "MKLD", version, kind, then for a loaded model the mesh count and each mesh's vertex, face
// and face-index counts, then each mesh's attribute flags and material (texture paths and,
// when its flags say so, its diffuse colour and the image it holds itself). The bulk (shared
// memory, this machine's byte order): for each mesh its positions, the attributes its flags name,
// its face sizes and its face indices, nothing between them.
struct EncodedReply {
    std::string message;
    std::string bulk;
};
std::string encodeReplyMessage(const LoaderReply& reply);
std::size_t replyBulkBytes(const LoaderReply& reply);
// Writes exactly replyBulkBytes(reply) bytes.
void writeReplyBulk(const LoaderReply& reply, std::uint8_t* bulk);
EncodedReply encodeLoaderReply(const LoaderReply& reply);

// A loaded reply whose meshes are separate triangles (mesh m holds `triangles[m]`, its vertex
// 3t + k the corner k of triangle t, each corner with its face's normal) and no material: its
// message, and the bytes of one such mesh's bulk (its positions, its normals, its face sizes and
// its face indices, in that order).
std::string encodeSeparateTrianglesMessage(const std::vector<std::size_t>& triangles);
std::size_t separateTrianglesBulkBytes(std::size_t triangles);

// Reads the header and counts from the first bytes of a message, which may still be arriving.
ReplyHeader readReplyHeader(const std::uint8_t* data, std::size_t size);

// Accepts only a whole, consistent reply: every count fits in the bytes received, the bulk is
// exactly as large as the message announces, every face index names a received position, and
// nothing follows the message. The view points into `bulk`.
ReplyView viewLoaderReply(const std::uint8_t* message, std::size_t messageSize,
                          const std::uint8_t* bulk, std::size_t bulkSize);
// The same, copied out of the bulk.
DecodedReply decodeLoaderReply(const std::uint8_t* message, std::size_t messageSize,
                               const std::uint8_t* bulk, std::size_t bulkSize);
DecodedReply decodeLoaderReply(const EncodedReply& encoded);

// A mesh held in memory, viewed as a received one.
MeshView viewOf(const SceneMesh& mesh);
