// The model file formats Meshkeep reads, known by the extension of their file names.
#pragma once

#include <optional>
#include <string_view>

enum class ModelFormat { Stl, Obj, ThreeMf, Ply };

// The format whose extension (".stl", ".obj", ".3mf" or ".ply", in any letter case) ends
// `path`; none for any other path.
std::optional<ModelFormat> modelFormatOf(std::string_view path);

// The format an extension names, its dot included, as std::filesystem gives it (".STL");
// none for an empty or another extension.
std::optional<ModelFormat> modelFormatOfExtension(std::string_view extension);

// Whether `path` ends in the extension of a model format.
bool isModelPath(std::string_view path);

// Whether `path` ends in ".3mf" in any letter case, the files read with lib3mf.
bool isThreeMfPath(std::string_view path);
