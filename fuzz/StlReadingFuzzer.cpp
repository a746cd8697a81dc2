// The loader's STL reader on any file content: what it reads into memory and what it writes
// straight into a reply's bulk are the same triangles, and a refusal keeps nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "loader/LoaderReply.h"
#include "loader/StlReading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::optional<std::vector<SceneMesh>> meshes = readStlBytes(bytes, size);
    const std::size_t capacity = stlBulkCapacity(bytes, size);
    std::vector<std::uint8_t> bulk(capacity);
    const std::optional<std::vector<std::size_t>> triangles =
        capacity > 0 ? writeStlBulk(bytes, size, bulk.data(), capacity) : std::nullopt;
    if (meshes.has_value() != triangles.has_value()) {
        std::abort();
    }
    if (!meshes) {
        return 0;
    }
    LoaderReply reply;
    reply.loaded = true;
    reply.meshes = *meshes;
    const EncodedReply encoded = encodeLoaderReply(reply);
    // Every mesh holds triangles, each corner with a normal, and its faces name its corners.
    for (const SceneMesh& mesh : *meshes) {
        if (mesh.positions.empty() || mesh.positions.size() % 3 != 0 ||
            mesh.normals.size() != mesh.positions.size() ||
            mesh.faceSizes.size() * 3 != mesh.positions.size() ||
            mesh.faceIndices.size() != mesh.positions.size()) {
            std::abort();
        }
    }
    if (encodeSeparateTrianglesMessage(*triangles) != encoded.message ||
        encoded.bulk.size() > capacity ||
        std::memcmp(encoded.bulk.data(), bulk.data(), encoded.bulk.size()) != 0 ||
        !decodeLoaderReply(encoded).valid) {
        std::abort();
    }
    return 0;
}
