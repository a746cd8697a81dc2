// The loader reply written and read: little-endian counts, then the meshes, checked as read.
#include "loader/LoaderReply.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr char kMagic[4] = {'M', 'K', 'L', 'D'};
constexpr std::uint32_t kVersion = 4;
// Magic, version and kind.
constexpr std::size_t kFixedHeaderBytes = 9;
// Vertex, face and face-index counts of one mesh.
constexpr std::size_t kCountsBytes = 12;

enum AttributeFlag : std::uint8_t {
    kHasNormals = 1,
    kHasTexCoords = 2,
    kHasTangents = 4,
    kHasBitangents = 8,
    kHasDiffuseColor = 16,
    kHasDiffuseImage = 64,
};

// The format is little-endian; on a little-endian machine arrays travel as they lie in memory.
constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

class Writer {
public:
    void reserve(std::size_t size) { bytes_.reserve(size); }
    void u8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
    void u32(std::uint32_t value) {
        const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                               static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
        bytes_.append(bytes, sizeof(bytes));
    }
    void f32(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        u32(bits);
    }
    void count(std::size_t value) { u32(static_cast<std::uint32_t>(value)); }
    void text(const std::string& value) {
        count(value.size());
        bytes_.append(value);
    }
    template <int N>
    void vectors(const std::vector<glm::vec<N, float>>& values) {
        static_assert(sizeof(glm::vec<N, float>) == N * sizeof(float), "vectors are packed floats");
        if (kLittleEndianHost) {
            raw(reinterpret_cast<const char*>(values.data()), values.size() * N * sizeof(float));
            return;
        }
        for (const auto& value : values) {
            for (int c = 0; c < N; ++c) {
                f32(value[c]);
            }
        }
    }
    void raw(const char* data, std::size_t size) {
        if (size > 0) {
            bytes_.append(data, size);
        }
    }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// Every read checks the bytes left first; a failed read leaves the reader failed for good.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool failed() const { return !problem_.empty(); }
    const std::string& problem() const { return problem_; }
    bool atEnd() const { return offset_ == size_; }
    std::size_t left() const { return size_ - offset_; }

    bool fail(const std::string& problem) {
        if (problem_.empty()) {
            problem_ = problem + " at byte " + std::to_string(offset_);
        }
        return false;
    }

    bool bytes(void* out, std::size_t count, const char* what) {
        if (failed()) {
            return false;
        }
        if (count > left()) {
            return fail(std::string("truncated ") + what);
        }
        if (count > 0) {
            std::memcpy(out, data_ + offset_, count);
        }
        offset_ += count;
        return true;
    }
    bool u8(std::uint8_t& value, const char* what) { return bytes(&value, 1, what); }
    bool u32(std::uint32_t& value, const char* what) {
        std::uint8_t raw[4] = {};
        if (!bytes(raw, 4, what)) {
            return false;
        }
        value = static_cast<std::uint32_t>(raw[0]) | static_cast<std::uint32_t>(raw[1]) << 8 |
                static_cast<std::uint32_t>(raw[2]) << 16 | static_cast<std::uint32_t>(raw[3]) << 24;
        return true;
    }
    bool f32(float& value, const char* what) {
        std::uint32_t bits = 0;
        if (!u32(bits, what)) {
            return false;
        }
        std::memcpy(&value, &bits, sizeof(value));
        return true;
    }
    // A count of items that each take at least `itemBytes` bytes: checked before anything is
    // allocated for them.
    bool count(std::size_t& value, std::size_t itemBytes, const char* what) {
        std::uint32_t raw = 0;
        if (!u32(raw, what)) {
            return false;
        }
        if (itemBytes > 0 && raw > left() / itemBytes) {
            return fail(std::string(what) + " " + std::to_string(raw) + " exceeds the message");
        }
        value = raw;
        return true;
    }
    bool text(std::string& value, const char* what) {
        std::size_t length = 0;
        if (!count(length, 1, what)) {
            return false;
        }
        value.assign(reinterpret_cast<const char*>(data_ + offset_), length);
        offset_ += length;
        return true;
    }
    template <int N>
    bool vectors(std::vector<glm::vec<N, float>>& values, std::size_t number, const char* what) {
        if (number > left() / (4 * N)) {
            return fail(std::string("truncated ") + what);
        }
        values.resize(number);
        if (kLittleEndianHost) {
            return bytes(values.data(), number * N * sizeof(float), what);
        }
        for (auto& value : values) {
            for (int c = 0; c < N; ++c) {
                f32(value[c], what);
            }
        }
        return !failed();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
    std::string problem_;
};

struct MeshCounts {
    std::size_t vertices = 0;
    std::size_t faces = 0;
    std::size_t indices = 0;
};

// One entry of the counts table, each count checked against the bytes its data needs.
bool readMeshCounts(Reader& reader, MeshCounts& counts) {
    std::uint32_t faces = 0;
    std::uint32_t indices = 0;
    if (!reader.count(counts.vertices, 12, "vertex count") || !reader.u32(faces, "face count")) {
        return false;
    }
    if (faces > reader.left() / 4) {
        return reader.fail("face count " + std::to_string(faces) + " exceeds the message");
    }
    if (!reader.u32(indices, "face index count")) {
        return false;
    }
    if (indices > reader.left() / 4) {
        return reader.fail("face index count " + std::to_string(indices) + " exceeds the message");
    }
    counts.faces = faces;
    counts.indices = indices;
    return true;
}

bool readMesh(Reader& reader, const MeshCounts& counts, SceneMesh& mesh) {
    const std::size_t vertexCount = counts.vertices;
    std::uint8_t flags = 0;
    if (!reader.u8(flags, "attribute flags")) {
        return false;
    }
    if ((flags & ~(kHasNormals | kHasTexCoords | kHasTangents | kHasBitangents | kHasDiffuseColor |
                   kHasDiffuseImage)) != 0) {
        return reader.fail("unknown attribute flags");
    }
    reader.vectors(mesh.positions, vertexCount, "positions");
    if (flags & kHasNormals) {
        reader.vectors(mesh.normals, vertexCount, "normals");
    }
    if (flags & kHasTexCoords) {
        reader.vectors(mesh.texCoords, vertexCount, "texture coordinates");
    }
    if (flags & kHasTangents) {
        reader.vectors(mesh.tangents, vertexCount, "tangents");
    }
    if (flags & kHasBitangents) {
        reader.vectors(mesh.bitangents, vertexCount, "bitangents");
    }
    if (reader.failed()) {
        return false;
    }

    if (counts.faces > reader.left() / 4) {
        return reader.fail("truncated faces");
    }
    mesh.faceSizes.resize(counts.faces);
    // Bounded by the message: the counts were checked against the bytes received.
    mesh.faceIndices.reserve(std::min(counts.indices, reader.left() / 4));
    for (std::size_t f = 0; f < counts.faces; ++f) {
        std::size_t indexCount = 0;
        if (!reader.count(indexCount, 4, "face size")) {
            return false;
        }
        if (indexCount > counts.indices - mesh.faceIndices.size()) {
            return reader.fail("faces hold more indices than the " +
                               std::to_string(counts.indices) + " announced");
        }
        mesh.faceSizes[f] = static_cast<std::uint32_t>(indexCount);
        for (std::size_t k = 0; k < indexCount; ++k) {
            std::uint32_t index = 0;
            if (!reader.u32(index, "face index")) {
                return false;
            }
            if (index >= vertexCount) {
                return reader.fail("face index " + std::to_string(index) + " of " +
                                   std::to_string(vertexCount) + " vertices");
            }
            mesh.faceIndices.push_back(index);
        }
    }
    if (mesh.faceIndices.size() != counts.indices) {
        return reader.fail("faces hold " + std::to_string(mesh.faceIndices.size()) +
                           " indices, not the " + std::to_string(counts.indices) + " announced");
    }

    for (std::vector<std::string>& paths : mesh.texturePaths) {
        std::size_t pathCount = 0;
        if (!reader.count(pathCount, 4, "texture count")) {
            return false;
        }
        paths.resize(pathCount);
        for (std::string& path : paths) {
            if (!reader.text(path, "texture path")) {
                return false;
            }
        }
    }
    if (flags & kHasDiffuseColor) {
        glm::vec3 color(0.0f);
        if (!reader.f32(color.r, "diffuse colour") || !reader.f32(color.g, "diffuse colour") ||
            !reader.f32(color.b, "diffuse colour")) {
            return false;
        }
        mesh.diffuseColor = color;
    }
    if (flags & kHasDiffuseImage) {
        EmbeddedImage image;
        std::uint8_t exact = 0;
        if (!reader.text(image.name, "image name") || !reader.text(image.encoded, "image") ||
            !reader.u8(exact, "image sampling")) {
            return false;
        }
        if (exact > 1) {
            return reader.fail("unknown image sampling");
        }
        image.exact = exact == 1;
        mesh.diffuseImage = std::move(image);
    }
    return !reader.failed();
}

}  // namespace

std::string encodeLoaderReply(const LoaderReply& reply) {
    Writer writer;
    writer.raw(kMagic, sizeof(kMagic));
    writer.u32(kVersion);
    writer.u8(reply.loaded ? 1 : 0);
    if (!reply.loaded) {
        writer.text(reply.error);
        return writer.take();
    }
    std::size_t expectedSize = 64;
    for (const SceneMesh& mesh : reply.meshes) {
        expectedSize += 64 + mesh.positions.size() * 4 * sizeof(float) * 3 +
                        mesh.faceSizes.size() * 4 + mesh.faceIndices.size() * 4 +
                        (mesh.diffuseImage ? mesh.diffuseImage->encoded.size() : 0);
    }
    writer.reserve(expectedSize);
    writer.count(reply.meshes.size());
    for (const SceneMesh& mesh : reply.meshes) {
        std::size_t indexCount = 0;
        for (const std::uint32_t size : mesh.faceSizes) {
            indexCount += size;
        }
        writer.count(mesh.positions.size());
        writer.count(mesh.faceSizes.size());
        writer.count(indexCount);
    }
    for (const SceneMesh& mesh : reply.meshes) {
        const std::size_t vertexCount = mesh.positions.size();
        const auto present = [vertexCount](std::size_t size) {
            return vertexCount > 0 && size == vertexCount;
        };
        std::uint8_t flags = 0;
        flags |= present(mesh.normals.size()) ? kHasNormals : 0;
        flags |= present(mesh.texCoords.size()) ? kHasTexCoords : 0;
        flags |= present(mesh.tangents.size()) ? kHasTangents : 0;
        flags |= present(mesh.bitangents.size()) ? kHasBitangents : 0;
        flags |= mesh.diffuseColor ? kHasDiffuseColor : 0;
        flags |= mesh.diffuseImage ? kHasDiffuseImage : 0;
        writer.u8(flags);
        writer.vectors(mesh.positions);
        if (flags & kHasNormals) {
            writer.vectors(mesh.normals);
        }
        if (flags & kHasTexCoords) {
            writer.vectors(mesh.texCoords);
        }
        if (flags & kHasTangents) {
            writer.vectors(mesh.tangents);
        }
        if (flags & kHasBitangents) {
            writer.vectors(mesh.bitangents);
        }
        std::size_t next = 0;
        for (const std::uint32_t size : mesh.faceSizes) {
            writer.u32(size);
            for (std::uint32_t k = 0; k < size; ++k) {
                writer.u32(mesh.faceIndices.at(next++));
            }
        }
        for (const std::vector<std::string>& paths : mesh.texturePaths) {
            writer.count(paths.size());
            for (const std::string& path : paths) {
                writer.text(path);
            }
        }
        if (mesh.diffuseColor) {
            writer.f32(mesh.diffuseColor->r);
            writer.f32(mesh.diffuseColor->g);
            writer.f32(mesh.diffuseColor->b);
        }
        if (mesh.diffuseImage) {
            writer.text(mesh.diffuseImage->name);
            writer.text(mesh.diffuseImage->encoded);
            writer.u8(mesh.diffuseImage->exact ? 1 : 0);
        }
    }
    return writer.take();
}

namespace {

// The fixed header; false with the reader failed when the bytes are not a reply.
bool readFixedHeader(Reader& reader, bool& loaded) {
    char magic[sizeof(kMagic)] = {};
    std::uint32_t version = 0;
    std::uint8_t kind = 0;
    reader.bytes(magic, sizeof(magic), "header");
    reader.u32(version, "header");
    reader.u8(kind, "header");
    if (!reader.failed() && std::memcmp(magic, kMagic, sizeof(kMagic)) != 0) {
        reader.fail("not a loader reply");
    } else if (!reader.failed() && version != kVersion) {
        reader.fail("loader reply version " + std::to_string(version));
    } else if (!reader.failed() && kind > 1) {
        reader.fail("unknown reply kind");
    }
    loaded = kind == 1;
    return !reader.failed();
}

bool readMeshCount(Reader& reader, std::size_t& meshCount) {
    std::uint32_t raw = 0;
    if (!reader.u32(raw, "mesh count")) {
        return false;
    }
    if (raw > kMaxReplyMeshes) {
        return reader.fail("mesh count " + std::to_string(raw) + " exceeds the limit of " +
                           std::to_string(kMaxReplyMeshes));
    }
    meshCount = raw;
    return true;
}

}  // namespace

ReplyHeader readReplyHeader(const std::uint8_t* data, std::size_t size) {
    ReplyHeader header;
    Reader reader(data, size);
    const auto invalid = [&reader, &header]() {
        header.state = HeaderState::Invalid;
        header.problem = reader.problem();
        return header;
    };
    if (size < kFixedHeaderBytes) {
        return header;
    }
    if (!readFixedHeader(reader, header.loaded)) {
        return invalid();
    }
    if (!header.loaded) {
        header.state = HeaderState::Complete;
        return header;
    }
    std::size_t meshCount = 0;
    if (reader.left() < sizeof(std::uint32_t)) {
        return header;
    }
    if (!readMeshCount(reader, meshCount)) {
        return invalid();
    }
    if (reader.left() / kCountsBytes < meshCount) {
        return header;
    }
    ReplyCounts counts;
    counts.meshes = meshCount;
    for (std::size_t m = 0; m < meshCount; ++m) {
        std::uint32_t vertices = 0;
        std::uint32_t faces = 0;
        std::uint32_t indices = 0;
        reader.u32(vertices, "vertex count");
        reader.u32(faces, "face count");
        reader.u32(indices, "face index count");
        counts.vertices += vertices;
        counts.indices += indices;
    }
    header.counts = counts;
    header.state = HeaderState::Complete;
    return header;
}

DecodedReply decodeLoaderReply(const std::uint8_t* data, std::size_t size) {
    DecodedReply decoded;
    Reader reader(data, size);
    bool loaded = false;
    if (readFixedHeader(reader, loaded) && !loaded) {
        reader.text(decoded.reply.error, "error text");
    } else if (!reader.failed()) {
        decoded.reply.loaded = true;
        std::size_t meshCount = 0;
        std::vector<MeshCounts> counts;
        // The smallest mesh takes 29 bytes: its counts, flags and four empty texture lists.
        if (readMeshCount(reader, meshCount) &&
            (meshCount <= reader.left() / 29 ||
             reader.fail("mesh count " + std::to_string(meshCount) + " exceeds the message"))) {
            counts.resize(meshCount);
            for (MeshCounts& mesh : counts) {
                if (!readMeshCounts(reader, mesh)) {
                    break;
                }
            }
        }
        if (!reader.failed()) {
            decoded.reply.meshes.resize(meshCount);
            for (std::size_t m = 0; m < meshCount; ++m) {
                if (!readMesh(reader, counts[m], decoded.reply.meshes[m])) {
                    break;
                }
            }
        }
    }
    if (!reader.failed() && !reader.atEnd()) {
        reader.fail(std::to_string(reader.left()) + " bytes after the reply");
    }
    if (reader.failed()) {
        decoded.problem = reader.problem();
        decoded.reply = LoaderReply();
        return decoded;
    }
    decoded.valid = true;
    return decoded;
}
