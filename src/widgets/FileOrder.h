// The orders the file list can show its files in.
#pragma once

// The orders of View / "Sort Files By"; the library's order is the order the files were read.
enum class FileOrder { Library, Name, Size, Triangles, Volume };
