// The link phase of an import: each staged file linked to the tags of its folders.
#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"
#include "platform/LogFiles.h"
#include "text/StoredLocation.h"

using database::StagedFile;
using database::Statement;
using database::writeFailure;

namespace {

// How many files (or link rows) the link phase handles between two progress reports.
constexpr size_t kLinkProgressInterval = 500;

const char kLinkStatementStart[] = "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES ";

using Link = DatabaseCalls::Link;

struct LinkHash {
    size_t operator()(const Link& link) const {
        return std::hash<std::int64_t>()(link.first * 1000003 ^ link.second);
    }
};
using LinkSet = std::unordered_set<Link, LinkHash>;

// The FileUID of each staged file, as far as it is in the library.
struct FileIds {
    std::vector<std::int64_t> ids;
    std::vector<bool> found;
};

// The tag identifiers of each found file's folders, shared by the files of one folder; null
// for a file not found.
struct FolderTags {
    std::map<std::vector<std::string>, std::vector<std::int64_t>> byFolders;
    std::vector<const std::vector<std::int64_t>*> ofFile;
};

// Told how many files are looked up; false stops the look-ups.
using LookupProgress = std::function<bool(size_t filesLookedUp)>;

// One prepared look-up per file: the index answers it faster than an IN list would. Of several
// rows with one location the last one (the highest FileUID) wins. False after a failure line.
bool lookUpFileIds(const database::Connection& db, const std::vector<StagedFile>& files,
                   const LookupProgress& progress, FileIds& result) {
    result.ids.assign(files.size(), 0);
    result.found.assign(files.size(), false);
    if (files.empty()) {
        return true;
    }
    Statement lookup(db, "SELECT FileUID FROM Files WHERE FileLocation = ?");
    if (!lookup.prepared()) {
        writeFailure("Error preparing query for select getFileUID: ", db.errorMessage());
        return false;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        lookup.reset();
        if (lookup.bind(1, files[i].location) != SQLITE_OK) {
            writeFailure("Failed to bind file name: ", db.errorMessage());
            return false;
        }
        while (lookup.step()) {
            result.found[i] = true;
            result.ids[i] = lookup.columnInt64(0);
        }
        if ((i + 1) % kLinkProgressInterval == 0 && !progress(i + 1)) {
            return false;
        }
    }
    return true;
}

// The FileUIDs of files stored together from `firstFileUID` on, in order; a location staged
// twice links through its last row, as a look-up would find it.
// False when the progress function stopped them.
bool insertedFileIds(const std::vector<StagedFile>& files, std::int64_t firstFileUID,
                     const LookupProgress& progress, FileIds& result) {
    result.ids.resize(files.size());
    result.found.assign(files.size(), true);
    std::unordered_map<std::string_view, std::int64_t> lastRow;
    lastRow.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        lastRow[files[i].location] = firstFileUID + static_cast<std::int64_t>(i);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        result.ids[i] = lastRow[files[i].location];
        if ((i + 1) % kLinkProgressInterval == 0 && !progress(i + 1)) {
            return false;
        }
    }
    return true;
}

// Groups the found files by the names of their folders; the files of one folder follow each
// other in a walk, so a file mostly shares the group of the one before, which is compared
// without copying a name.
FolderTags groupByFolders(const std::vector<StagedFile>& files, const FileIds& fileIds,
                          location::PieceViews& pieces, std::vector<std::string>& folderNames) {
    FolderTags tags;
    tags.ofFile.assign(files.size(), nullptr);
    const std::vector<std::string>* previousFolders = nullptr;
    std::vector<std::int64_t>* previousIds = nullptr;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!fileIds.found[i]) {
            continue;
        }
        const std::vector<std::string_view>& folders = pieces.folderNames(files[i].location);
        if (previousFolders == nullptr ||
            !std::equal(folders.begin(), folders.end(), previousFolders->begin(),
                        previousFolders->end())) {
            auto [entry, added] = tags.byFolders.try_emplace(
                std::vector<std::string>(folders.begin(), folders.end()));
            if (added) {
                folderNames.insert(folderNames.end(), entry->first.begin(), entry->first.end());
            }
            previousFolders = &entry->first;
            previousIds = &entry->second;
        }
        tags.ofFile[i] = previousIds;
    }
    return tags;
}

// Fills each folder group with the TagUIDs of its names, sorted and each once: a name stored
// twice gives both its tags. False after a failure line.
// A folder with an alias is linked to the tag its alias names.
bool lookUpFolderTags(const database::Connection& db, const std::vector<std::string>& folderNames,
                      const database::TagAliases& aliases, FolderTags& tags) {
    std::vector<std::string> tagNames;
    tagNames.reserve(folderNames.size());
    for (const std::string& folder : folderNames) {
        tagNames.push_back(database::resolvedTagName(aliases, folder));
    }
    std::unordered_map<std::string, std::vector<std::int64_t>> idsByName;
    if (!tagNames.empty() &&
        !database::lookUpIn(
            db, "SELECT TagUID, TagName FROM Tags WHERE TagName IN ", tagNames,
            {"Error preparing query for select getTagUID: ", "Failed to bind tag: "},
            [&idsByName](const Statement& row) {
                idsByName[row.columnText(1)].push_back(row.columnInt64(0));
            })) {
        return false;
    }
    for (auto& [folders, ids] : tags.byFolders) {
        for (const std::string& folder : folders) {
            const auto found = idsByName.find(database::resolvedTagName(aliases, folder));
            if (found != idsByName.end()) {
                ids.insert(ids.end(), found->second.begin(), found->second.end());
            }
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    return true;
}

// The links the found files with folder tags have already. False after a failure line.
bool lookUpExistingLinks(const database::Connection& db, const FileIds& fileIds,
                         const FolderTags& tags, LinkSet& existing) {
    std::vector<std::int64_t> linkedFiles;
    for (size_t i = 0; i < tags.ofFile.size(); ++i) {
        if (tags.ofFile[i] != nullptr && !tags.ofFile[i]->empty()) {
            linkedFiles.push_back(fileIds.ids[i]);
        }
    }
    if (linkedFiles.empty()) {
        return true;
    }
    return database::lookUpIn(
        db, "SELECT FileUID, TagUID FROM FileTagIntersection WHERE FileUID IN ", linkedFiles,
        {"Error preparing query to check for existing intersection checkIntersection: ",
         "Failed to bind file name: "},
        [&existing](const Statement& row) {
            existing.insert({row.columnInt64(0), row.columnInt64(1)});
        });
}

// The links to add, in file and tag order; a file not in the library is reported instead. A
// file's tag identifiers are distinct, so a pair can repeat only through a location staged
// twice, and then all of that file's pairs do.
std::vector<Link> newLinks(const std::vector<StagedFile>& files, const FileIds& fileIds,
                           const FolderTags& tags, const LinkSet& existing,
                           location::PieceViews& pieces, std::ostream& debugLog) {
    // FileUIDs that rise from file to file cannot repeat, and need no set of those linked.
    bool rising = true;
    bool anyFound = false;
    std::int64_t previous = 0;
    size_t mostLinks = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (tags.ofFile[i] != nullptr) {
            rising = rising && (!anyFound || fileIds.ids[i] > previous);
            anyFound = true;
            previous = fileIds.ids[i];
            mostLinks += tags.ofFile[i]->size();
        }
    }
    // Reserved at once: at a million files a doubling would hold the list twice.
    std::vector<Link> links;
    links.reserve(mostLinks);
    std::unordered_set<std::int64_t> linkedBefore;
    for (size_t i = 0; i < files.size(); ++i) {
        debugLog << "Binding file: " << files[i].location << '\n';
        if (tags.ofFile[i] == nullptr) {
            writeFailure("No file UID found for file: ",
                         std::string(pieces.lastPiece(files[i].location)));
            writeFailure("FileLocation: ", std::string(files[i].location));
            continue;
        }
        const std::int64_t fileUID = fileIds.ids[i];
        if (!rising && !linkedBefore.insert(fileUID).second) {
            continue;
        }
        for (const std::int64_t tagUID : *tags.ofFile[i]) {
            if (existing.count({fileUID, tagUID}) == 0) {
                links.emplace_back(fileUID, tagUID);
            }
        }
    }
    return links;
}

// The one statement that inserts every new link, as intersect.sql keeps it; written as it is
// made, since at a million files it would be hundreds of megabytes in memory.
void writeLinkStatement(std::ostream& out, const std::vector<Link>& links) {
    out << kLinkStatementStart;
    for (size_t i = 0; i < links.size(); ++i) {
        out << (i == 0 ? "('" : ", ('") << links[i].first << "', '" << links[i].second << "')";
    }
    out << ";";
}

void writeLinkStatementFile(const std::vector<Link>& links) {
    platform::LogFile statementFile("intersect.sql", platform::LogStart::Emptied);
    if (statementFile) {
        writeLinkStatement(statementFile, links);
    } else {
        writeFailure("Unable to open file for writing.");
    }
}

}  // namespace

// Gives what looking up each file, its folders' tags and each (file, tag) pair one by one would
// give, with a few set-based queries: a location stored twice links through its last row, and a
// link that exists already is left out.
DatabaseCalls::WriteResult DatabaseCalls::writeLinks(const std::vector<StagedFile>& files,
                                                     std::int64_t firstFileUID) {
    platform::LogFile debugLog("insertFileTagIntersectionsDebugLog.txt",
                               platform::LogStart::Appended);
    const size_t count = files.size();
    // The look-ups are the first half of a file's link step, the inserts the second.
    bool stopped = false;
    const auto lookupProgress = [this, count, &stopped](size_t lookedUp) {
        stopped = !reportWriteProgress(count + lookedUp / 2, count);
        return !stopped;
    };
    FileIds fileIds;
    const bool identified = firstFileUID > 0
                                ? insertedFileIds(files, firstFileUID, lookupProgress, fileIds)
                                : lookUpFileIds(db, files, lookupProgress, fileIds);
    if (!identified) {
        if (!stopped) {
            noteFailure();
        }
        return {1, true};
    }
    std::vector<std::string> folderNames;
    location::PieceViews pieces;
    FolderTags tags = groupByFolders(files, fileIds, pieces, folderNames);
    LinkSet existing;
    if (!lookUpFolderTags(db, folderNames, importAliases_, tags) ||
        !lookUpExistingLinks(db, fileIds, tags, existing)) {
        noteFailure();
        return {1, true};
    }
    const std::vector<Link> links = newLinks(files, fileIds, tags, existing, pieces, debugLog);
    writeLinkStatementFile(links);
    if (links.empty()) {
        writeFailure("No valid intersections to insert");
        return {0, false};
    }
    return insertLinks(links, count);
}

// intersect.sql holds the one statement; it runs as one prepared row insert per link, all or
// nothing as the one statement would be, without SQLite parsing hundreds of thousands of
// literals.
DatabaseCalls::WriteResult DatabaseCalls::insertLinks(const std::vector<Link>& links,
                                                      size_t files) {
    Statement insert(db,
                     "INSERT OR IGNORE INTO FileTagIntersection (FileUID, TagUID) VALUES (?, ?);");
    if (!preparedOrNoted(insert, "Failed to prepare statement insertIntersect: ")) {
        return {1, true};
    }
    // Within the import's transaction a failure here rolls back the whole import; a savepoint
    // of its own would only make every row slower.
    database::WriteTransaction transaction(db);
    for (size_t row = 0; row < links.size(); ++row) {
        const auto& [fileUID, tagUID] = links[row];
        insert.bind(1, fileUID);
        insert.bind(2, tagUID);
        insert.step();
        if (!insert.finished()) {
            noteFailureLine("Failed to insert data: ");
            return {0, true};
        }
        insert.reset();
        if ((row + 1) % kLinkProgressInterval == 0 &&
            !reportWriteProgress(files + files / 2 + (row + 1) * (files - files / 2) / links.size(),
                                 files)) {
            return {1, true};
        }
    }
    if (!transaction.commit()) {
        writeFailure("Failed to insert data: ", transaction.error());
        noteFailure(transaction.errorCode(), transaction.error());
        return {0, true};
    }
    return {0, false};
}
