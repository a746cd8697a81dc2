// The orders the file list can show its files in.
#pragma once

// The orders of View / "Sort Files By"; the library's order is the order the files were read.
// Folder sorts by the file's folder, then its name.
enum class FileOrder { Library, Name, Folder, Size, Triangles, Volume };

// An order and its direction: reversed puts the largest (or the last name) first.
struct FileSorting {
    // An order alone is smallest first.
    FileSorting(FileOrder sortedBy = FileOrder::Library, bool reversedOrder = false)
        : order(sortedBy), reversed(reversedOrder) {}
    FileOrder order;
    bool reversed;
};
