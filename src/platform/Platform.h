// What differs between Windows and POSIX: path prefix and joining, the executable's folder, the
// file manager, wide console lines.
#pragma once

#include <cstddef>
#include <string>

#include "text/TextConversions.h"

// Everything that differs between Windows and POSIX. Paths given as std::string are UTF-8.
namespace platform {

// The prefix that lifts the path-length limit on Windows ("\\?\"); empty on POSIX.
WideString longPathPrefix();

// The separator that joins a folder and an entry of the walk: '\' on Windows, '/' on POSIX.
char16_t pathSeparator();

// Joins a walk root and one entry name with the platform's separator; no separator is
// doubled when the root already ends in one.
WideString joinPath(const WideString& root, const WideString& entry);

// The machine's physical memory in bytes; 0 if unknown.
std::size_t physicalMemoryBytes();

// The folder of the running executable, without a trailing separator; empty if unknown.
std::string executableDirectory();

// Asks the desktop's file manager to show a folder. False when no file manager could be started
// (on POSIX: no xdg-open on the PATH); what the file manager does then is not reported.
bool openFolderInFileManager(const std::string& folder);

enum class ConsoleStream { Output, Error };

// Writes one line of wide text to standard output or error, ends it and flushes.
void writeWideLine(ConsoleStream stream, const WideString& text);

// Same, with a narrow prefix in front of the wide text.
void writeWideLine(ConsoleStream stream, const std::string& prefix, const WideString& text);

}  // namespace platform
