// The program's reading of a loader reply, and the mesh building that follows it, on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "drawing/MeshData.h"
#include "loader/LoaderReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::ostringstream silenced;
    std::cout.rdbuf(silenced.rdbuf());
    silenced.str(std::string());

    // The input: the message's length (four bytes, little-endian), the message, the mesh data.
    if (size < 4) {
        return 0;
    }
    const std::size_t announced = std::size_t(data[0]) | std::size_t(data[1]) << 8 |
                                  std::size_t(data[2]) << 16 | std::size_t(data[3]) << 24;
    const std::size_t messageSize = announced < size - 4 ? announced : size - 4;
    // Aligned as the shared memory's mapping is.
    const std::string message(reinterpret_cast<const char*>(data) + 4, messageSize);
    std::vector<std::uint32_t> bulkWords((size - 4 - messageSize + 3) / 4);
    if (!bulkWords.empty()) {
        std::memcpy(bulkWords.data(), data + 4 + messageSize, size - 4 - messageSize);
    }
    const DecodedReply decoded = decodeLoaderReply(
        reinterpret_cast<const std::uint8_t*>(message.data()), messageSize,
        reinterpret_cast<const std::uint8_t*>(bulkWords.data()), size - 4 - messageSize);
    if (!decoded.valid) {
        if (decoded.problem.empty() || !decoded.reply.meshes.empty()) {
            std::abort();
        }
        return 0;
    }
    for (const SceneMesh& mesh : decoded.reply.meshes) {
        for (const std::uint32_t index : mesh.faceIndices) {
            if (index >= mesh.positions.size()) {
                std::abort();
            }
        }
    }
    // What was accepted is sent again the same way.
    const EncodedReply again = encodeLoaderReply(decoded.reply);
    const DecodedReply twice = decodeLoaderReply(again);
    if (!twice.valid || twice.reply.meshes.size() != decoded.reply.meshes.size()) {
        std::abort();
    }

    const ModelFile model = modelFileOf(decoded.reply);
    for (const MeshData& mesh : model.meshes) {
        if (mesh.indices.size() % 3 != 0) {
            std::abort();
        }
        for (const unsigned int index : mesh.indices) {
            if (index >= mesh.vertices.size()) {
                std::abort();
            }
        }
    }
    return 0;
}
