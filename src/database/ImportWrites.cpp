// The writes of an import: staging the walk's paths, inserting files, tags and links in one
// transaction.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"
#include "platform/LogFiles.h"
#include "platform/StoredLocation.h"

using database::Statement;
using database::Transaction;
using database::writeFailure;

namespace {

// A few hundred records per statement measured fastest.
constexpr size_t kFileRecordsPerStatement = 250;
// How many files (or link rows) the link phase handles between two progress reports.
constexpr size_t kLinkProgressInterval = 500;
// Values of one IN (...) look-up.
constexpr size_t kLookupsPerStatement = 500;

const char kLinkStatementStart[] = "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES ";

bool hasModelExtension(const WideString& path) {
    if (path.size() < 4) {
        return false;
    }
    const WideString extension = toLowerWide(path.substr(path.size() - 4));
    return extension == u".stl" || extension == u".obj";
}

void writeImportRolledBack(const std::string& reason) {
    writeFailure("Import rolled back: ", reason);
}

}  // namespace

void DatabaseCalls::stageFiles(std::vector<WideString> paths) {
    beginOperation();
    stagingFailed_ = false;
    filePaths = std::move(paths);
    // Libraries written before the indexes existed gain them here; a library without the
    // tables gains none, and its look-up below reports that.
    const bool indexed = database::createLibraryIndexes(db);
    const int lockCode = db.extendedErrorCode();
    const bool locked = !indexed && database::isLockFailure(lockCode);

    std::vector<WideString> models;
    for (WideString& path : filePaths) {
        if (hasModelExtension(path)) {
            models.push_back(std::move(path));
        }
    }
    filePaths = std::move(models);
    if (filePaths.empty()) {
        std::cerr << "No valid files with specified extensions to insert." << std::endl;
    }

    std::ofstream errorLog(platform::logFilePath("InsertErrors.log"), std::ios::trunc);
    if (!errorLog) {
        std::cerr << "Unable to open error log file for writing." << std::endl;
    }

    // Only the staged locations are looked up, one prepared look-up each: the cost follows the
    // import, not the library.
    std::vector<std::string> locations;
    locations.reserve(filePaths.size());
    for (const WideString& path : filePaths) {
        locations.push_back(wideToUtf8(path));
    }
    std::vector<bool> known(locations.size(), false);
    // One read transaction: outside one SQLite takes and drops its lock for every look-up.
    Transaction reading(db);
    Statement select;
    if (!locked) {
        select = Statement(db, "SELECT 1 FROM Files WHERE FileLocation = ?");
    }
    bool queryFailed = !select.prepared();
    for (size_t i = 0; i < locations.size() && !queryFailed; ++i) {
        select.reset();
        queryFailed = select.bindText(1, locations[i]) != SQLITE_OK;
        known[i] = !queryFailed && select.step();
        queryFailed = queryFailed || (!known[i] && !select.finished());
    }
    const std::string failure = locked        ? std::string(sqlite3_errstr(lockCode))
                                : queryFailed ? db.errorMessage()
                                              : std::string();
    if (queryFailed) {
        noteFailure(locked ? lockCode : db.extendedErrorCode(), failure);
    }
    select = Statement();
    if (reading.active()) {
        reading.commit();
    }
    if (queryFailed) {
        // Without the stored locations every file would count as new and be stored twice.
        writeFailure("Failed to prepare statement: ", failure);
        filePaths.clear();
        locations.clear();
        stagingFailed_ = true;
        return;
    }

    std::vector<WideString> unknown;
    for (size_t i = 0; i < filePaths.size(); ++i) {
        if (!known[i]) {
            unknown.push_back(std::move(filePaths[i]));
        }
    }
    filePaths = std::move(unknown);
    if (filePaths.empty()) {
        std::cerr << "All files are either invalid or already exist in the database." << std::endl;
    }
}

int DatabaseCalls::importStagedFiles() {
    if (stagingFailed_) {
        // Nothing is written without knowing which files the library holds already.
        stagingFailed_ = false;
        writeImportRolledBack(failure_);
        fileRecords.clear();
        tagNames.clear();
        filePaths.clear();
        return 0;
    }
    beginOperation();
    std::unordered_set<WideString> taken;
    for (const WideString& path : filePaths) {
        const WideString name = location::fileName(path);
        for (WideString& piece : location::pieces(path)) {
            if (taken.count(piece) != 0 || piece == name) {
                continue;
            }
            taken.insert(piece);
            tagNames.push_back(std::move(piece));
        }
        fileRecords.emplace_back(name, path);
    }

    // All or nothing: files stored without their links would never be linked later, since
    // every later import skips files already in Files.
    importStopped_ = false;
    Transaction transaction(db, Transaction::Lock::Immediate);
    if (importStopped()) {
        transaction.rollback();
    } else if (!transaction.active()) {
        noteFailure(transaction.errorCode(), transaction.error());
        writeImportRolledBack(transaction.error());
    } else {
        holdSuccessLines_ = true;
        bool failed = insertFiles();
        if (transaction.active() && !importStopped_) {
            bool tagsFailed = false;
            writeTags(tagsFailed);
            failed = failed || tagsFailed;
        }
        if (transaction.active() && !importStopped_) {
            bool linksFailed = false;
            writeLinks(linksFailed);
            failed = failed || linksFailed;
        }
        if (importStopped()) {
            transaction.rollback();
            releaseSuccessLines(false);
        } else if (failed || !transaction.active()) {
            noteFailure();
            transaction.rollback();
            releaseSuccessLines(false);
            writeImportRolledBack("a write of the import failed");
        } else if (!transaction.commit()) {
            noteFailure(transaction.errorCode(), transaction.error());
            releaseSuccessLines(false);
            writeImportRolledBack(transaction.error());
        } else {
            releaseSuccessLines(true);
        }
    }

    fileRecords.clear();
    tagNames.clear();
    filePaths.clear();
    return 0;
}

bool DatabaseCalls::reportWriteProgress(std::size_t done, std::size_t filesInImport) {
    if (writeProgress) {
        writeProgress(done, 2 * filesInImport);
    }
    return !importStopped();
}

bool DatabaseCalls::importStopped() {
    if (!importStopped_ && stopRequested) {
        importStopped_ = stopRequested();
    }
    return importStopped_;
}

bool DatabaseCalls::insertFiles() {
    beginOperation();
    std::ofstream debugLog(platform::growingLogFilePath("insertFilesDebugLog.txt"), std::ios::app);
    if (fileRecords.empty()) {
        writeSuccessLine("All files were successfully inserted.");
        return false;
    }

    Transaction transaction(db);
    const bool guarded = transaction.active();
    const size_t perStatement = database::recordsPerStatement(db, 2, kFileRecordsPerStatement);
    for (size_t start = 0; start < fileRecords.size(); start += perStatement) {
        const size_t count = std::min(perStatement, fileRecords.size() - start);
        const std::string sql = "INSERT INTO Files (FileName, FileLocation) VALUES " +
                                database::groups(count, "(?, ?)", ", ") + ";";
        Statement insert(db, sql);
        if (!insert.prepared()) {
            const int code = db.extendedErrorCode();
            const std::string message = db.errorMessage();
            std::ofstream queryLog(platform::logFilePath("sql_query_error.log"), std::ios::trunc);
            if (queryLog) {
                queryLog << sql;
            } else {
                std::cerr << "Unable to open file for writing: sql_query_error.log" << std::endl;
            }
            std::cerr << "Extended Error Code: " << code << std::endl;
            writeFailure("Failed to prepare statement batchInsertSQL: ", message);
            noteFailure(code, message);
            return true;
        }
        for (size_t i = 0; i < count; ++i) {
            const auto& [name, path] = fileRecords[start + i];
            debugLog << "Binding file name: " << wideToUtf8(name)
                     << " and file path: " << wideToUtf8(path) << '\n';
            const int parameter = static_cast<int>(2 * i + 1);
            if (insert.bindWide(parameter, name) != SQLITE_OK) {
                writeFailure("Failed to bind file name: ", db.errorMessage());
                noteFailure();
                return true;
            }
            if (insert.bindWide(parameter + 1, path) != SQLITE_OK) {
                writeFailure("Failed to bind to path: ", db.errorMessage());
                noteFailure();
                return true;
            }
        }
        insert.step();
        if (!insert.finished()) {
            writeFailure("Failed to insert data batchInsertSQL: ", db.errorMessage());
            noteFailure();
            return true;
        }
        if (!reportWriteProgress(start + count, fileRecords.size())) {
            return true;
        }
    }
    if (guarded && !transaction.commit()) {
        writeFailure("Failed to insert data batchInsertSQL: ", transaction.error());
        noteFailure(transaction.errorCode(), transaction.error());
        return true;
    }
    writeSuccessLine("All files were successfully inserted.");
    return false;
}

int DatabaseCalls::insertFileTagIntersections() {
    beginOperation();
    bool failed = false;
    return writeLinks(failed);
}

namespace {

struct LinkHash {
    size_t operator()(const std::pair<std::int64_t, std::int64_t>& link) const {
        return std::hash<std::int64_t>()(link.first * 1000003 ^ link.second);
    }
};
using LinkSet = std::unordered_set<std::pair<std::int64_t, std::int64_t>, LinkHash>;

// Runs `sql` + "(?, ?, ...)" over `values` in as many statements as the parameter limit asks
// for, calling `row` for every row; writes the failure line and returns false on a failure.
template <typename Value, typename RowReader>
bool lookUpIn(const database::Connection& db, const std::string& sql,
              const std::vector<Value>& values, const std::string& preparePrefix,
              const std::string& bindPrefix, RowReader row) {
    const size_t perStatement = database::recordsPerStatement(db, 1, kLookupsPerStatement);
    for (size_t start = 0; start < values.size(); start += perStatement) {
        const size_t count = std::min(perStatement, values.size() - start);
        Statement lookup(db, sql + "(" + database::placeholders(count, ", ") + ")");
        if (!lookup.prepared()) {
            writeFailure(preparePrefix, db.errorMessage());
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            int bound;
            if constexpr (std::is_same_v<Value, std::int64_t>) {
                bound = lookup.bindInt64(static_cast<int>(i + 1), values[start + i]);
            } else {
                bound = lookup.bindText(static_cast<int>(i + 1), values[start + i]);
            }
            if (bound != SQLITE_OK) {
                writeFailure(bindPrefix, db.errorMessage());
                return false;
            }
        }
        while (lookup.step()) {
            row(lookup);
        }
    }
    return true;
}

template <typename Value>
std::vector<Value> distinctValues(const std::vector<Value>& values) {
    std::vector<Value> distinct;
    std::unordered_set<Value> seen;
    for (const Value& value : values) {
        if (seen.insert(value).second) {
            distinct.push_back(value);
        }
    }
    return distinct;
}

}  // namespace

// Gives what looking up each file, its folders' tags and each (file, tag) pair one by one would
// give, with a few set-based queries: a location stored twice links through its last row (the
// highest FileUID, which both the index and a table scan return last), and a link that exists
// already is left out.
int DatabaseCalls::writeLinks(bool& failed) {
    failed = true;
    std::ofstream debugLog(platform::growingLogFilePath("insertFileTagIntersectionsDebugLog.txt"),
                           std::ios::app);
    std::string links = kLinkStatementStart;
    bool firstGroup = true;

    std::vector<std::string> locations;
    locations.reserve(filePaths.size());
    for (const WideString& path : filePaths) {
        locations.push_back(wideToUtf8(path));
    }
    // One prepared look-up per file: the index answers it faster than an IN list would.
    std::vector<std::int64_t> fileIds(filePaths.size(), 0);
    std::vector<bool> fileFound(filePaths.size(), false);
    if (!filePaths.empty()) {
        Statement lookup(db, "SELECT FileUID FROM Files WHERE FileLocation = ?");
        if (!lookup.prepared()) {
            writeFailure("Error preparing query for select getFileUID: ", db.errorMessage());
            noteFailure();
            return 1;
        }
        for (size_t i = 0; i < filePaths.size(); ++i) {
            lookup.reset();
            if (lookup.bindText(1, locations[i]) != SQLITE_OK) {
                writeFailure("Failed to bind file name: ", db.errorMessage());
                noteFailure();
                return 1;
            }
            while (lookup.step()) {
                fileFound[i] = true;
                fileIds[i] = lookup.columnInt64(0);
            }
            // The look-ups are the first half of a file's link step, the inserts the second.
            if ((i + 1) % kLinkProgressInterval == 0 &&
                !reportWriteProgress(filePaths.size() + (i + 1) / 2, filePaths.size())) {
                return 1;
            }
        }
    }

    // The folders of every file found, and the tags of those names.
    std::map<std::vector<WideString>, std::vector<std::int64_t>> tagIdsByFolders;
    std::vector<const std::vector<std::int64_t>*> tagIdsOfFile(filePaths.size(), nullptr);
    std::vector<std::string> folderNames;
    // The folder names depend only on what precedes the last piece, which files of one folder
    // share; the split runs once per folder.
    std::unordered_map<WideString, std::vector<std::int64_t>*> tagIdsByFolder;
    for (size_t i = 0; i < filePaths.size(); ++i) {
        if (!fileFound[i]) {
            continue;
        }
        const WideString& path = filePaths[i];
        const WideString last = location::lastPiece(path);
        const bool endsWithLast = path.size() >= last.size() &&
                                  path.compare(path.size() - last.size(), last.size(), last) == 0;
        const WideString folder = endsWithLast ? path.substr(0, path.size() - last.size()) : path;
        auto cached = tagIdsByFolder.find(folder);
        if (cached == tagIdsByFolder.end()) {
            auto [entry, added] = tagIdsByFolders.try_emplace(location::folderNames(path));
            if (added) {
                for (const WideString& name : entry->first) {
                    folderNames.push_back(wideToUtf8(name));
                }
            }
            cached = tagIdsByFolder.emplace(folder, &entry->second).first;
        }
        tagIdsOfFile[i] = cached->second;
    }
    std::unordered_map<std::string, std::vector<std::int64_t>> tagIdsByName;
    if (!tagIdsByFolders.empty() &&
        !lookUpIn(db, "SELECT TagUID, TagName FROM Tags WHERE TagName IN ",
                  distinctValues(folderNames), "Error preparing query for select getTagUID: ",
                  "Failed to bind tag: ", [&tagIdsByName](Statement& row) {
                      tagIdsByName[row.columnText(1)].push_back(row.columnInt64(0));
                  })) {
        noteFailure();
        return 1;
    }
    for (auto& [folders, ids] : tagIdsByFolders) {
        for (const WideString& folder : folders) {
            const auto found = tagIdsByName.find(wideToUtf8(folder));
            if (found != tagIdsByName.end()) {
                ids.insert(ids.end(), found->second.begin(), found->second.end());
            }
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }

    // The links the found files have already.
    std::vector<std::int64_t> linkedFiles;
    for (size_t i = 0; i < filePaths.size(); ++i) {
        if (tagIdsOfFile[i] != nullptr && !tagIdsOfFile[i]->empty()) {
            linkedFiles.push_back(fileIds[i]);
        }
    }
    LinkSet existing;
    if (!lookUpIn(db, "SELECT FileUID, TagUID FROM FileTagIntersection WHERE FileUID IN ",
                  distinctValues(linkedFiles),
                  "Error preparing query to check for existing intersection checkIntersection: ",
                  "Failed to bind file name: ", [&existing](Statement& row) {
                      existing.insert({row.columnInt64(0), row.columnInt64(1)});
                  })) {
        noteFailure();
        return 1;
    }

    // A file's tag identifiers are distinct, so a pair can repeat only through a location
    // staged twice, and then all of that file's pairs do.
    std::unordered_set<std::int64_t> linkedBefore;
    std::vector<std::pair<std::int64_t, std::int64_t>> newLinks;
    for (size_t i = 0; i < filePaths.size(); ++i) {
        const WideString& path = filePaths[i];
        debugLog << "Binding file: " << locations[i] << '\n';
        if (tagIdsOfFile[i] == nullptr) {
            std::cerr << "No file UID found for file: " << wideToUtf8(location::lastPiece(path))
                      << std::endl;
            std::cerr << "FileLocation: " << locations[i] << std::endl;
            continue;
        }
        const std::int64_t fileUID = fileIds[i];
        if (!linkedBefore.insert(fileUID).second) {
            continue;
        }
        for (const std::int64_t tagUID : *tagIdsOfFile[i]) {
            if (existing.count({fileUID, tagUID}) != 0) {
                continue;
            }
            links += firstGroup ? "('" : ", ('";
            firstGroup = false;
            links += std::to_string(fileUID) + "', '" + std::to_string(tagUID) + "')";
            newLinks.emplace_back(fileUID, tagUID);
        }
    }
    links += ";";

    std::ofstream statementFile(platform::logFilePath("intersect.sql"), std::ios::trunc);
    if (statementFile) {
        statementFile << links;
    } else {
        std::cerr << "Unable to open file for writing." << std::endl;
    }
    statementFile.close();
    if (firstGroup) {
        std::cerr << "No valid intersections to insert" << std::endl;
        failed = false;
        return 0;
    }
    // intersect.sql holds the one statement; it runs as one prepared row insert per link inside
    // a savepoint, all or nothing as the one statement would be, without SQLite parsing
    // hundreds of thousands of literals.
    Statement insert(db,
                     "INSERT OR IGNORE INTO FileTagIntersection (FileUID, TagUID) VALUES (?, ?);");
    if (!insert.prepared()) {
        writeFailure("Failed to prepare statement insertIntersect: ", db.errorMessage());
        noteFailure();
        return 1;
    }
    // Within the import's own transaction a failure here rolls back the whole import; a
    // savepoint of its own would only make every row slower.
    std::optional<Transaction> transaction;
    if (sqlite3_get_autocommit(db.get()) != 0) {
        transaction.emplace(db);
    }
    const bool guarded = transaction && transaction->active();
    const size_t files = filePaths.size();
    for (size_t row = 0; row < newLinks.size(); ++row) {
        const auto& [fileUID, tagUID] = newLinks[row];
        insert.bindInt64(1, fileUID);
        insert.bindInt64(2, tagUID);
        insert.step();
        if (!insert.finished()) {
            writeFailure("Failed to insert data: ", db.errorMessage());
            noteFailure();
            return 0;
        }
        insert.reset();
        if ((row + 1) % kLinkProgressInterval == 0 &&
            !reportWriteProgress(
                files + files / 2 + (row + 1) * (files - files / 2) / newLinks.size(), files)) {
            return 1;
        }
    }
    if (guarded && !transaction->commit()) {
        writeFailure("Failed to insert data: ", transaction->error());
        noteFailure(transaction->errorCode(), transaction->error());
        return 0;
    }
    failed = false;
    return 0;
}
