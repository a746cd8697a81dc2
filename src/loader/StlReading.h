// STL files, binary and ASCII, read by the loader itself: one mesh of separate triangles for a
// binary file and for each solid of an ASCII one, every corner with its face's normal, as the
// importer reads them. A file it is not sure of is refused, and the importer reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loader/LoaderReply.h"

// The meshes of the STL bytes; nothing when the reader refuses them: a binary file whose size
// is not its header's triangle count, one without triangles or with a coloured facet, ASCII that is
// not strictly solids of facets (a facet with or without its normal), a number that is not one, a
// solid without facets, or anything after the last solid.
std::optional<std::vector<SceneMesh>> readStlBytes(const char* bytes, std::size_t size);

// The same for the file at `path`.
std::optional<std::vector<SceneMesh>> readStlFile(const std::string& path);

// The most bytes writeStlBulk writes for the STL bytes; zero when the reader refuses them at once.
std::size_t stlBulkCapacity(const char* bytes, std::size_t size);

// Reads the STL bytes straight into `bulk`, of at least stlBulkCapacity bytes, as the bulk of a
// reply of separate triangles (encodeSeparateTrianglesMessage); each mesh's triangle count, or
// nothing when the reader refuses the bytes.
std::optional<std::vector<std::size_t>> writeStlBulk(const char* bytes, std::size_t size,
                                                     std::uint8_t* bulk, std::size_t capacity);

// Reads the STL file at `path` straight into the shared memory of `descriptor` as a reply's
// bulk, seals it and returns the reply's message; nothing, with the shared memory left empty for
// another reader, when the reader refuses the file or the shared memory cannot take it.
std::optional<std::string> writeStlReply(const std::string& path, int descriptor);
