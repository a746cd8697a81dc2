// The choices of what the tag list shows and of how the selected tags narrow the file list: the
// View menu's toggles, the match mode, the exclusions and the "Selected Tags" menu.
#pragma once

#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "lists/TagListContents.h"

class Fl_Widget;

// The remembered tag list choices.
TagListChoices rememberedTagChoices();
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
