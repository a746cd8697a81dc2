// The alerts that tell why an operation on the library failed.
#pragma once

#include <string>

// What the window says when another program holds the library locked.
extern const char* const kLibraryBusyText;
// How the window begins the reason of a read that failed for another cause.
extern const char* const kLibraryReadFailure;

// Tells in an alert why the last operation on the library failed: that the library was busy,
// or `context` followed by SQLite's reason. False, with nothing shown, when it did not fail.
bool alertLibraryFailure(const std::string& context);

// The alert's text for the last operation's failure; empty when it did not fail.
std::string libraryFailureText(const std::string& context);
