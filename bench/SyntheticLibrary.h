#pragma once

#include <cstddef>
#include <filesystem>

namespace bench {

struct GeneratedLibrary {
    size_t modelFiles = 0;
    size_t otherFiles = 0;
    size_t folders = 0;
};

// Writes `modelFiles` tiny valid model files (ASCII STL mostly, some ".STL", some OBJ) below
// `root`, in folders three to five levels deep named like real collections, with about one
// non-model file (readme, picture, slicer project) for every ten model files. The same seed
// gives the same tree; different seeds give different names.
GeneratedLibrary generateLibrary(const std::filesystem::path& root, size_t modelFiles,
                                 unsigned seed);

}  // namespace bench
