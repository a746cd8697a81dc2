#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "database/DatabaseCalls.h"
#include "platform/StoredLocation.h"
#include "database/LookupSupport.h"

using database::Statement;
using database::Transaction;
using database::writeFailure;

namespace {

// A few hundred records per statement measured fastest.
constexpr size_t kFileRecordsPerStatement = 250;
// How many files the link phase handles between two progress reports.
constexpr size_t kLinkProgressInterval = 500;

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
    filePaths = std::move(paths);
    // Libraries written before the indexes existed gain them here.
    database::createLibraryIndexes(db);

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

    std::ofstream errorLog("InsertErrors.log", std::ios::trunc);
    if (!errorLog) {
        std::cerr << "Unable to open error log file for writing." << std::endl;
    }

    std::unordered_set<WideString> known;
    Statement select(db, "SELECT FileLocation FROM Files");
    bool queryFailed = !select.prepared();
    while (!queryFailed && select.step()) {
        if (!select.columnIsNull(0)) {
            known.insert(utf8ToWide(select.columnText(0)));
        }
    }
    queryFailed = queryFailed || !select.finished();
    if (queryFailed) {
        // Without the stored locations every file would count as new and be stored twice.
        writeFailure("Failed to prepare statement: ", db.errorMessage());
        filePaths.clear();
    }

    std::vector<WideString> unknown;
    for (WideString& path : filePaths) {
        if (known.count(path) == 0) {
            unknown.push_back(std::move(path));
        }
    }
    filePaths = std::move(unknown);
    if (filePaths.empty()) {
        std::cerr << "All files are either invalid or already exist in the database." << std::endl;
    }
}

int DatabaseCalls::importStagedFiles() {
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
    Transaction transaction(db);
    if (!transaction.active()) {
        writeImportRolledBack(transaction.error());
    } else {
        bool failed = insertFiles();
        if (transaction.active()) {
            bool tagsFailed = false;
            writeTags(tagsFailed);
            failed = failed || tagsFailed;
        }
        if (transaction.active()) {
            bool linksFailed = false;
            writeLinks(linksFailed);
            failed = failed || linksFailed;
        }
        if (failed || !transaction.active()) {
            transaction.rollback();
            writeImportRolledBack("a write of the import failed");
        } else if (!transaction.commit()) {
            writeImportRolledBack(transaction.error());
        }
    }

    fileRecords.clear();
    tagNames.clear();
    filePaths.clear();
    return 0;
}

void DatabaseCalls::reportWriteProgress(std::size_t done, std::size_t filesInImport) const {
    if (writeProgress) {
        writeProgress(done, 2 * filesInImport);
    }
}

bool DatabaseCalls::insertFiles() {
    std::ofstream debugLog("insertFilesDebugLog.txt", std::ios::app);
    if (fileRecords.empty()) {
        std::cout << "All files were successfully inserted." << std::endl;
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
            std::ofstream queryLog("sql_query_error.log", std::ios::trunc);
            if (queryLog) {
                queryLog << sql;
            } else {
                std::cerr << "Unable to open file for writing: sql_query_error.log" << std::endl;
            }
            std::cerr << "Extended Error Code: " << code << std::endl;
            writeFailure("Failed to prepare statement batchInsertSQL: ", message);
            return true;
        }
        for (size_t i = 0; i < count; ++i) {
            const auto& [name, path] = fileRecords[start + i];
            debugLog << "Binding file name: " << wideToUtf8(name)
                     << " and file path: " << wideToUtf8(path) << '\n';
            const int parameter = static_cast<int>(2 * i + 1);
            if (insert.bindWide(parameter, name) != SQLITE_OK) {
                writeFailure("Failed to bind file name: ", db.errorMessage());
                return true;
            }
            if (insert.bindWide(parameter + 1, path) != SQLITE_OK) {
                writeFailure("Failed to bind to path: ", db.errorMessage());
                return true;
            }
        }
        insert.step();
        if (!insert.finished()) {
            writeFailure("Failed to insert data batchInsertSQL: ", db.errorMessage());
            return true;
        }
        reportWriteProgress(start + count, fileRecords.size());
    }
    if (guarded && !transaction.commit()) {
        writeFailure("Failed to insert data batchInsertSQL: ", transaction.error());
        return true;
    }
    std::cout << "All files were successfully inserted." << std::endl;
    return false;
}

int DatabaseCalls::insertFileTagIntersections() {
    bool failed = false;
    return writeLinks(failed);
}

int DatabaseCalls::writeLinks(bool& failed) {
    failed = true;
    std::ofstream debugLog("insertFileTagIntersectionsDebugLog.txt", std::ios::app);
    std::string links = kLinkStatementStart;
    bool firstGroup = true;
    std::set<std::pair<std::int64_t, std::int64_t>> pairs;

    // Prepared once and reset for every file; files of one folder share its tag look-up.
    Statement fileLookup;
    Statement linkCount;
    std::map<std::vector<WideString>, std::vector<std::int64_t>> tagIdsByFolders;

    size_t filesLinked = 0;
    for (const WideString& path : filePaths) {
        if (++filesLinked % kLinkProgressInterval == 0) {
            reportWriteProgress(filePaths.size() + filesLinked, filePaths.size());
        }
        if (!fileLookup.prepared()) {
            fileLookup = Statement(db, "SELECT FileUID FROM Files WHERE FileLocation = ?");
            if (!fileLookup.prepared()) {
                writeFailure("Error preparing query for select getFileUID: ", db.errorMessage());
                return 1;
            }
        }
        fileLookup.reset();
        if (fileLookup.bindWide(1, path) != SQLITE_OK) {
            writeFailure("Failed to bind file name: ", db.errorMessage());
            return 1;
        }
        debugLog << "Binding file: " << wideToUtf8(path) << '\n';
        bool found = false;
        std::int64_t fileUID = 0;
        while (fileLookup.step()) {
            found = true;
            fileUID = fileLookup.columnInt64(0);
        }
        fileLookup.reset();
        if (!found) {
            std::cerr << "No file UID found for file: " << wideToUtf8(location::lastPiece(path))
                      << std::endl;
            std::cerr << "FileLocation: " << wideToUtf8(path) << std::endl;
            continue;
        }

        const std::vector<WideString> folders = location::folderNames(path);
        auto cached = tagIdsByFolders.find(folders);
        if (cached == tagIdsByFolders.end()) {
            std::vector<std::int64_t> ids;
            if (!database::lookUpTagIds(db, folders, "Error preparing query for select getTagUID: ",
                                        "Failed to bind tag: ", ids)) {
                return 1;
            }
            cached = tagIdsByFolders.emplace(folders, std::move(ids)).first;
        }

        for (const std::int64_t tagUID : cached->second) {
            if (pairs.count({fileUID, tagUID}) != 0) {
                continue;
            }
            if (!linkCount.prepared()) {
                linkCount = Statement(db,
                                      "SELECT COUNT(*) FROM FileTagIntersection WHERE FileUID = ? "
                                      "AND TagUID = ?");
                if (!linkCount.prepared()) {
                    writeFailure(
                        "Error preparing query to check for existing intersection "
                        "checkIntersection: ",
                        db.errorMessage());
                    return 1;
                }
            }
            linkCount.reset();
            linkCount.bindInt64(1, fileUID);
            linkCount.bindInt64(2, tagUID);
            const std::int64_t count = linkCount.step() ? linkCount.columnInt64(0) : 0;
            linkCount.reset();
            pairs.insert({fileUID, tagUID});
            if (count == 0) {
                links += firstGroup ? "('" : ", ('";
                firstGroup = false;
                links += std::to_string(fileUID) + "', '" + std::to_string(tagUID) + "')";
            }
        }
    }
    links += ";";

    std::ofstream statementFile("intersect.sql", std::ios::trunc);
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
    Statement insert(db, links);
    if (!insert.prepared()) {
        writeFailure("Failed to prepare statement insertIntersect: ", db.errorMessage());
        return 1;
    }
    insert.step();
    if (!insert.finished()) {
        writeFailure("Failed to insert data: ", db.errorMessage());
        return 0;
    }
    failed = false;
    return 0;
}
