// The command line's verbs on a library (import, rescan, find, tag, untag, rename-tag): the
// window's own library calls, run without a display.
#pragma once

#include <string>
#include <vector>

// The usage lines of the verbs, as --help and a usage error give them.
extern const char* const kLibraryVerbsUsage;

// Whether `word`, as the first argument, names a verb.
bool isLibraryVerb(const std::string& word);

// Runs the verb `arguments[0]` with the arguments after it. The results go to standard output,
// one line each; errors to standard error. Returns 0 on success, 1 on a failure and 2 on a
// usage error.
int runLibraryVerb(const std::vector<std::string>& arguments);
