// The loader's PLY reader on any file content.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "loader/PlyReading.h"

namespace {

// An attribute is absent or given for every position.
template <typename T>
bool fitsPositions(const std::vector<T>& values, const SceneMesh& mesh) {
    return values.empty() || values.size() == mesh.positions.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const PlyModel model =
        readPlyBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    // A refusal says why in one line and keeps nothing.
    if (model.outcome != PlyOutcome::Read) {
        if (!model.meshes.empty() || model.problem.empty() ||
            model.problem.find('\n') != std::string::npos) {
            std::abort();
        }
        return 0;
    }
    // What is read is triangles naming the mesh's own vertices, every attribute whole.
    for (const SceneMesh& mesh : model.meshes) {
        if (!fitsPositions(mesh.normals, mesh) || !fitsPositions(mesh.texCoords, mesh) ||
            !fitsPositions(mesh.colors, mesh) ||
            mesh.faceIndices.size() != 3 * mesh.faceSizes.size() ||
            std::any_of(mesh.faceSizes.begin(), mesh.faceSizes.end(),
                        [](std::uint32_t faceSize) { return faceSize != 3; }) ||
            std::any_of(mesh.faceIndices.begin(), mesh.faceIndices.end(),
                        [&mesh](std::uint32_t index) { return index >= mesh.positions.size(); })) {
            std::abort();
        }
    }
    return 0;
}
