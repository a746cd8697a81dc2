// 3MF packages read with lib3mf into loader-reply meshes, in the loader process.
#pragma once

#include <cstddef>
#include <string>

#include "loader/LoaderReply.h"

struct ThreeMfScene {
    // Every build item's meshes in millimetres, one mesh per object occurrence and colour.
    LoaderReply reply;
    // lib3mf refused the package's parts or relationships, not the model in them.
    bool packageRefused = false;
    // The triangles of the file's mesh objects, each object counted once, built or not.
    std::size_t objectTriangles = 0;
};

// Reads a 3MF file with lib3mf alone.
ThreeMfScene readThreeMfScene(const std::string& path);

// Reads a 3MF file with lib3mf and, when lib3mf refuses its package, with Assimp's 3MF importer.
LoaderReply readThreeMfFile(const std::string& path);
