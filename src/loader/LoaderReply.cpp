// The loader reply written and read: little-endian counts, then the meshes, checked as read.
#include "loader/LoaderReply.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr char kMagic[4] = {'M', 'K', 'L', 'D'};
// readFixedHeader accepts this one number, so a change to the layout of message or bulk needs a
// new value, or bytes in another layout would be read as this one.
constexpr std::uint32_t kVersion = 6;
// Magic, version and kind.
constexpr std::size_t kFixedHeaderBytes = 9;
// Vertex, face and face-index counts of one mesh.
constexpr std::size_t kCountsBytes = 12;

// Single bits, combined into one byte per mesh: normals plus a diffuse colour give 1 + 16 = 17.
// The values are part of the message, so writer and reader must agree on them.
enum AttributeFlag : std::uint8_t {
    kHasNormals = 1,
    kHasTexCoords = 2,
    kHasTangents = 4,
    kHasBitangents = 8,
    kHasDiffuseColor = 16,
    kHasColors = 32,
    kHasDiffuseImage = 64,
};

class Writer {
public:
    void reserve(std::size_t size) { bytes_.reserve(size); }
    void u8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
    // Shifting instead of copying the integer's memory fixes the byte order whatever the machine:
    // 0x01020304 goes out as 04 03 02 01.
    void u32(std::uint32_t value) {
        const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                               static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
        bytes_.append(bytes, sizeof(bytes));
    }
    // The float's bit pattern is copied into an integer, so it takes the same byte order as u32
    // and comes back bit for bit.
    void f32(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        u32(bits);
    }
    void count(std::size_t value) { u32(static_cast<std::uint32_t>(value)); }
    // A byte length, then the bytes with no terminator, so encoded images holding zero bytes pass
    // as well as paths do. "abc" takes 4 + 3 = 7 bytes.
    void text(const std::string& value) {
        count(value.size());
        bytes_.append(value);
    }
    void raw(const char* data, std::size_t size) {
        if (size > 0) {
            bytes_.append(data, size);
        }
    }
    // Moves the buffer out without copying it, so this is the last call on a writer.
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// Every read checks the bytes left first; a failed read leaves the reader failed for good.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The problem text doubles as the failure flag: fail() appends the byte position, so a
    // recorded problem is never empty.
    bool failed() const { return !problem_.empty(); }
    const std::string& problem() const { return problem_; }
    bool atEnd() const { return offset_ == size_; }
    std::size_t left() const { return size_ - offset_; }

    // Keeps the first problem, since later ones merely follow from it. The result is always false,
    // which lets a caller fail and return in one statement.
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
        // Comparing with what is left, not adding count to the offset, keeps the test from
        // wrapping. The offset moves only after a successful read, so it stays at or below size_,
        // and a problem names where the field began: with 6 bytes in all, the version fails with
        // "truncated header at byte 4".
        if (count > left()) {
            return fail(std::string("truncated ") + what);
        }
        // A zero-length read must not reach memcpy, which does not accept null pointers even for a
        // size of zero.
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
        // Each byte is widened before its shift, so the top byte cannot run into the sign bit of
        // an int.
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
        // Dividing the bytes left avoids the overflow that raw * itemBytes could cause. With 10
        // bytes left and items of at least 4, 10 / 4 = 2, so a count of 3 is refused.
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
        // count() with one byte per item has already shown that length bytes are left, so they are
        // taken straight from the buffer without another check.
        value.assign(reinterpret_cast<const char*>(data_ + offset_), length);
        offset_ += length;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
    std::string problem_;
};

// The sizes that fix one mesh's share of the bulk. When reading, the three counts come from the
// table and the flags later, ahead of the mesh's material; until then the flags are 0 and
// bulkBytesOf would give too little.
struct MeshCounts {
    std::size_t vertices = 0;
    std::size_t faces = 0;
    std::size_t indices = 0;
    std::uint8_t flags = 0;
};

// readLoadedMessage refuses bits outside this mask, so a new flag has to be added here too.
constexpr std::uint8_t kAllFlags = kHasNormals | kHasTexCoords | kHasTangents | kHasBitangents |
                                   kHasDiffuseColor | kHasColors | kHasDiffuseImage;

// One entry of the counts table; the counts are held against the bulk once the flags are known.
bool readMeshCounts(Reader& reader, MeshCounts& counts) {
    std::uint32_t vertices = 0;
    std::uint32_t faces = 0;
    std::uint32_t indices = 0;
    if (!reader.u32(vertices, "vertex count") || !reader.u32(faces, "face count") ||
        !reader.u32(indices, "face index count")) {
        return false;
    }
    counts.vertices = vertices;
    counts.faces = faces;
    counts.indices = indices;
    return true;
}

// A list counts as present only when it has one entry per position. With 4 positions and 3 normals
// the normals flag stays off, and writeReplyBulk leaves those normals out. The diffuse colour and
// image do not depend on the vertices. Both the message and the bulk take their flags from here,
// which keeps them in step.
std::uint8_t attributeFlagsOf(const SceneMesh& mesh) {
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
    flags |= present(mesh.colors.size()) ? kHasColors : 0;
    flags |= mesh.diffuseImage ? kHasDiffuseImage : 0;
    return flags;
}

// The bytes of one mesh's bulk, in 64 bits: counts from a hostile message cannot overflow it.
std::uint64_t bulkBytesOf(const MeshCounts& counts) {
    // Positions have no flag and are always counted: three floats, 12 bytes. One triangle with
    // three vertices and normals takes (12 + 12) * 3 + 4 * 1 + 4 * 3 = 88 bytes. The sum must
    // follow the arrays that writeReplyBulk writes and viewBulk takes.
    std::uint64_t perVertex = 12;
    perVertex += (counts.flags & kHasNormals) ? 12 : 0;
    perVertex += (counts.flags & kHasTexCoords) ? 8 : 0;
    perVertex += (counts.flags & kHasTangents) ? 12 : 0;
    perVertex += (counts.flags & kHasBitangents) ? 12 : 0;
    perVertex += (counts.flags & kHasColors) ? sizeof(VertexColor) : 0;
    return perVertex * counts.vertices + 4 * std::uint64_t(counts.faces) +
           4 * std::uint64_t(counts.indices);
}

// Adds up the face sizes instead of taking the length of faceIndices, which may be longer: sizes 3
// and 4 give 7.
std::size_t indexCountOf(const SceneMesh& mesh) {
    std::size_t indexCount = 0;
    for (const std::uint32_t size : mesh.faceSizes) {
        indexCount += size;
    }
    return indexCount;
}

}  // namespace

std::uint8_t colorByteOf(float unit) {
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // gives 0 and never reaches lround.
    if (!(unit > 0.0f)) {
        return 0;
    }
    // Rounds to the nearest byte, halves upward: 0.5 * 255 = 127.5 becomes 128. The upper clamp
    // keeps the result within a byte.
    return static_cast<std::uint8_t>(std::lround(std::min(unit, 1.0f) * 255.0f));
}

// Counts indices by face sizes, as the message's table does, so these totals compare directly with
// those readReplyHeader gathers.
ReplyCounts replyCountsOf(const std::vector<SceneMesh>& meshes) {
    ReplyCounts counts;
    counts.meshes = meshes.size();
    for (const SceneMesh& mesh : meshes) {
        counts.vertices += mesh.positions.size();
        counts.indices += indexCountOf(mesh);
    }
    return counts;
}

namespace {

MeshCounts countsOf(const SceneMesh& mesh) {
    // Too few indices would make writeReplyBulk copy past the end of faceIndices, so encoding
    // stops here. Extra indices are accepted and not sent.
    if (indexCountOf(mesh) > mesh.faceIndices.size()) {
        throw std::out_of_range("the faces name more indices than the mesh holds");
    }
    return MeshCounts{mesh.positions.size(), mesh.faceSizes.size(), indexCountOf(mesh),
                      attributeFlagsOf(mesh)};
}

// Writes no flags itself: the mesh's flag byte must already be out and agree on colour and image,
// or readMaterial would take the wrong bytes. The texture lists are always written, an empty one
// as a zero count, so a mesh without material takes 4 * 4 = 16 bytes.
void writeMaterial(Writer& writer, const SceneMesh& mesh) {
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

// Mirrors writeMaterial field by field; the flags decide which optional parts follow. On false the
// material may be partly filled.
bool readMaterial(Reader& reader, std::uint8_t flags, SceneMesh& material) {
    for (std::vector<std::string>& paths : material.texturePaths) {
        std::size_t pathCount = 0;
        // Each path takes at least the 4 bytes of its length, so 40 bytes left allow at most 10
        // paths. This bounds the resize below by the bytes received.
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
        material.diffuseColor = color;
    }
    if (flags & kHasDiffuseImage) {
        EmbeddedImage image;
        std::uint8_t exact = 0;
        if (!reader.text(image.name, "image name") || !reader.text(image.encoded, "image") ||
            !reader.u8(exact, "image sampling")) {
            return false;
        }
        // The byte stands for a bool, and values other than 0 and 1 are refused rather than read
        // as true.
        if (exact > 1) {
            return reader.fail("unknown image sampling");
        }
        image.exact = exact == 1;
        material.diffuseImage = std::move(image);
    }
    return !reader.failed();
}

// Hands out the arrays of the bulk in order; the sizes were checked against it before.
class BulkCursor {
public:
    explicit BulkCursor(const std::uint8_t* bulk) : next_(bulk) {}
    // Returns a pointer into the bulk and steps past the array, with no copy and no bounds check.
    // The element types used here have sizes that are multiples of 4, so if the bulk starts on a
    // 4-byte boundary, so does each array.
    template <typename T>
    const T* take(std::size_t count) {
        const T* items = reinterpret_cast<const T*>(next_);
        next_ += count * sizeof(T);
        return items;
    }

private:
    const std::uint8_t* next_;
};

// Advances the caller's pointer past what it wrote, so successive calls lay the arrays end to end.
// An empty list writes nothing and leaves the pointer alone.
template <typename T>
void putArray(std::uint8_t*& out, const std::vector<T>& values) {
    if (!values.empty()) {
        std::memcpy(out, values.data(), values.size() * sizeof(T));
        out += values.size() * sizeof(T);
    }
}

// Every face's indices name a position, and the faces hold exactly the indices announced.
bool checkFaces(const MeshView& mesh, std::string& problem) {
    // The indices used by the faces so far. It never passes indexCount, so the subtraction below
    // cannot wrap: with 6 indices and sizes 3 and 4, the second face finds 6 - 3 = 3 left and is
    // refused.
    std::size_t next = 0;
    for (std::size_t f = 0; f < mesh.faceCount; ++f) {
        const std::uint32_t size = mesh.faceSizes[f];
        if (size > mesh.indexCount - next) {
            problem = "faces hold more indices than the " + std::to_string(mesh.indexCount) +
                      " announced";
            return false;
        }
        for (std::size_t k = next; k < next + size; ++k) {
            if (mesh.faceIndices[k] >= mesh.vertexCount) {
                problem = "face index " + std::to_string(mesh.faceIndices[k]) + " of " +
                          std::to_string(mesh.vertexCount) + " vertices";
                return false;
            }
        }
        next += size;
    }
    // The loop catches faces that need too many indices; this catches too few, such as a single
    // face of 3 when 6 were announced.
    if (next != mesh.indexCount) {
        problem = "faces hold " + std::to_string(next) + " indices, not the " +
                  std::to_string(mesh.indexCount) + " announced";
        return false;
    }
    return true;
}

// A null pointer marks an absent attribute and gives an empty list, even though the count passed
// is the mesh's vertex count.
template <typename T>
std::vector<T> copied(const T* items, std::size_t count) {
    return items != nullptr ? std::vector<T>(items, items + count) : std::vector<T>();
}

}  // namespace

namespace {

// The message of a loaded reply: the counts table, then each mesh's flags and material.
template <typename WriteMaterial>
std::string encodeLoadedMessage(const std::vector<MeshCounts>& meshes,
                                WriteMaterial writeMaterialOf) {
    Writer writer;
    writer.raw(kMagic, sizeof(kMagic));
    writer.u32(kVersion);
    writer.u8(1);
    writer.count(meshes.size());
    // The fixed-size counts go out in one block before the materials, whose length varies, so
    // readReplyHeader can total them early: two meshes need 9 + 4 + 2 * 12 = 37 bytes.
    for (const MeshCounts& counts : meshes) {
        writer.count(counts.vertices);
        writer.count(counts.faces);
        writer.count(counts.indices);
    }
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        writer.u8(meshes[m].flags);
        writeMaterialOf(writer, m);
    }
    return writer.take();
}

// Triangles share no corners, so 2 triangles have 6 vertices, 2 faces and 6 indices. Normals are
// the only attribute flagged.
MeshCounts separateTrianglesCounts(std::size_t triangles) {
    return MeshCounts{3 * triangles, triangles, 3 * triangles, kHasNormals};
}

}  // namespace

std::string encodeReplyMessage(const LoaderReply& reply) {
    if (!reply.loaded) {
        Writer writer;
        writer.raw(kMagic, sizeof(kMagic));
        writer.u32(kVersion);
        // Kind 0, a failed load: the error text is all that follows, and the bulk stays empty.
        writer.u8(0);
        writer.text(reply.error);
        return writer.take();
    }
    std::vector<MeshCounts> counts;
    counts.reserve(reply.meshes.size());
    // The counts are gathered before anything is written, so a mesh that countsOf rejects throws
    // before a message is begun.
    for (const SceneMesh& mesh : reply.meshes) {
        counts.push_back(countsOf(mesh));
    }
    return encodeLoadedMessage(counts, [&reply](Writer& writer, std::size_t m) {
        writeMaterial(writer, reply.meshes[m]);
    });
}

std::string encodeSeparateTrianglesMessage(const std::vector<std::size_t>& triangles) {
    std::vector<MeshCounts> counts;
    counts.reserve(triangles.size());
    for (const std::size_t count : triangles) {
        counts.push_back(separateTrianglesCounts(count));
    }
    // An empty mesh writes four zero texture counts and no colour or image, which agrees with the
    // flags separateTrianglesCounts sets.
    const SceneMesh noMaterial;
    return encodeLoadedMessage(
        counts, [&noMaterial](Writer& writer, std::size_t) { writeMaterial(writer, noMaterial); });
}

// Each triangle takes 3 * (12 + 12) + 4 + 12 = 88 bytes, so two take 176.
std::size_t separateTrianglesBulkBytes(std::size_t triangles) {
    return static_cast<std::size_t>(bulkBytesOf(separateTrianglesCounts(triangles)));
}

// Gives 0 for a failed load, as viewLoaderReply requires of a reply without meshes. Throws,
// through countsOf, when a mesh's faces name more indices than it lists.
std::size_t replyBulkBytes(const LoaderReply& reply) {
    std::size_t bytes = 0;
    if (reply.loaded) {
        for (const SceneMesh& mesh : reply.meshes) {
            bytes += static_cast<std::size_t>(bulkBytesOf(countsOf(mesh)));
        }
    }
    return bytes;
}

// Call replyBulkBytes first: it gives the size the buffer must have and makes the index check,
// which is not repeated here. The order of the arrays is part of the format and must match the
// order in which viewBulk takes them.
void writeReplyBulk(const LoaderReply& reply, std::uint8_t* bulk) {
    if (!reply.loaded) {
        return;
    }
    for (const SceneMesh& mesh : reply.meshes) {
        const std::uint8_t flags = attributeFlagsOf(mesh);
        putArray(bulk, mesh.positions);
        if (flags & kHasNormals) {
            putArray(bulk, mesh.normals);
        }
        if (flags & kHasTexCoords) {
            putArray(bulk, mesh.texCoords);
        }
        if (flags & kHasTangents) {
            putArray(bulk, mesh.tangents);
        }
        if (flags & kHasBitangents) {
            putArray(bulk, mesh.bitangents);
        }
        if (flags & kHasColors) {
            putArray(bulk, mesh.colors);
        }
        putArray(bulk, mesh.faceSizes);
        // The face indices a face size announces, and no more: a mesh may list extra ones.
        const std::size_t indexCount = indexCountOf(mesh);
        if (indexCount > 0) {
            std::memcpy(bulk, mesh.faceIndices.data(), indexCount * sizeof(std::uint32_t));
            bulk += indexCount * sizeof(std::uint32_t);
        }
    }
}

EncodedReply encodeLoaderReply(const LoaderReply& reply) {
    EncodedReply encoded;
    // Building the message first lets countsOf throw on a bad mesh before the bulk is allocated.
    encoded.message = encodeReplyMessage(reply);
    encoded.bulk.resize(replyBulkBytes(reply));
    writeReplyBulk(reply, reinterpret_cast<std::uint8_t*>(encoded.bulk.data()));
    return encoded;
}

namespace {

// The fixed header; false with the reader failed when the bytes are not a reply.
bool readFixedHeader(Reader& reader, bool& loaded) {
    char magic[sizeof(kMagic)] = {};
    std::uint32_t version = 0;
    std::uint8_t kind = 0;
    // The three results need no check of their own: after one failed read the next ones do
    // nothing, and the tests below ask the reader once. The magic is compared before the version,
    // so foreign bytes are reported as such and not as a wrong version.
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
    // Also set when the header was refused, so callers use it only after a true result.
    loaded = kind == 1;
    return !reader.failed();
}

// Checks the fixed limit of 1,048,576 alone. Whether the bytes for that many meshes are there is
// left to the callers, because a short buffer is an error for readLoadedMessage but merely
// incomplete for readReplyHeader.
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

// The counts table and the flags and material of every mesh.
bool readLoadedMessage(Reader& reader, std::vector<MeshCounts>& counts,
                       std::vector<MeshView>& meshes) {
    std::size_t meshCount = 0;
    // The smallest mesh takes 29 bytes: its counts, flags and four empty texture lists.
    if (!readMeshCount(reader, meshCount) ||
        (meshCount > reader.left() / 29 &&
         !reader.fail("mesh count " + std::to_string(meshCount) + " exceeds the message"))) {
        return false;
    }
    // Allocated only after the count has passed both the fixed limit and the bytes left, so a
    // short message cannot claim a large table.
    counts.resize(meshCount);
    for (MeshCounts& mesh : counts) {
        if (!readMeshCounts(reader, mesh)) {
            return false;
        }
    }
    meshes.resize(meshCount);
    for (std::size_t m = 0; m < meshCount; ++m) {
        if (!reader.u8(counts[m].flags, "attribute flags")) {
            return false;
        }
        // The known flags add up to 127, so a set 128 bit is refused. Its meaning would be
        // unknown, and with it the layout of what follows.
        if ((counts[m].flags & ~kAllFlags) != 0) {
            return reader.fail("unknown attribute flags");
        }
        if (!readMaterial(reader, counts[m].flags, meshes[m].material)) {
            return false;
        }
    }
    return true;
}

// Points every mesh at its arrays in the bulk, whose size must be what the counts announce.
bool viewBulk(const std::vector<MeshCounts>& counts, const std::uint8_t* bulk, std::size_t bulkSize,
              std::vector<MeshView>& meshes, std::string& problem) {
    std::uint64_t announced = 0;
    for (const MeshCounts& mesh : counts) {
        announced += bulkBytesOf(mesh);
    }
    // The sizes must be equal, not merely sufficient. This one test is what allows BulkCursor to
    // go without bounds checks.
    if (announced != bulkSize) {
        problem = "the counts announce " + std::to_string(announced) +
                  " bytes of mesh data, the shared memory holds " + std::to_string(bulkSize);
        return false;
    }
    BulkCursor cursor(bulk);
    for (std::size_t m = 0; m < counts.size(); ++m) {
        const MeshCounts& count = counts[m];
        MeshView& mesh = meshes[m];
        mesh.vertexCount = count.vertices;
        // Positions come first and have no flag. The steps below follow writeReplyBulk; an array
        // taken out of order would shift all that come after it.
        mesh.positions = cursor.take<glm::vec3>(count.vertices);
        if (count.flags & kHasNormals) {
            mesh.normals = cursor.take<glm::vec3>(count.vertices);
        }
        if (count.flags & kHasTexCoords) {
            mesh.texCoords = cursor.take<glm::vec2>(count.vertices);
        }
        if (count.flags & kHasTangents) {
            mesh.tangents = cursor.take<glm::vec3>(count.vertices);
        }
        if (count.flags & kHasBitangents) {
            mesh.bitangents = cursor.take<glm::vec3>(count.vertices);
        }
        if (count.flags & kHasColors) {
            mesh.colors = cursor.take<VertexColor>(count.vertices);
        }
        mesh.faceCount = count.faces;
        mesh.faceSizes = cursor.take<std::uint32_t>(count.faces);
        mesh.indexCount = count.indices;
        mesh.faceIndices = cursor.take<std::uint32_t>(count.indices);
        // Runs once the mesh's counts and pointers are set, since it reads the faces through the
        // view.
        if (!checkFaces(mesh, problem)) {
            problem += " in mesh " + std::to_string(m);
            return false;
        }
    }
    return true;
}

}  // namespace

// Starts from the first byte on each call and keeps nothing between calls, so it can be repeated
// as more bytes arrive. Too few bytes leave the state at its default, Incomplete; Invalid means
// that more bytes would not help.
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
    // A failed load is complete after the 9 fixed bytes; its error text is not read here.
    if (!header.loaded) {
        header.state = HeaderState::Complete;
        return header;
    }
    std::size_t meshCount = 0;
    // Tested before reading, because a read past the end would fail the reader and turn a message
    // still arriving into an invalid one.
    if (reader.left() < sizeof(std::uint32_t)) {
        return header;
    }
    if (!readMeshCount(reader, meshCount)) {
        return invalid();
    }
    // Waits for the whole table. Dividing the bytes left avoids a product that could overflow: 30
    // bytes hold 30 / 12 = 2 entries, so 3 meshes are still incomplete.
    if (reader.left() / kCountsBytes < meshCount) {
        return header;
    }
    ReplyCounts counts;
    counts.meshes = meshCount;
    for (std::size_t m = 0; m < meshCount; ++m) {
        MeshCounts mesh;
        // Cannot fail, as the test above found 12 bytes for each mesh, so the result is not looked
        // at.
        readMeshCounts(reader, mesh);
        counts.vertices += mesh.vertices;
        counts.indices += mesh.indices;
    }
    header.counts = counts;
    header.state = HeaderState::Complete;
    return header;
}

ReplyView viewLoaderReply(const std::uint8_t* message, std::size_t messageSize,
                          const std::uint8_t* bulk, std::size_t bulkSize) {
    ReplyView view;
    Reader reader(message, messageSize);
    std::vector<MeshCounts> counts;
    bool loaded = false;
    // A valid header leads to the error text or to the meshes; a refused one skips both branches
    // and keeps its problem in the reader.
    if (readFixedHeader(reader, loaded) && !loaded) {
        reader.text(view.error, "error text");
    } else if (!reader.failed()) {
        readLoadedMessage(reader, counts, view.meshes);
    }
    // Whatever the kind, the message must end exactly where its last field does.
    if (!reader.failed() && !reader.atEnd()) {
        reader.fail(std::to_string(reader.left()) + " bytes after the reply");
    }
    std::string problem = reader.problem();
    if (problem.empty() && !loaded && bulkSize != 0) {
        problem = "the shared memory holds " + std::to_string(bulkSize) +
                  " bytes for a reply without meshes";
    }
    // The bulk is looked at only after the whole message has been accepted, since its layout
    // depends on the counts and flags read there.
    if (problem.empty() && loaded) {
        viewBulk(counts, bulk, bulkSize, view.meshes, problem);
    }
    if (!problem.empty()) {
        // Drops meshes and text already filled in, so a refused reply carries its problem and
        // nothing else.
        view = ReplyView();
        view.problem = problem;
        return view;
    }
    view.loaded = loaded;
    view.valid = true;
    return view;
}

DecodedReply decodeLoaderReply(const std::uint8_t* message, std::size_t messageSize,
                               const std::uint8_t* bulk, std::size_t bulkSize) {
    const ReplyView view = viewLoaderReply(message, messageSize, bulk, bulkSize);
    DecodedReply decoded;
    decoded.valid = view.valid;
    decoded.problem = view.problem;
    decoded.reply.loaded = view.loaded;
    decoded.reply.error = view.error;
    // A refused reply has no meshes in its view, so the loop does nothing and the result holds
    // just the problem.
    for (const MeshView& mesh : view.meshes) {
        // Starts from the material, whose geometry lists are empty, and then fills those lists
        // from the bulk. Afterwards the mesh owns its data and no longer needs the bulk.
        SceneMesh copy = mesh.material;
        copy.positions = copied(mesh.positions, mesh.vertexCount);
        copy.normals = copied(mesh.normals, mesh.vertexCount);
        copy.texCoords = copied(mesh.texCoords, mesh.vertexCount);
        copy.tangents = copied(mesh.tangents, mesh.vertexCount);
        copy.bitangents = copied(mesh.bitangents, mesh.vertexCount);
        copy.colors = copied(mesh.colors, mesh.vertexCount);
        copy.faceSizes = copied(mesh.faceSizes, mesh.faceCount);
        copy.faceIndices = copied(mesh.faceIndices, mesh.indexCount);
        decoded.reply.meshes.push_back(std::move(copy));
    }
    return decoded;
}

DecodedReply decodeLoaderReply(const EncodedReply& encoded) {
    return decodeLoaderReply(
        reinterpret_cast<const std::uint8_t*>(encoded.message.data()), encoded.message.size(),
        reinterpret_cast<const std::uint8_t*>(encoded.bulk.data()), encoded.bulk.size());
}

// The pointers lead into `mesh`, which must outlive the view and keep its lists unchanged while
// the view is used. The material is copied.
MeshView viewOf(const SceneMesh& mesh) {
    const std::size_t vertexCount = mesh.positions.size();
    // The same rule as attributeFlagsOf: a list whose length differs from the positions is shown
    // as absent, so a view and a received reply agree on the attributes.
    const auto present = [vertexCount](const auto& values) {
        return vertexCount > 0 && values.size() == vertexCount ? values.data() : nullptr;
    };
    MeshView view;
    view.vertexCount = vertexCount;
    view.positions = mesh.positions.data();
    view.normals = present(mesh.normals);
    view.texCoords = present(mesh.texCoords);
    view.tangents = present(mesh.tangents);
    view.bitangents = present(mesh.bitangents);
    view.colors = present(mesh.colors);
    view.faceCount = mesh.faceSizes.size();
    view.faceSizes = mesh.faceSizes.data();
    // Counts all listed indices, including extras beyond the sum of the face sizes, which countsOf
    // leaves out.
    view.indexCount = mesh.faceIndices.size();
    view.faceIndices = mesh.faceIndices.data();
    // The material is copied field by field; assigning the whole mesh would copy its geometry too.
    view.material.texturePaths = mesh.texturePaths;
    view.material.diffuseColor = mesh.diffuseColor;
    view.material.diffuseImage = mesh.diffuseImage;
    return view;
}
