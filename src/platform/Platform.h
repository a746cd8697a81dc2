// What differs between Windows and POSIX: path prefix and joining, the executable's folder, the
// file manager, wide console lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// A file's size in bytes and modification time in whole seconds since 1970; false when it
// cannot be read (missing, no permission).
bool fileSizeAndTime(const std::string& path, std::int64_t& size, std::int64_t& modified);

// Whether `path` is known to be gone: nothing is there (or a part of its folder is no folder).
// A path that cannot be looked at for another reason (no permission) is not taken as gone.
bool isAbsentPath(const std::string& path);

// Whether `folder` is a folder whose entries can be read now: false for one that is gone, not a
// folder, not readable, or on a drive or share that does not answer.
bool isReadableFolder(const std::string& folder);

// Whether the file's permissions let anyone write to it and this process may: a file made
// read-only is left alone also by a process that could override that.
bool isWritableFile(const std::string& path);

// The machine's physical memory in bytes; 0 if unknown.
std::size_t physicalMemoryBytes();

// The folder of the running executable, without a trailing separator; empty if unknown.
std::string executableDirectory();

// `path` against the working folder, its "." and ".." taken out by their names (links are not
// followed, as a file manager names a file); `path` as given when the working folder is unknown.
std::string absolutePath(const std::string& path);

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

// What tells a file as it is now from any other: its device, inode, size and modification time
// in one line; empty when it cannot be read. A write to the file, or another file put in its
// place, gives another identity.
std::string fileIdentity(const std::string& path);

// The per-user cache folder shared by the desktop's programs ($XDG_CACHE_HOME, default ~/.cache);
// empty when no home is known.
std::string userCacheRoot();

// When a file last changed, in whole seconds since 1970; -1 when it cannot be known.
long long fileModifiedSeconds(const std::string& path);

// Creates a folder and its missing parents; true when it exists as a folder afterwards.
bool makeFolders(const std::string& folder);

// True when a graphical display is there to show a dialog on.
bool hasDisplay();

// Starts `program` (a path, or a name looked up on the PATH) with `arguments` after its name,
// no shell involved, in a session of its own, with standard input empty and none of our other
// descriptors; it is reaped when it ends and may outlive us. False with `problem` set when it
// could not be started.
bool startDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                          std::string& problem);

// Asks the desktop's file manager to show a folder. False when no file manager could be started
// (on POSIX: no xdg-open on the PATH); what the file manager does then is not reported.
bool openFolderInFileManager(const std::string& folder);

enum class ConsoleStream { Output, Error };

// Writes one line of wide text to standard output or error, ends it and flushes.
void writeWideLine(ConsoleStream stream, const WideString& text);

// Same, with a narrow prefix in front of the wide text.
void writeWideLine(ConsoleStream stream, const std::string& prefix, const WideString& text);

}  // namespace platform
