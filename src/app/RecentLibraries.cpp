// The remembered libraries and the menu that lists them.
#include "app/RecentLibraries.h"

#include <FL/Fl_Menu_Bar.H>

#include <algorithm>
#include <cstdint>

#include "app/DatabaseSelection.h"
#include "platform/Platform.h"
#include "widgets/RememberedSettings.h"

// Keeps a list of library paths, last opened first, in the remembered settings and mirrors it in a
// fixed set of menu items. Each change reads the list back from the settings, edits it, saves it
// and then relabels the items, so no second copy can drift from the saved one. The one piece of
// state held here is the menu bar pointer, which showRecentLibrariesIn sets. A menu item carries
// only a position, which is looked up in the list at the moment of the click.
const char* const kNoRecentLibrariesLabel = "No Recent Databases";

namespace {

const char* const kLibrarySection = "Library";

// The menu bar whose submenu lists the libraries; its items are found by their callback, so
// items that others add later never put them out of place.
Fl_Menu_Bar*& recentMenuBar() {
    // Null until showRecentLibrariesIn sets it and again once that is called with nullptr; the
    // list is then still saved, but no menu is touched.
    static Fl_Menu_Bar* menuBar = nullptr;
    return menuBar;
}

void openRecentCallback(Fl_Widget* widget, void* position);

// The item of position `position`; the one past the last is shown when there are none.
int recentItemIndex(const Fl_Menu_Bar& menuBar, std::size_t position) {
    const Fl_Menu_Item* items = menuBar.menu();
    for (int index = 0; index < menuBar.size(); ++index) {
        // Position 0 is stored as a null pointer, the same as an item without user data, so the
        // callback has to match as well.
        if (items[index].callback() == openRecentCallback &&
            reinterpret_cast<std::uintptr_t>(items[index].user_data()) == position) {
            return index;
        }
    }
    return -1;
}

// Positions count from 0 and keys from 1: position 0 is "recent1", position 7 is "recent8".
std::string recentKey(std::size_t position) {
    return "recent" + std::to_string(position + 1);
}

void saveRecentLibraries(const std::vector<std::string>& libraries) {
    // Goes through all the slots, not just the filled ones, so that a shorter list blanks the old
    // tail: with three libraries, recent4 to recent8 become empty. Slots that already hold their
    // value are not written again.
    for (std::size_t position = 0; position < kRecentLibraryCount; ++position) {
        const std::string value = position < libraries.size() ? libraries[position] : "";
        if (rememberedSetting(kLibrarySection, recentKey(position), "") != value) {
            rememberSetting(kLibrarySection, recentKey(position), value);
        }
    }
}

void refreshRecentMenu() {
    Fl_Menu_Bar* menuBar = recentMenuBar();
    if (menuBar == nullptr) {
        return;
    }
    const std::vector<std::string> libraries = recentLibraries();
    // The items stay where they are and only their labels change, so a callback running from
    // one of them never sees the menu move under it.
    for (std::size_t position = 0; position <= kRecentLibraryCount; ++position) {
        const int index = recentItemIndex(*menuBar, position);
        if (index < 0) {
            continue;
        }
        auto& item = const_cast<Fl_Menu_Item&>(menuBar->menu()[index]);
        // With three libraries, positions 0 to 2 are shown and 3 to 8 hidden; position 8, the
        // placeholder, appears only for an empty list.
        const bool shown =
            position < kRecentLibraryCount ? position < libraries.size() : libraries.empty();
        if (shown && position < libraries.size()) {
            menuBar->replace(index, recentLibraryLabel(libraries[position]).c_str());
        }
        if (shown) {
            item.show();
        } else {
            item.hide();
        }
    }
}

// Reads the list afresh, so the click opens whatever holds that position now; a position past the
// end does nothing.
void openRecentCallback(Fl_Widget*, void* position) {
    const std::vector<std::string> libraries = recentLibraries();
    const auto index = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(position));
    if (index < libraries.size()) {
        openRecentLibrary(libraries[index]);
    }
}

}  // namespace

std::vector<std::string> recentLibraries() {
    std::vector<std::string> libraries;
    for (std::size_t position = 0; position < kRecentLibraryCount; ++position) {
        const std::string path = rememberedSetting(kLibrarySection, recentKey(position), "");
        // Empty slots and repeats are skipped, so a position here can be lower than its slot: A,
        // empty, A, B in the settings gives A, B.
        if (!path.empty() &&
            std::find(libraries.begin(), libraries.end(), path) == libraries.end()) {
            libraries.push_back(path);
        }
    }
    return libraries;
}

void rememberOpenedLibrary(const std::string& path) {
    const std::string library = platform::absolutePath(path);
    std::vector<std::string> libraries = recentLibraries();
    // Removing the path before inserting it moves a reopened library to the front instead of
    // listing it twice. The match is on the exact text, hence the absolute path above.
    libraries.erase(std::remove(libraries.begin(), libraries.end(), library), libraries.end());
    libraries.insert(libraries.begin(), library);
    if (libraries.size() > kRecentLibraryCount) {
        libraries.resize(kRecentLibraryCount);
    }
    saveRecentLibraries(libraries);
    refreshRecentMenu();
}

// The path is compared as given, without being made absolute, so it must be spelt as
// recentLibraries returns it.
void forgetRecentLibrary(const std::string& path) {
    std::vector<std::string> libraries = recentLibraries();
    libraries.erase(std::remove(libraries.begin(), libraries.end(), path), libraries.end());
    saveRecentLibraries(libraries);
    refreshRecentMenu();
}

void showRecentLibrariesIn(Fl_Menu_Bar* menuBar, const char* submenuPath) {
    recentMenuBar() = menuBar;
    if (menuBar == nullptr) {
        return;
    }
    for (std::size_t position = 0; position <= kRecentLibraryCount; ++position) {
        const bool empty = position == kRecentLibraryCount;
        // A placeholder name, because add() splits its text at each '/' into submenus and a
        // library path would become a tree of them. The real label is set afterwards through
        // replace(), which takes the text whole.
        const std::string itemPath =
            std::string(submenuPath) + "/item" + std::to_string(position + 1);
        const int index =
            menuBar->add(itemPath.c_str(), 0, openRecentCallback,
                         reinterpret_cast<void*>(static_cast<std::uintptr_t>(position)),
                         empty ? FL_MENU_INACTIVE : 0);
        if (empty) {
            menuBar->replace(index, kNoRecentLibrariesLabel);
        }
    }
    refreshRecentMenu();
}

// FLTK takes a single '&' in a label as the mark of an underlined shortcut letter and draws "&&"
// as one '&', so "/a&b" becomes "/a&&b".
std::string recentLibraryLabel(const std::string& path) {
    std::string label;
    for (const char c : path) {
        label += c;
        if (c == '&') {
            label += '&';
        }
    }
    return label;
}
