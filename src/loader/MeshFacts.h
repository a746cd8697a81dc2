// A model's facts worked out from its triangles: box, count, volume, closed, fingerprint.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "loader/FactsReply.h"
#include "loader/LoaderReply.h"

// Three corners per triangle, in millimetres.
using TriangleCorners = std::vector<glm::vec3>;

// The three-cornered faces of every mesh, each corner where its mesh holds it; other faces
// (points, lines) are left out. The meshes are emptied as they are copied.
TriangleCorners triangleCornersOf(std::vector<SceneMesh>& meshes);

// Every edge is used by exactly two triangles, once in each direction. Corners that are equal
// as floats are one vertex; a triangle with two equal corners, or a corner that is no number,
// leaves the mesh open.
bool isClosedMesh(const TriangleCorners& corners);

// The sum of the tetrahedra from the origin to each triangle: positive for a closed mesh whose
// triangles turn counter-clockwise seen from outside.
double signedVolume(const TriangleCorners& corners);

// Extent of the box around every corner; zero for no triangles.
glm::dvec3 boxSize(const TriangleCorners& corners);

// SHA-256 in hex of the triangles with corners rounded to whole micrometres, each triangle
// turned to begin at its smallest corner and the triangles sorted: the same for the same mesh
// whatever the order of its triangles or of their corners' turn.
std::string meshFingerprint(const TriangleCorners& corners);

// All facts of the triangles.
MeasuredFacts measureTriangles(const TriangleCorners& corners);

// Reads the model file as the viewer would (3MF in millimetres with its build placed, the others
// with their nodes' transforms) and measures it; a file that cannot be read, or holds no
// triangles, gives its failure.
MeasuredFacts measureModelFile(const std::string& path);
