// The program's reading of a loader reply, and the mesh building that follows it, on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "loader/LoaderReply.h"
#include "viewer/MeshData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::ostringstream silenced;
    std::cout.rdbuf(silenced.rdbuf());
    silenced.str(std::string());

    const DecodedReply decoded = decodeLoaderReply(data, size);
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
    const std::string again = encodeLoaderReply(decoded.reply);
    const DecodedReply twice =
        decodeLoaderReply(reinterpret_cast<const std::uint8_t*>(again.data()), again.size());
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
