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

// The path of a file or folder the program ships: `besideExecutable` in the executable's folder
// when it is there (a build tree or a copied program), otherwise `installedPlace` relative to
// that folder (an installed tree, wherever its prefix was moved); the first when neither exists.
std::string programFilePath(const std::string& besideExecutable, const std::string& installedPlace);

// Same, from a given executable folder.
std::string programFilePath(const std::string& executableFolder,
                            const std::string& besideExecutable, const std::string& installedPlace);

// The per-user folders of the program ($XDG_CONFIG_HOME/meshkeep, default ~/.config/meshkeep;
// $XDG_STATE_HOME/meshkeep, default ~/.local/state/meshkeep); empty when no home is known.
std::string userConfigFolder();
std::string userStateFolder();

// The per-user cache folder shared by the desktop's programs ($XDG_CACHE_HOME, default ~/.cache);
// empty when no home is known.
std::string userCacheRoot();

// When a file last changed, in whole seconds since 1970; -1 when it cannot be known.
long long fileModifiedSeconds(const std::string& path);

// Creates a folder and its missing parents; true when it exists as a folder afterwards.
bool makeFolders(const std::string& folder);

// True when a graphical display is there to show a dialog on.
bool hasDisplay();

// Asks the desktop's file manager to show a folder. False when no file manager could be started
// (on POSIX: no xdg-open on the PATH); what the file manager does then is not reported.
bool openFolderInFileManager(const std::string& folder);

enum class ConsoleStream { Output, Error };

// Writes one line of wide text to standard output or error, ends it and flushes.
void writeWideLine(ConsoleStream stream, const WideString& text);

// Same, with a narrow prefix in front of the wide text.
void writeWideLine(ConsoleStream stream, const std::string& prefix, const WideString& text);

}  // namespace platform
