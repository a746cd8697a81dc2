// PLY files read by the loader itself: the colours of their vertices and faces, the texture
// coordinates of their corners and the texture they name, which Assimp's reader leaves out or
// mixes up, read together with the mesh.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "loader/LoaderReply.h"

enum class PlyOutcome {
    Read,
    // A PLY file without a single face: points, or a header only. Such files are Assimp's.
    NoFaces,
    // Not a PLY file, or one whose header or data are cut short or do not agree.
    Broken,
};

struct PlyModel {
    PlyOutcome outcome = PlyOutcome::Broken;
    // Why the bytes were not read, when they were not.
    std::string problem;
    // One mesh, or one for each texture that its faces choose by their `texnumber`.
    std::vector<SceneMesh> meshes;
};

// Reads a whole PLY file held in `bytes`, ASCII or binary of either byte order: its vertices'
// positions, normals, colours and texture coordinates, its faces' corners, colours and texture
// coordinates, and the textures that `comment TextureFile` lines name. Every count of the header
// is checked against the bytes before anything is allocated for it. Faces are fanned into
// triangles; a face naming a vertex the file lacks is left out. Where faces have their own
// colours or texture coordinates, each triangle gets corners of its own, which take the face's;
// where the vertices have no normals, each triangle gets corners of its own and its face's
// normal, as the same part's STL file would. Texture coordinates are flipped as Assimp's
// aiProcess_FlipUVs does.
PlyModel readPlyBytes(std::string_view bytes);
