// Tag editing beyond a save: what a tag change did, kept so that it can be undone, and the
// aliases that carry a renamed folder tag over to later imports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/SqliteHandles.h"

// The table of the names folder tags are linked under instead of their folder's name.
extern const char* const kCreateTagAliasesTable;

namespace database {

// FromName to ToName, as TagAliases holds them.
using TagAliases = std::unordered_map<std::string, std::string>;

// Every row of TagAliases; none in a library without the table or when it cannot be read.
TagAliases readTagAliases(const Connection& connection);

// The name a folder called `name` is linked under: the end of its chain of aliases, followed
// until a name comes back, so that aliases that loop still give one name.
std::string resolvedTagName(const TagAliases& aliases, std::string_view name);

}  // namespace database

// A tag row as the library holds it.
struct StoredTag {
    std::int64_t tagUid = 0;
    std::string name;
};
bool operator==(const StoredTag& left, const StoredTag& right);

// What one tag change wrote, so that an undo can write the library back exactly as it was.
struct TagChangeRecord {
    // (FileUID, TagUID) pairs of FileTagIntersection.
    std::vector<std::pair<std::int64_t, std::int64_t>> addedLinks;
    std::vector<std::pair<std::int64_t, std::int64_t>> removedLinks;
    std::vector<StoredTag> addedTags;
    std::vector<StoredTag> removedTags;
    // A tag renamed in place: its TagUID and the names before and after.
    struct Renamed {
        std::int64_t tagUid = 0;
        std::string before;
        std::string after;
    };
    std::vector<Renamed> renamedTags;
    // Every FromName of TagAliases the change wrote, with its ToName before (none: no row).
    std::vector<std::pair<std::string, std::optional<std::string>>> aliasesBefore;
    // The open of the library the change was made in.
    std::uint64_t connection = 0;

    bool empty() const {
        return addedLinks.empty() && removedLinks.empty() && addedTags.empty() &&
               removedTags.empty() && renamedTags.empty() && aliasesBefore.empty();
    }
};
