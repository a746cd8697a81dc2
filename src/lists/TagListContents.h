// What the tag list shows of the library's tags, and the counts the status bar gives of the lists.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "database/TagMatch.h"

class Fl_Hold_Browser;
class Fl_Widget;

// The View menu's choices for the tag list.
struct TagListChoices {
    bool hideTagsOnEveryFile = true;
    bool sortTagsByName = true;
};

// The tag list's state beside the list widget that shows it, whose user data it is while it
// lives.
class TagList {
public:
    TagList(Fl_Hold_Browser& browser, TagListChoices choices);
    ~TagList();
    TagList(const TagList&) = delete;
    TagList& operator=(const TagList&) = delete;

    Fl_Hold_Browser& browser() const { return browser_; }

    // The stored names the list's lines stand for: line n shows element n - 1.
    std::vector<std::string> listed;
    TagListChoices choices;
    // The names of the tags that every file of the library carried when it was last read.
    std::vector<std::string> onEveryFile;

private:
    Fl_Hold_Browser& browser_;
};

// The tag list that `browser` shows; null when the widget is null or shows none.
TagList* tagListOf(const Fl_Widget* browser);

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
