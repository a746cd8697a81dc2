// Each triangle given corners of its own and its face's normal.
#include "loader/FlatFaces.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The attribute at each corner, where the mesh has one per position.
template <typename T>
std::vector<T> atCorners(const std::vector<T>& values, const SceneMesh& mesh) {
    std::vector<T> corners;
    // Values that do not number one per position, such as none at all, give an empty result, so
    // the mesh ends up without that attribute.
    if (values.size() != mesh.positions.size()) {
        return corners;
    }
    corners.reserve(mesh.faceIndices.size());
    for (const std::uint32_t index : mesh.faceIndices) {
        corners.push_back(values[index]);
    }
    return corners;
}

}  // namespace

void flattenFaces(SceneMesh& mesh) {
    std::vector<glm::vec3> corners = atCorners(mesh.positions, mesh);
    mesh.normals.assign(corners.size(), glm::vec3(0.0f));
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        const glm::vec3 cross =
            glm::cross(corners[t + 1] - corners[t], corners[t + 2] - corners[t]);
        const float length = glm::length(cross);
        // Corners (0,0,0), (2,0,0) and (0,2,0) give the cross product (0,0,4), length 4 and normal
        // (0,0,1). A triangle without area has length 0 and gets a zero normal, not a division by
        // zero.
        const glm::vec3 normal =
            length > 0.0f && std::isfinite(length) ? cross / length : glm::vec3(0.0f);
        mesh.normals[t] = mesh.normals[t + 1] = mesh.normals[t + 2] = normal;
    }
    // Must come before the positions are replaced: atCorners checks the number of values against
    // the old positions.
    mesh.texCoords = atCorners(mesh.texCoords, mesh);
    mesh.colors = atCorners(mesh.colors, mesh);
    mesh.positions = std::move(corners);
    // The corners now lie in face order, so index i names corner i: faces 0 1 2 and 0 2 3 become 0
    // 1 2 and 3 4 5.
    for (std::size_t i = 0; i < mesh.faceIndices.size(); ++i) {
        mesh.faceIndices[i] = static_cast<std::uint32_t>(i);
    }
}
