// The file list's columns: their titles, the orders their headers sort by, and their widths.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "widgets/FileOrder.h"

enum class FileColumn { Name, Folder, Size, Triangles };
constexpr std::size_t kFileColumns = 4;
using ColumnWidths = std::array<int, kFileColumns>;

const char* columnTitle(FileColumn column);
// The order a click on the column's header sorts by.
FileOrder orderOfColumn(FileColumn column);
// The column whose header shows `order`; none for the library's order and for volume.
std::optional<FileColumn> columnOfOrder(FileOrder order);

// Widths that fill `width` exactly, as near `wanted` as they can: Size and Triangles keep
// theirs while Name and Folder have at least half of `width` (and `minimum` each), which they
// share as `wanted` shares it; otherwise Size and Triangles give up their part of the lack.
ColumnWidths fittedColumnWidths(const ColumnWidths& wanted, int width, int minimum);

// The widths as the [Browser] fileColumns setting keeps them ("180,150,95,70"), and back; none
// for a text that is not four positive widths.
std::string columnWidthsSetting(const ColumnWidths& widths);
std::optional<ColumnWidths> columnWidthsFromSetting(const std::string& text);
