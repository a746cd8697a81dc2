// The text a file manager hands over when files are dropped (a text/uri-list).
#pragma once

#include <string>
#include <vector>

// The local paths of a dropped text, in order: file:// URIs (with or without a host, their
// %XX escapes decoded) and plain absolute paths, one a line; comments, other URIs, empty lines
// and file URIs whose escapes stand for a NUL or a "/" are left out.
std::vector<std::string> droppedPaths(const std::string& text);

// `text` with every %XX escape replaced by its byte; a '%' not followed by two hex digits stays.
std::string percentDecoded(const std::string& text);
