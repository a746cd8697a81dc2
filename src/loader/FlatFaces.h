// Meshes whose triangles are drawn flat, as an STL file gives them.
#pragma once

#include "loader/LoaderReply.h"

// Printed parts are mostly flat faces meeting at sharp edges: each triangle of `mesh` (whose
// faces are all triangles) gets corners of its own, with their texture coordinates and colours,
// and its face's normal.
void flattenFaces(SceneMesh& mesh);
