// What the tag list shows of the library's tags, and the counts the status bar gives of the lists.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "database/TagMatch.h"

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
