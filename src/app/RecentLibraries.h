// The libraries opened last, remembered between runs, and File / Recent Databases.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Fl_Menu_Bar;

constexpr std::size_t kRecentLibraryCount = 8;

// The remembered libraries ([Library] recent1 to recent8), the last opened first.
std::vector<std::string> recentLibraries();

// Puts `path` (made absolute) first in the remembered libraries, keeping at most eight.
void rememberOpenedLibrary(const std::string& path);

// Takes `path` off the remembered libraries.
void forgetRecentLibrary(const std::string& path);

// Gives `menuBar` the submenu `submenuPath` listing the remembered libraries, kept up to date as
// they change; nullptr stops that (the menu bar is going).
void showRecentLibrariesIn(Fl_Menu_Bar* menuBar, const char* submenuPath);

// The label the submenu shows for a library: its path, with the menu's '&' doubled.
std::string recentLibraryLabel(const std::string& path);

extern const char* const kNoRecentLibrariesLabel;
