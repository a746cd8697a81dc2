// The tag list's lines and the counts of the lists.
#include "lists/TagListContents.h"

#include <FL/Fl_Hold_Browser.H>

#include <algorithm>

#include "text/TextConversions.h"
#include "text/TextOrder.h"

namespace {

// Turns the library's tag names into the lines of a list widget and words the counts that go with
// them. A TagList hangs itself on its Fl_Hold_Browser as user data, and code that has only the
// widget gets back to it through tagListOf. The functions that filter names and word counts touch
// no widget and keep no state: what they work on comes in as arguments.
template <typename List, typename Value>
bool contains(const List& list, const Value& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

TagList::TagList(Fl_Hold_Browser& browser, TagListChoices listChoices)
    : choices(listChoices), browser_(browser) {
    browser_.user_data(this);
}

TagList::~TagList() {
    // Cleared so that tagListOf gives null from now on, not a dangling pointer; the browser must
    // therefore outlive this object.
    browser_.user_data(nullptr);
}

TagList* tagListOf(const Fl_Widget* browser) {
    return browser != nullptr ? static_cast<TagList*>(browser->user_data()) : nullptr;
}

std::vector<std::string> tagsWorthShowing(std::vector<std::string> names,
                                          const TagListChoices& choices,
                                          const std::vector<std::string>& onEveryFile,
                                          const std::string& lowerFilter) {
    // The empty name is every location's first piece; no file is linked to it.
    names.erase(
        std::remove_if(names.begin(), names.end(),
                       [&](const std::string& name) {
                           // `lowerFilter` must already be in lower case, since only the name is
                           // lowered here: "bra" keeps "Zebra" and "BRACKET", while "Bra" would
                           // match neither.
                           return name.empty() ||
                                  (choices.hideTagsOnEveryFile && contains(onEveryFile, name)) ||
                                  (!lowerFilter.empty() &&
                                   toLower(name).find(lowerFilter) == std::string::npos);
                       }),
        names.end());
    if (choices.sortTagsByName) {
        // Stable, so names that compare equal stay in the order they came in.
        std::stable_sort(names.begin(), names.end(), comesBeforeByName);
    }
    return names;
}

const char* matchLabel(TagMatch match) {
    return match == TagMatch::All ? "Match All" : "Match Any";
}

std::string countsText(std::size_t filesShown, std::size_t filesInLibrary, std::size_t tagsShown,
                       TagMatch match) {
    const char* const separator = " \xC2\xB7 ";
    return withThousandsSeparators(filesShown) + " of " + withThousandsSeparators(filesInLibrary) +
           " files" + separator + withThousandsSeparators(tagsShown) +
           (tagsShown == 1 ? " tag" : " tags") + separator + matchLabel(match);
}
