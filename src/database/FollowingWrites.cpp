// ImportRoots and MissingFiles: the folders a library was imported from, the files a rescan moved
// or found gone, and the files taken out of the library.
#include <sqlite3.h>

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"
#include "text/StoredLocation.h"

using database::Statement;

// The location is the key, so importing a folder again replaces its row and renews LastImport
// instead of adding a second one.
const char* const kCreateImportRootsTable =
    "CREATE TABLE IF NOT EXISTS ImportRoots (Location TEXT PRIMARY KEY, LastImport INTEGER) "
    "WITHOUT ROWID";
// A row's presence is what marks a file as missing. Since holds the time of the first rescan that
// missed it, in Unix seconds, because writeRescanChanges does not overwrite a row that is already
// there.
const char* const kCreateMissingFilesTable =
    "CREATE TABLE IF NOT EXISTS MissingFiles (FileUID INTEGER PRIMARY KEY, Since INTEGER)";

namespace {

// Lets the operations below work on a library that lacks a table. A query that cannot run gives
// false as well, and nothing is noted.
bool tableExists(const database::Connection& db, const char* name) {
    Statement find(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    return find.prepared() && find.bind(1, std::string_view(name)) == SQLITE_OK && find.step();
}

// Runs `sql` once for each of `fileUids`, bound as its one parameter; false on the first failure.
bool runForEach(const database::Connection& db, const char* sql,
                const std::vector<std::int64_t>& fileUids) {
    Statement write(db, sql);
    if (!write.prepared()) {
        return false;
    }
    for (const std::int64_t fileUid : fileUids) {
        // Resetting at the top readies the statement for the next FileUID whichever way the last
        // round went. An empty list runs nothing and counts as success.
        write.reset();
        if (write.bind(1, fileUid) != SQLITE_OK) {
            return false;
        }
        write.step();
        // A FileUID that matches no row still finishes, so deleting something already gone is no
        // failure.
        if (!write.finished()) {
            return false;
        }
    }
    return true;
}

// The folder names of a location as the import links them, in UTF-8.
std::vector<std::string> folderTagsOf(const std::string& location) {
    std::vector<std::string> names;
    // The folder names are split on wide strings, while locations and tags are stored in UTF-8,
    // hence the conversion both ways.
    for (const WideString& folder : location::folderNames(utf8ToWide(location))) {
        names.push_back(wideToUtf8(folder));
    }
    return names;
}

// Runs `write` with a FileUID and a TagUID.
bool runWithIds(Statement& write, std::int64_t fileUid, std::int64_t tagUid) {
    // One prepared statement serves many pairs, and SQLite takes new bindings only after a reset.
    write.reset();
    if (write.bind(1, fileUid) != SQLITE_OK || write.bind(2, tagUid) != SQLITE_OK) {
        return false;
    }
    write.step();
    return write.finished();
}

// Gives the row of `fileUid` the name and location of `location`.
bool placeFile(Statement& place, std::int64_t fileUid, const std::string& location) {
    place.reset();
    // The name is cut from the same string that is stored as the location, so FileName and
    // FileLocation cannot drift apart.
    if (place.bind(1, location::fileNameView(location)) != SQLITE_OK ||
        place.bind(2, std::string_view(location)) != SQLITE_OK ||
        place.bind(3, fileUid) != SQLITE_OK) {
        return false;
    }
    place.step();
    return place.finished();
}

}  // namespace

// An absent table gives an empty list without a failure. If the read breaks off, the roots read so
// far are returned and the break is noted, so the outcome tells whether the list is whole.
std::vector<std::string> DatabaseCalls::getImportRoots() {
    beginOperation();
    std::vector<std::string> roots;
    if (!tableExists(db, "ImportRoots")) {
        return roots;
    }
    Statement read(db, "SELECT Location FROM ImportRoots ORDER BY Location");
    if (!preparedOrNoted(read, "Error preparing query for select: ")) {
        return roots;
    }
    while (read.step()) {
        roots.push_back(read.columnText(0));
    }
    noteUnfinishedRead(read);
    return roots;
}

bool DatabaseCalls::recordImportRoot(const std::string& folder) {
    beginOperation();
    // With no table there is nothing to record, which counts as success and lets the import go on.
    if (!tableExists(db, "ImportRoots")) {
        return true;
    }
    Statement write(db,
                    "INSERT OR REPLACE INTO ImportRoots (Location, LastImport) VALUES (?, "
                    "CAST(strftime('%s', 'now') AS INTEGER))");
    if (!preparedOrNoted(write, "Failed to prepare statement: ")) {
        return false;
    }
    if (write.bind(1, std::string_view(folder)) != SQLITE_OK) {
        noteFailureLine("Failed to bind to path: ");
        return false;
    }
    write.step();
    if (!write.finished()) {
        noteFailureLine("Failed to record the imported folder: ");
        return false;
    }
    return true;
}

// Lists the files with a text location in FileUID order, each marked as missing or not. The
// missing ones are read first, as an operation of its own.
std::vector<StoredFile> DatabaseCalls::getStoredFiles() {
    const std::vector<std::int64_t> missingUids = getMissingFileUids();
    // Has to be checked before beginOperation below starts the next operation. Going on after a
    // failed read would show missing files as present.
    if (lastOutcome() != LibraryOutcome::Done) {
        return {};
    }
    const std::unordered_set<std::int64_t> missing(missingUids.begin(), missingUids.end());
    beginOperation();
    std::vector<StoredFile> files;
    Statement read(db,
                   "SELECT FileUID, FileLocation FROM Files WHERE typeof(FileLocation) = 'text' "
                   "ORDER BY FileUID");
    if (!preparedOrNoted(read, "Error preparing query for select: ")) {
        return files;
    }
    while (read.step()) {
        StoredFile file;
        file.fileUid = read.columnInt64(0);
        file.location = read.columnTextView(1);
        file.missing = missing.count(file.fileUid) != 0;
        files.push_back(std::move(file));
    }
    // A part of the list could pass for the whole library, so a read that broke off returns
    // nothing.
    if (noteUnfinishedRead(read)) {
        files.clear();
    }
    return files;
}

// Fills in the measured size and fingerprint of the given files in place. Files without a facts
// row stay as they came, and an empty list or an absent table is success.
bool DatabaseCalls::readMeasuredContent(std::vector<StoredFile>& files) {
    beginOperation();
    if (files.empty() || !tableExists(db, "ModelFacts")) {
        return true;
    }
    std::unordered_map<std::int64_t, StoredFile*> byFileUid;
    std::vector<std::int64_t> fileUids;
    for (StoredFile& file : files) {
        // The map points into `files`, so the vector must not grow or be reordered until the
        // lookup is done. If a FileUID came twice, only its last entry would be filled.
        byFileUid[file.fileUid] = &file;
        fileUids.push_back(file.fileUid);
    }
    const bool read = database::lookUpIn(
        db, "SELECT FileUID, FileSize, Fingerprint FROM ModelFacts WHERE FileUID IN ", fileUids,
        {"Error preparing query for select: ", "Failed to bind file: "},
        [&byFileUid](const Statement& row) {
            const auto found = byFileUid.find(row.columnInt64(0));
            if (found == byFileUid.end()) {
                return;
            }
            // A NULL size leaves measuredSize as it was, so that an unknown size does not turn
            // into a size of 0.
            if (!row.columnIsNull(1)) {
                found->second->measuredSize = row.columnInt64(1);
            }
            found->second->fingerprint = row.columnText(2);
        },
        [this](const Statement& lookup) { return !noteUnfinishedRead(lookup); });
    if (!read) {
        noteFailure();
    }
    return read;
}

// The join drops marks whose file is no longer in Files. As in getStoredFiles, a read that broke
// off gives an empty list, with the failure noted.
FileList DatabaseCalls::getMissingFiles() {
    beginOperation();
    FileList files;
    if (!tableExists(db, "MissingFiles")) {
        return files;
    }
    Statement read(db,
                   "SELECT Files.FileUID, FileName, FileLocation FROM Files JOIN MissingFiles ON "
                   "MissingFiles.FileUID = Files.FileUID ORDER BY Files.FileUID");
    if (!preparedOrNoted(read, "Error preparing query for select: ")) {
        return files;
    }
    while (read.step()) {
        files.emplace_back(read.columnText(1), read.columnText(2), read.columnInt64(0));
    }
    if (noteUnfinishedRead(read)) {
        files.clear();
    }
    return files;
}

// Begins no operation itself: the outcome is the one getMissingFiles leaves, which getStoredFiles
// checks.
std::vector<std::int64_t> DatabaseCalls::getMissingFileUids() {
    std::vector<std::int64_t> fileUids;
    for (const FileEntry& file : getMissingFiles()) {
        fileUids.push_back(file.fileUid);
    }
    return fileUids;
}

// Applies a rescan in a fixed order: tags of the new folders, the moved files with their links,
// folder tags left unused, then the missing marks. No transaction is opened here, so after a false
// return the earlier steps stand unless the caller holds a transaction and rolls it back.
bool DatabaseCalls::writeRescanChanges(const RescanChanges& changes) {
    // A renamed folder tag is linked by its new name, as an import links it.
    const database::TagAliases aliases = database::readTagAliases(db);
    const auto folderTags = [&aliases](const std::string& location) {
        std::vector<std::string> names;
        for (const std::string& folder : folderTagsOf(location)) {
            names.push_back(database::resolvedTagName(aliases, folder));
        }
        // Different folders of one path can resolve to the same tag, through an alias or by
        // bearing the same name; each tag should be handled once per file.
        return database::distinctValues(names);
    };
    // The new folders' tags first, so that every move finds the tags it links to.
    std::vector<std::string> newFolders;
    std::vector<std::string> everyFolder;
    for (const FileMove& move : changes.moves) {
        for (std::string& name : folderTags(move.toLocation)) {
            newFolders.push_back(std::move(name));
        }
        for (std::string& name : folderTags(move.fromLocation)) {
            everyFolder.push_back(std::move(name));
        }
    }
    // The lookup needs both sides: the old names to unlink and the new ones to link.
    everyFolder.insert(everyFolder.end(), newFolders.begin(), newFolders.end());
    if (!changes.moves.empty() && writeTags(database::distinctValues(newFolders)).failed) {
        return false;
    }
    // A name stored more than once is every one of its tags, as the import links it.
    std::unordered_multimap<std::string, std::int64_t> tagUids;
    // Comes after writeTags, because tags created there have no TagUID to find before it.
    if (!changes.moves.empty() &&
        !database::lookUpIn(
            db, "SELECT TagName, TagUID FROM Tags WHERE TagName IN ", everyFolder,
            {"Error preparing query for select getTagUID: ", "Failed to bind tag: "},
            [&tagUids](const Statement& row) {
                tagUids.emplace(row.columnText(0), row.columnInt64(1));
            },
            [this](const Statement& lookup) { return !noteUnfinishedRead(lookup); })) {
        noteFailure();
        return false;
    }
    // The three statements are prepared once and reused for each move; their parameter order is
    // the one placeFile and runWithIds bind.
    Statement place(db, "UPDATE Files SET FileName = ?, FileLocation = ? WHERE FileUID = ?");
    Statement unlink(db, "DELETE FROM FileTagIntersection WHERE FileUID = ? AND TagUID = ?");
    Statement link(db, "INSERT OR IGNORE INTO FileTagIntersection (FileUID, TagUID) VALUES (?, ?)");
    if (!place.prepared() || !unlink.prepared() || !link.prepared()) {
        noteFailureLine("Failed to prepare statement: ");
        return false;
    }
    const auto runForTags = [&tagUids](Statement& write, std::int64_t fileUid,
                                       const std::string& tagName) {
        // A name without a tag gives an empty range, so nothing runs and the result is true. An
        // old folder whose tag was deleted meanwhile therefore does not stop the move.
        const auto [first, last] = tagUids.equal_range(tagName);
        for (auto tag = first; tag != last; ++tag) {
            if (!runWithIds(write, fileUid, tag->second)) {
                return false;
            }
        }
        return true;
    };
    for (const FileMove& move : changes.moves) {
        const std::vector<std::string> from = folderTags(move.fromLocation);
        const std::vector<std::string> to = folderTags(move.toLocation);
        // Folders on both sides keep their link. Moving from a/b/c to a/c/d unlinks b only, then
        // links a, c and d, where the insert is told to ignore the links that exist.
        const std::unordered_set<std::string> kept(to.begin(), to.end());
        bool written = placeFile(place, move.fileUid, move.toLocation);
        for (const std::string& folder : from) {
            written =
                written && (kept.count(folder) != 0 || runForTags(unlink, move.fileUid, folder));
        }
        for (const std::string& folder : to) {
            // Once a step has failed, `written` short-circuits the rest, so no further statement
            // runs for this move.
            written = written && runForTags(link, move.fileUid, folder);
        }
        if (!written) {
            noteFailureLine("Failed to move a file of the library: ");
            return false;
        }
    }
    // A folder tag that no file carries any more (the folder was renamed or emptied) goes too.
    Statement dropUnused(db,
                         "DELETE FROM Tags WHERE TagUID = ? AND NOT EXISTS (SELECT 1 FROM "
                         "FileTagIntersection WHERE TagUID = ?)");
    if (!dropUnused.prepared()) {
        noteFailureLine("Failed to prepare statement: ");
        return false;
    }
    // Runs after the last move, since only then is it known which tags lost their final file. Tags
    // of the new folders are skipped; the others are old folder names, deleted only if no link is
    // left.
    const std::unordered_set<std::string> stillFolders(newFolders.begin(), newFolders.end());
    for (const auto& [name, tagUid] : tagUids) {
        // The statement has two parameters for the same tag, so the TagUID is passed in the place
        // of the FileUID too.
        if (stillFolders.count(name) == 0 && !runWithIds(dropUnused, tagUid, tagUid)) {
            noteFailureLine("Failed to remove an unused folder tag: ");
            return false;
        }
    }
    std::vector<std::int64_t> present;
    for (const FileMove& move : changes.moves) {
        // A moved file has been found at its new place, so it loses its missing mark just like the
        // files in foundAgain.
        present.push_back(move.fileUid);
    }
    present.insert(present.end(), changes.foundAgain.begin(), changes.foundAgain.end());
    // Marks are cleared before new ones are set, so a FileUID in both lists would end up missing.
    // The ignoring insert keeps the Since of a file that was missing already.
    if (!runForEach(db, "DELETE FROM MissingFiles WHERE FileUID = ?", present) ||
        !runForEach(db,
                    "INSERT OR IGNORE INTO MissingFiles (FileUID, Since) VALUES (?, "
                    "CAST(strftime('%s', 'now') AS INTEGER))",
                    changes.nowMissing)) {
        noteFailureLine("Failed to mark the missing files: ");
        return false;
    }
    return true;
}

// Removes the files and the rows that refer to them in one transaction, and returns how many rows
// left Files. No value means failure, with the reason noted; 0 is a success in which none of the
// FileUIDs was found.
std::optional<std::size_t> DatabaseCalls::removeFilesFromLibrary(
    const std::vector<std::int64_t>& fileUids) {
    beginOperation();
    // Asks for the write lock at the start, so a library locked by another writer is met before
    // any row is deleted.
    database::Transaction removing(db, database::Transaction::Lock::Immediate);
    if (!removing.active()) {
        noteFailure(removing.errorCode(), removing.error());
        database::writeFailure("Failed to remove files from the library: ", removing.error());
        return std::nullopt;
    }
    // The links are removed in any case; facts and missing marks only where their tables exist, as
    // preparing a delete on an absent table would fail the whole removal.
    std::vector<const char*> removals = {"DELETE FROM FileTagIntersection WHERE FileUID = ?"};
    if (tableExists(db, "ModelFacts")) {
        removals.push_back("DELETE FROM ModelFacts WHERE FileUID = ?");
    }
    if (tableExists(db, "MissingFiles")) {
        removals.push_back("DELETE FROM MissingFiles WHERE FileUID = ?");
    }
    for (const char* removal : removals) {
        if (!runForEach(db, removal, fileUids)) {
            noteFailureLine("Failed to remove files from the library: ");
            return std::nullopt;
        }
    }
    // Taken after the dependent rows are gone, so that the difference below leaves them out. For
    // the FileUIDs 4, 4 and 9 with no file 9, the second 4 and the 9 change nothing and the count
    // is 1.
    const int before = sqlite3_total_changes(db.get());
    if (!runForEach(db, "DELETE FROM Files WHERE FileUID = ?", fileUids)) {
        noteFailureLine("Failed to remove files from the library: ");
        return std::nullopt;
    }
    const auto removed = static_cast<std::size_t>(sqlite3_total_changes(db.get()) - before);
    // Until this succeeds nothing is removed for good, so a failed commit returns no value instead
    // of the count.
    if (!removing.commit()) {
        noteFailure(removing.errorCode(), removing.error());
        database::writeFailure("Failed to remove files from the library: ", removing.error());
        return std::nullopt;
    }
    // The links an undo would give back belong to files that are gone.
    forgetTagChange();
    return removed;
}
