// What the measured facts do to the file list: the "Fits in (mm):" sizes and the sort orders.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "widgets/FileOrder.h"

// A printer's build volume in millimetres, as typed.
struct BuildVolume {
    double x = 0;
    double y = 0;
    double z = 0;
};

// What the "Fits in (mm):" text says: nothing (empty or blank), sizes, or nonsense.
struct FitsInText {
    enum class Kind { Empty, Sizes, Nonsense };
    Kind kind = Kind::Empty;
    BuildVolume volume;
};

// Reads `X×Y×Z`, `X x Y x Z`, `X,Y,Z` or one number for a cube, spaces allowed anywhere between;
// each size a positive decimal number such as 180 or 0.5.
FitsInText parseFitsIn(const std::string& text);

// Whether a model's box goes into `volume` turned in some axis-aligned way; equal sizes fit.
bool fitsIn(const FileFacts& facts, const BuildVolume& volume);

// The value of the [Browser] sortFiles setting for an order, and back; anything else reads as
// the library's order. [Browser] sortReversed holds the direction as "1" or "0".
std::string fileOrderSetting(FileOrder order);
FileOrder fileOrderFromSetting(const std::string& value);

// The deepest folder that holds every file of `files` (as location::folderView has them); empty
// for no files, or files of no common folder.
std::string deepestCommonFolder(const FileList& files);

// Whether an order sorts by the measured facts (size, triangles, volume).
bool usesFacts(FileOrder order);

// The positions in `files` of the files to show, in the sorting's order (ties keep their
// order), each order smallest first unless reversed: names in natural order ("Part 2" before
// "Part 10", ASCII letters of any case alike), folders so and then names, size by the largest
// extent, volume by its amount; reversed, the library's order stays as it is. Files lacking
// the order's fact go after the others in either direction. With `volume`, only files that fit
// in it or have no facts are kept, those without facts after the others. A file's facts are
// those of its FileUID.
std::vector<std::size_t> arrangedPositions(const FileList& files, const FactsByFileUID& facts,
                                           FileSorting sorting,
                                           const std::optional<BuildVolume>& volume);

// Puts `files` as arrangedPositions says.
void arrangeFiles(FileList& files, const FactsByFileUID& facts, FileSorting sorting,
                  const std::optional<BuildVolume>& volume);
