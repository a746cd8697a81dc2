// Tag editing: removing hand-made tags, renaming, merging and deleting tags, the aliases of
// renamed folder tags, and undoing the last tag change.
#include "database/TagEditing.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <string>
#include <unordered_set>
#include <variant>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"
#include "text/StoredLocation.h"
#include "text/TextOrder.h"

using database::Statement;
using database::writeFailure;

// FromName is the primary key, so a name has at most one alias. IF NOT EXISTS lets rememberAlias
// and writeBack run this ahead of their writes whether or not the library has the table.
const char* const kCreateTagAliasesTable =
    "CREATE TABLE IF NOT EXISTS TagAliases (FromName TEXT PRIMARY KEY, ToName TEXT) WITHOUT ROWID";

// Both the id and the name must match, because several rows of Tags may share one name.
// removeHandMadeTags relies on this to list each tag it touched once.
bool operator==(const StoredTag& left, const StoredTag& right) {
    return left.tagUid == right.tagUid && left.name == right.name;
}

namespace {

using Link = std::pair<std::int64_t, std::int64_t>;
using BoundValue = std::variant<std::int64_t, std::string>;

// Why an undo writes nothing: what it would write back no longer fits the library.
const char kLibraryChangedSince[] = "the library has changed since the tag change";

// Values bind in list order to the statement's question marks, which SQLite numbers from 1, not 0.
// The first bind that fails ends the loop, and callers then don't run the statement.
bool bindAll(Statement& statement, const std::vector<BoundValue>& values) {
    int index = 1;
    for (const BoundValue& value : values) {
        const int result =
            std::holds_alternative<std::int64_t>(value)
                ? statement.bind(index, std::get<std::int64_t>(value))
                : statement.bind(index, std::string_view(std::get<std::string>(value)));
        if (result != SQLITE_OK) {
            return false;
        }
        ++index;
    }
    return true;
}

// Runs a write once with `values` bound; the rows it changed, or -1 when it failed.
int writeOnce(const database::Connection& db, const std::string& sql,
              const std::vector<BoundValue>& values) {
    Statement write(db, sql);
    if (!write.prepared() || !bindAll(write, values)) {
        return -1;
    }
    write.step();
    // The count is read only after a clean end, since sqlite3_changes would otherwise still report
    // an earlier write. Zero means the write ran and matched no row: most callers accept that and
    // test for < 0, while writeBack treats it as a conflict.
    return write.finished() ? sqlite3_changes(db.get()) : -1;
}

// Reads every row of a query with `values` bound; false when it failed.
template <typename ReadRow>
bool readRows(const database::Connection& db, const std::string& sql,
              const std::vector<BoundValue>& values, ReadRow readRow) {
    Statement read(db, sql);
    if (!read.prepared() || !bindAll(read, values)) {
        return false;
    }
    // Rows reach the callback before the end of the query is known, so when this returns false the
    // caller may already hold part of the result and must not take it as complete.
    while (read.step()) {
        readRow(read);
    }
    return read.finished();
}

// Whether the tag `tagUid` is linked to any file; false also when that cannot be read (`read`).
bool tagIsLinked(const database::Connection& db, std::int64_t tagUid, bool& read) {
    // One row settles the question, hence LIMIT 1. Callers must look at `read` before they trust a
    // false result: deleting a tag on the strength of a failed query could strand its links.
    bool linked = false;
    read = readRows(db, "SELECT 1 FROM FileTagIntersection WHERE TagUID = ? LIMIT 1", {tagUid},
                    [&linked](const Statement&) { linked = true; });
    return linked;
}

// Asking sqlite_master first lets readTagAliases treat a library without the table as one without
// aliases, instead of running into a failed prepare.
bool hasTagAliasesTable(const database::Connection& db) {
    Statement find(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'TagAliases'");
    return find.prepared() && find.step();
}

// The TagUIDs of the tags named `name`, in TagUID order.
bool tagIdsNamed(const database::Connection& db, const std::string& name,
                 std::vector<std::int64_t>& ids) {
    ids.clear();
    return readRows(db, "SELECT TagUID FROM Tags WHERE TagName = ? ORDER BY TagUID", {name},
                    [&ids](const Statement& row) { ids.push_back(row.columnInt64(0)); });
}

// Appends to `links` without clearing it, unlike tagIdsNamed. deleteTagRows depends on this to
// gather the links of several tags in one record.
bool linksOfTag(const database::Connection& db, std::int64_t tagUid, std::vector<Link>& links) {
    return readRows(db, "SELECT FileUID, TagUID FROM FileTagIntersection WHERE TagUID = ?",
                    {tagUid}, [&links](const Statement& row) {
                        links.emplace_back(row.columnInt64(0), row.columnInt64(1));
                    });
}

// The names that are folder tags of a file at `location`: its folders' names, and what the
// aliases make of them.
std::unordered_set<std::string> folderTagNames(location::PieceViews& pieces,
                                               std::string_view location,
                                               const database::TagAliases& aliases) {
    // Both forms count. With the alias Trip -> Travel, a file in a folder Trip has Trip and Travel
    // as folder tags, so neither is taken for hand-made, whether its link dates from before or
    // after the alias.
    std::unordered_set<std::string> names;
    for (const std::string_view folder : pieces.folderNames(location)) {
        names.emplace(folder);
        names.insert(database::resolvedTagName(aliases, folder));
    }
    return names;
}

// A link of a file named by its location, and whether it is one of the file's folder tags.
struct LinkOfFile {
    // The file's id first and the tag's second, the order in which every link in this file is read
    // and written back.
    Link link;
    std::string tagName;
    bool folderTag = false;
};

// The links of the files at `locations`; `missing` counts the locations no file has.
bool linksOfLocations(const database::Connection& db, const std::vector<std::string>& locations,
                      const database::TagAliases& aliases, std::vector<LinkOfFile>& links,
                      std::size_t& missing) {
    missing = 0;
    location::PieceViews pieces;
    // Guards against a location given twice: its file's links are listed once, so a later removal
    // doesn't record the same link twice. A location without a file is counted in `missing` each
    // time it occurs.
    std::unordered_set<std::int64_t> seenFiles;
    for (const std::string& location : locations) {
        std::vector<std::int64_t> fileUids;
        if (!readRows(
                db, "SELECT FileUID FROM Files WHERE FileLocation = ?", {location},
                [&fileUids](const Statement& row) { fileUids.push_back(row.columnInt64(0)); })) {
            return false;
        }
        if (fileUids.empty()) {
            ++missing;
            continue;
        }
        const std::unordered_set<std::string> folderTags =
            folderTagNames(pieces, location, aliases);
        for (const std::int64_t fileUid : fileUids) {
            if (!seenFiles.insert(fileUid).second) {
                continue;
            }
            if (!readRows(db,
                          "SELECT l.TagUID, t.TagName FROM FileTagIntersection l JOIN Tags t "
                          "USING (TagUID) WHERE l.FileUID = ? ORDER BY l.TagUID",
                          {fileUid}, [&](const Statement& row) {
                              std::string name = row.columnText(1);
                              // Looked up before the name is moved into the list below; afterwards
                              // `name` no longer holds the text.
                              const bool folder = folderTags.count(name) != 0;
                              links.push_back(LinkOfFile{
                                  {fileUid, row.columnInt64(0)}, std::move(name), folder});
                          })) {
                return false;
            }
        }
    }
    return true;
}

// Whether the tags `tagUids` are a folder tag of any file that carries them.
bool isFolderTagOfAnyFile(const database::Connection& db, const std::vector<std::int64_t>& tagUids,
                          const std::string& name, const database::TagAliases& aliases,
                          bool& folderTag) {
    folderTag = false;
    location::PieceViews pieces;
    for (const std::int64_t tagUid : tagUids) {
        const bool read = readRows(
            db,
            "SELECT f.FileLocation FROM FileTagIntersection l JOIN Files f USING (FileUID) WHERE "
            "l.TagUID = ? AND typeof(f.FileLocation) = 'text'",
            {tagUid}, [&](const Statement& row) {
                // readRows has no early stop, so after a first match the remaining rows are
                // stepped through without the cost of splitting their locations. The location is a
                // view that lasts only until the next step, so it is used up within the callback.
                if (!folderTag) {
                    folderTag =
                        folderTagNames(pieces, row.columnTextView(0), aliases).count(name) != 0;
                }
            });
        if (!read) {
            return false;
        }
    }
    return true;
}

// Deletes the links and rows of the tags `tagUids`, all named `name`, recording them.
bool deleteTagRows(const database::Connection& db, const std::vector<std::int64_t>& tagUids,
                   const std::string& name, TagChangeRecord& record) {
    for (const std::int64_t tagUid : tagUids) {
        // The links are read before they are deleted, as the record is the only place an undo can
        // get them from. If a later step fails the record is left half filled, which does no harm:
        // runTagChange drops it along with the rolled-back writes.
        if (!linksOfTag(db, tagUid, record.removedLinks) ||
            writeOnce(db, "DELETE FROM FileTagIntersection WHERE TagUID = ?", {tagUid}) < 0 ||
            writeOnce(db, "DELETE FROM Tags WHERE TagUID = ?", {tagUid}) < 0) {
            return false;
        }
        record.removedTags.push_back(StoredTag{tagUid, name});
    }
    return true;
}

// Makes later imports link the folder tag `from` as `to`: every alias that led to `from` now
// leads to `to`, and `to` itself leads nowhere, so that the table holds no chain.
bool rememberAlias(const database::Connection& db, const std::string& from, const std::string& to,
                   TagChangeRecord& record) {
    // Created here too: a library opened while another program held it may lack the table.
    if (!db.execute(kCreateTagAliasesTable)) {
        return false;
    }
    // Collects each FromName the three writes below can touch: `from`, `to`, and the aliases that
    // lead to `from`. Their present state goes into the record, with no value for a name that has
    // no row, so that an undo knows to delete that row and not to restore one.
    std::set<std::string> written{from, to};
    std::vector<std::pair<std::string, std::string>> before;
    if (!readRows(db,
                  "SELECT FromName, ToName FROM TagAliases WHERE FromName = ? OR FromName = ? OR "
                  "ToName = ?",
                  {from, to, from}, [&](const Statement& row) {
                      before.emplace_back(row.columnText(0), row.columnText(1));
                      written.insert(row.columnText(0));
                  })) {
        return false;
    }
    for (const std::string& fromName : written) {
        const auto found = std::find_if(before.begin(), before.end(),
                                        [&](const auto& row) { return row.first == fromName; });
        record.aliasesBefore.emplace_back(
            fromName,
            found == before.end() ? std::nullopt : std::optional<std::string>(found->second));
    }
    // With A -> B stored, renaming B to C gives A -> C and B -> C. The order matters when a name
    // is taken back: renaming B to A must first delete A -> B, or the update would turn it into A
    // -> A. OR REPLACE covers a `from` that already had an alias of its own.
    return writeOnce(db, "DELETE FROM TagAliases WHERE FromName = ?", {to}) >= 0 &&
           writeOnce(db, "UPDATE TagAliases SET ToName = ? WHERE ToName = ?", {to, from}) >= 0 &&
           writeOnce(db, "INSERT OR REPLACE INTO TagAliases (FromName, ToName) VALUES (?, ?)",
                     {from, to}) >= 0;
}

// Writes back one recorded change; false, with `conflict` set when the library no longer holds
// what the change left, so that writing back would not give the library before it.
bool writeBack(const database::Connection& db, const TagChangeRecord& change, bool& conflict) {
    // The steps build on each other: names the change gave away are freed before the removed tags
    // return, and those tags exist again before their links do. Any false return makes
    // runTagChange roll back the steps already done, so an undo applies whole or not at all.
    conflict = false;
    // Tells three outcomes apart: one row changed is success, none means the library has moved on
    // and sets `conflict`, and -1 is a failed write that leaves `conflict` false, so undoTagChange
    // keeps the record for another try.
    const auto expectOne = [&conflict](int changed) {
        if (changed == 0) {
            conflict = true;
        }
        return changed == 1;
    };
    for (const Link& link : change.addedLinks) {
        if (!expectOne(writeOnce(db,
                                 "DELETE FROM FileTagIntersection WHERE FileUID = ? AND TagUID = ?",
                                 {link.first, link.second}))) {
            return false;
        }
    }
    for (const TagChangeRecord::Renamed& renamed : change.renamedTags) {
        // The update also asks for the name the change gave. If the tag was renamed again since,
        // no row matches and the undo stops with a conflict instead of overwriting the newer name.
        if (!expectOne(writeOnce(db, "UPDATE Tags SET TagName = ? WHERE TagUID = ? AND TagName = ?",
                                 {renamed.before, renamed.tagUid, renamed.after}))) {
            return false;
        }
    }
    for (const StoredTag& tag : change.addedTags) {
        bool read = false;
        if (tagIsLinked(db, tag.tagUid, read) || !read) {
            // When the query worked, getting here means a file carries the tag by now, which is a
            // conflict. When the query failed nothing is known about the library, so it stays an
            // ordinary failure.
            conflict = read;
            return false;
        }
        if (!expectOne(writeOnce(db, "DELETE FROM Tags WHERE TagUID = ? AND TagName = ?",
                                 {tag.tagUid, tag.name}))) {
            return false;
        }
    }
    // The tags the change itself named; any other tag of such a name was made after it.
    std::unordered_set<std::int64_t> ownTags;
    // Needed where one change removed several tags of the same name. If 5 and 8 were both named
    // Trip, writing back 8 finds 5, restored a moment earlier; as 5 belongs to the change, it
    // isn't mistaken for a newer tag.
    for (const TagChangeRecord::Renamed& renamed : change.renamedTags) {
        ownTags.insert(renamed.tagUid);
    }
    for (const StoredTag& tag : change.removedTags) {
        ownTags.insert(tag.tagUid);
    }
    for (const StoredTag& tag : change.removedTags) {
        // A tag of that name made meanwhile would stand beside the one written back.
        bool named = false;
        if (!readRows(db, "SELECT TagUID FROM Tags WHERE TagName = ? OR TagUID = ?",
                      {tag.name, tag.tagUid}, [&](const Statement& row) {
                          // A row that already has this TagUID is a conflict whatever its name,
                          // because the old links would then attach to a different tag. A row that
                          // only shares the name is one unless the change itself handled it.
                          named = named || row.columnInt64(0) == tag.tagUid ||
                                  ownTags.count(row.columnInt64(0)) == 0;
                      })) {
            return false;
        }
        if (named) {
            conflict = true;
            return false;
        }
        if (!expectOne(writeOnce(db, "INSERT INTO Tags (TagUID, TagName) VALUES (?, ?)",
                                 {tag.tagUid, tag.name}))) {
            return false;
        }
    }
    for (const Link& link : change.removedLinks) {
        // A link that exists again fails as a constraint: the library is not as the change left it.
        const int changed = writeOnce(
            db, "INSERT OR IGNORE INTO FileTagIntersection (FileUID, TagUID) VALUES (?, ?)",
            {link.first, link.second});
        // OR IGNORE turns a duplicate link into zero changed rows, which counts as a conflict. A
        // plain INSERT would fail with -1 there and look like an error worth retrying.
        if (!expectOne(changed)) {
            return false;
        }
    }
    if (!change.aliasesBefore.empty() && !db.execute(kCreateTagAliasesTable)) {
        return false;
    }
    // Deleting first makes the row's present value irrelevant. A name recorded without a value had
    // no alias before the change, so for it the delete is the whole restoration.
    for (const auto& [fromName, toName] : change.aliasesBefore) {
        if (writeOnce(db, "DELETE FROM TagAliases WHERE FromName = ?", {fromName}) < 0 ||
            (toName && writeOnce(db, "INSERT INTO TagAliases (FromName, ToName) VALUES (?, ?)",
                                 {fromName, *toName}) < 0)) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace database {

TagAliases readTagAliases(const Connection& connection) {
    TagAliases aliases;
    if (!hasTagAliasesTable(connection)) {
        return aliases;
    }
    // Rows whose names aren't stored as text are passed over, so each entry of the map is a real
    // pair of names.
    readRows(connection,
             "SELECT FromName, ToName FROM TagAliases WHERE typeof(FromName) = 'text' AND "
             "typeof(ToName) = 'text'",
             {},
             [&aliases](const Statement& row) { aliases[row.columnText(0)] = row.columnText(1); });
    return aliases;
}

std::string resolvedTagName(const TagAliases& aliases, std::string_view name) {
    std::string resolved(name);
    if (aliases.empty()) {
        return resolved;
    }
    // rememberAlias stores no chains, but the lookup follows them and must end even if the table
    // holds a loop. With A -> B and B -> A, resolving A moves to B, sees that the next step is A
    // again, and returns B.
    std::unordered_set<std::string> seen{resolved};
    for (auto found = aliases.find(resolved); found != aliases.end();
         found = aliases.find(resolved)) {
        if (!seen.insert(found->second).second) {
            break;
        }
        resolved = found->second;
    }
    return resolved;
}

}  // namespace database

// Carries each tag change, including an undo: takes the write lock, passes `change` an empty
// record to fill while it writes, commits, and only then keeps the record for undoTagChange.
// `change` returns false to have all its writes undone. Returns 0 on success and 1 on failure,
// with the failure noted.
template <typename Change>
int DatabaseCalls::runTagChange(Change change) {
    beginOperation();
    database::Transaction transaction(db, database::Transaction::Lock::Immediate);
    if (!transaction.active()) {
        noteFailure(transaction.errorCode(), transaction.error());
        writeFailure("Tag change rolled back: ", transaction.error());
        return 1;
    }
    TagChangeRecord record;
    // Ties the record to this particular open of the library. canUndoTagChange compares the
    // serial, so ids recorded in one library are never written into another.
    record.connection = db.serial();
    if (!change(record)) {
        // Comes before the rollback, which runs on the same connection and may replace the error
        // SQLite holds for it.
        noteFailure();
        transaction.rollback();
        writeFailure("Tag change rolled back: ", failure_);
        return 1;
    }
    if (!transaction.commit()) {
        noteFailure(transaction.errorCode(), transaction.error());
        writeFailure("Tag change rolled back: ", transaction.error());
        return 1;
    }
    // Stored only after the commit, so a failed change leaves the previous undo available. A
    // change that recorded nothing leaves it in place too, and an undo always ends here with an
    // empty record.
    if (!record.empty()) {
        lastTagChange_ = std::move(record);
    }
    return 0;
}

std::vector<std::string> DatabaseCalls::handMadeTagsOf(
    const std::vector<std::string>& fileLocations) {
    beginOperation();
    // One read: the aliases and links agree with each other.
    database::Transaction reading(db);
    // Locations that no longer have a file are counted but ignored, as this only lists names;
    // removeHandMadeTags refuses to go on in the same case.
    std::vector<LinkOfFile> links;
    std::size_t missing = 0;
    if (!linksOfLocations(db, fileLocations, database::readTagAliases(db), links, missing)) {
        noteFailureLine("Error reading the tags of the files: ");
        return {};
    }
    std::vector<std::string> names;
    for (LinkOfFile& link : links) {
        if (!link.folderTag && !link.tagName.empty()) {
            names.push_back(std::move(link.tagName));
        }
    }
    // A tag carried by three of the files is listed three times up to here. Since unique drops
    // only neighbouring repeats, the sort has to come first.
    std::sort(names.begin(), names.end(), comesBeforeByName);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

int DatabaseCalls::removeHandMadeTags(const std::vector<std::string>& chosenNames,
                                      const std::vector<std::string>& fileLocations) {
    const std::unordered_set<std::string> chosen(chosenNames.begin(), chosenNames.end());
    return runTagChange([&](TagChangeRecord& record) {
        std::vector<LinkOfFile> links;
        std::size_t missing = 0;
        if (!linksOfLocations(db, fileLocations, database::readTagAliases(db), links, missing)) {
            return false;
        }
        // Checked before the first write: either all the given files are handled or none. One
        // location that was moved or deleted meanwhile stops the whole removal.
        if (missing > 0) {
            noteFailure(SQLITE_NOTFOUND, std::to_string(missing) + " of " +
                                             std::to_string(fileLocations.size()) +
                                             " files are no longer in the library");
            return false;
        }
        // The tags that lost a link, each listed once. Whether they are still in use is asked only
        // after the loop: a tag 7 on files 1 and 2 is still linked after file 1 is done, and
        // unlinked only once file 2 is.
        std::vector<StoredTag> emptied;
        for (const LinkOfFile& link : links) {
            // A folder tag stays even when its name was chosen. The test is made per file, so the
            // same name can be removed from one file and kept on another that lies in such a
            // folder.
            if (link.folderTag || chosen.count(link.tagName) == 0) {
                continue;
            }
            if (writeOnce(db, "DELETE FROM FileTagIntersection WHERE FileUID = ? AND TagUID = ?",
                          {link.link.first, link.link.second}) < 0) {
                return false;
            }
            record.removedLinks.push_back(link.link);
            if (std::find(emptied.begin(), emptied.end(),
                          StoredTag{link.link.second, link.tagName}) == emptied.end()) {
                emptied.push_back(StoredTag{link.link.second, link.tagName});
            }
        }
        // A hand-made tag taken off its last file leaves the tag list with it.
        for (const StoredTag& tag : emptied) {
            bool read = false;
            const bool linked = tagIsLinked(db, tag.tagUid, read);
            if (!read) {
                return false;
            }
            if (!linked) {
                if (writeOnce(db, "DELETE FROM Tags WHERE TagUID = ?", {tag.tagUid}) < 0) {
                    return false;
                }
                record.removedTags.push_back(tag);
            }
        }
        return true;
    });
}

std::size_t DatabaseCalls::filesCarryingTag(const std::string& tagName) {
    beginOperation();
    std::size_t files = 0;
    // DISTINCT matters when two tags share the name: a file linked to both counts once. After a
    // failed read the result stays 0, with the failure noted.
    if (!readRows(db,
                  "SELECT count(DISTINCT l.FileUID) FROM FileTagIntersection l JOIN Tags t USING "
                  "(TagUID) WHERE t.TagName = ?",
                  {tagName}, [&files](const Statement& row) {
                      files = static_cast<std::size_t>(row.columnInt64(0));
                  })) {
        noteFailureLine("Error reading the files of a tag: ");
    }
    return files;
}

bool DatabaseCalls::tagExists(const std::string& tagName) {
    beginOperation();
    std::vector<std::int64_t> ids;
    if (!tagIdsNamed(db, tagName, ids)) {
        noteFailureLine("Error reading the tags: ");
    }
    return !ids.empty();
}

int DatabaseCalls::renameTag(const std::string& from, const std::string& to) {
    // Succeeds without a transaction and without checking that the tag exists. Going on would find
    // the tag as both source and target and delete the very row to be kept.
    if (from == to) {
        beginOperation();
        return 0;
    }
    return runTagChange([&](TagChangeRecord& record) {
        std::vector<std::int64_t> sources;
        std::vector<std::int64_t> targets;
        if (!tagIdsNamed(db, from, sources) || !tagIdsNamed(db, to, targets)) {
            return false;
        }
        if (sources.empty()) {
            noteFailure(SQLITE_NOTFOUND, "there is no tag named " + from);
            return false;
        }
        const database::TagAliases aliases = database::readTagAliases(db);
        bool folderTag = false;
        // Asked before any write, since the answer comes from the links of the `from` tags, and
        // the steps below delete or rename those tags.
        if (!isFolderTagOfAnyFile(db, sources, from, aliases, folderTag)) {
            return false;
        }
        // Merging keeps the tag that exists; a plain rename keeps the first of `from`'s rows.
        const std::int64_t kept = targets.empty() ? sources.front() : targets.front();
        if (targets.empty()) {
            if (writeOnce(db, "UPDATE Tags SET TagName = ? WHERE TagUID = ?", {to, kept}) < 0) {
                return false;
            }
            record.renamedTags.push_back({kept, from, to});
            // The kept row leaves the list, or deleteTagRows below would delete the tag that was
            // just renamed.
            sources.erase(sources.begin());
        }
        std::vector<Link> keptLinks;
        if (!linksOfTag(db, kept, keptLinks)) {
            return false;
        }
        // The files that already carry the kept tag, extended as links move over, so that no file
        // is linked to it twice. If tag 2 is on file 10 and the merged tag 4 on files 10 and 11,
        // both links of 4 are removed but only file 11 gains a link to 2.
        std::unordered_set<std::int64_t> keptFiles;
        for (const Link& link : keptLinks) {
            keptFiles.insert(link.first);
        }
        const std::size_t removedBefore = record.removedLinks.size();
        if (!deleteTagRows(db, sources, from, record)) {
            return false;
        }
        for (std::size_t i = removedBefore; i < record.removedLinks.size(); ++i) {
            const std::int64_t fileUid = record.removedLinks[i].first;
            if (!keptFiles.insert(fileUid).second) {
                continue;
            }
            if (writeOnce(db, "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES (?, ?)",
                          {fileUid, kept}) < 0) {
                return false;
            }
            // Only links this merge created are recorded. File 10 in such a case had its link
            // before, and an undo must leave it there.
            record.addedLinks.emplace_back(fileUid, kept);
        }
        // A folder tag needs the alias because its folder still has the old name, and the next
        // import would bring the old tag back. A hand-made tag has no such source, so nothing is
        // remembered for it.
        return !folderTag || rememberAlias(db, from, to, record);
    });
}

int DatabaseCalls::deleteTag(const std::string& tagName) {
    return runTagChange([&](TagChangeRecord& record) {
        std::vector<std::int64_t> ids;
        if (!tagIdsNamed(db, tagName, ids)) {
            return false;
        }
        if (ids.empty()) {
            noteFailure(SQLITE_NOTFOUND, "there is no tag named " + tagName);
            return false;
        }
        // Removes every tag of that name with its links. The record holds them all, so one undo
        // brings them back under their former ids.
        return deleteTagRows(db, ids, tagName, record);
    });
}

bool DatabaseCalls::canUndoTagChange() const {
    return lastTagChange_.has_value() && db.isOpen() && lastTagChange_->connection == db.serial();
}

int DatabaseCalls::undoTagChange() {
    if (!canUndoTagChange()) {
        beginOperation();
        noteFailure(SQLITE_NOTFOUND, "there is no tag change to undo");
        return 1;
    }
    const TagChangeRecord change = *lastTagChange_;
    bool conflict = false;
    // The record passed in is left unused and therefore empty, so runTagChange stores nothing and
    // an undo can't itself be undone.
    const int result = runTagChange([&](TagChangeRecord&) {
        if (writeBack(db, change, conflict)) {
            return true;
        }
        // Only a conflict gets a message of its own; in other cases the failed statement's error
        // is the one that explains the result.
        if (conflict) {
            noteFailure(SQLITE_CONSTRAINT, kLibraryChangedSince);
        }
        return false;
    });
    // A busy library may be tried again; one that changed otherwise never fits again.
    if (result == 0 || conflict) {
        lastTagChange_.reset();
    }
    return result;
}
