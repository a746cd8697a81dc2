// The Properties window of a file of the list.
#pragma once

#include <string>
#include <vector>

// What the Properties window says of a file, one line a row: the row's name and its text.
struct PropertyRow {
    std::string name;
    std::string text;
};

// The rows of the file at the stored `location`: name, folder, size on disk, modification time,
// the model's measured facts (when the library holds current ones), fingerprint, folder tags and
// hand-made tags.
std::vector<PropertyRow> filePropertyRows(const std::string& location);

// Shows the Properties window of the file at `location`, with Open Folder and Open With Slicer.
void showFileProperties(const std::string& location);
