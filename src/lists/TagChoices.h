// What the tag list shows and how the selected tags narrow the file list: the View menu's
// choices, the match mode, and the counts in the status bar.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"

class Fl_Widget;

struct TagListChoices {
    bool hideTagsOnEveryFile = true;
    bool sortTagsByName = true;
};

// The tag list's lines for the stored names `names` (in the library's order): never the empty
// name, not those in `onEveryFile` when the choices hide them, only those holding `lowerFilter`
// in any ASCII case, sorted by name when the choices say so.
std::vector<std::string> tagsWorthShowing(std::vector<std::string> names,
                                          const TagListChoices& choices,
                                          const std::vector<std::string>& onEveryFile,
                                          const std::string& lowerFilter);

// The status bar's counts: "1,671 of 20,000 files · 312 tags · Match Any".
std::string countsText(std::size_t filesShown, std::size_t filesInLibrary, std::size_t tagsShown,
                       TagMatch match);

// "Match Any" or "Match All".
const char* matchLabel(TagMatch match);

// Reads the remembered tag list choices into the browser state.
void loadTagChoices();
// Reads the remembered match mode into "Selected Tags".
void loadTagMatch();

// Makes `match` the mode, remembers it and narrows the file list by it.
void setTagMatch(TagMatch match);
// Takes the selected tag `tag` out of the list's files (or back in) and narrows the file list.
void setTagExcluded(const std::string& tag, bool excluded);
// Removes `tag` from the selected tags and widens the file list.
void removeSelectedTag(const std::string& tag);

// The menu of a right click on line `line` of "Selected Tags" (0: on no tag): "Match Any" and
// "Match All", and on a tag also "Exclude" and "Remove".
void showSelectedTagsMenu(int line);

// The View menu's toggles: their item's state becomes the choice, remembered, and the tag list
// is shown again by it.
void hideTagsOnEveryFileCallback(Fl_Widget* widget, void* userData);
void sortTagsByNameCallback(Fl_Widget* widget, void* userData);
