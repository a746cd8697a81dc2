// The writes of an import: staging the walk's paths, inserting files, tags and links in one
// transaction.
#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"
#include "platform/LogFiles.h"

using database::StagedFile;
using database::Statement;
using database::Transaction;
using database::writeFailure;

namespace {

// A few hundred records per statement measured fastest.
constexpr size_t kFileRecordsPerStatement = 250;

bool hasModelExtension(const WideString& path) {
    if (path.size() < 4) {
        return false;
    }
    // Every path of a walk passes here: its last four letters are compared in place.
    char16_t extension[4];
    for (size_t i = 0; i < 4; ++i) {
        const char16_t letter = path[path.size() - 4 + i];
        extension[i] =
            letter >= u'A' && letter <= u'Z' ? static_cast<char16_t>(letter - u'A' + u'a') : letter;
    }
    const std::u16string_view lower(extension, 4);
    return lower == u".stl" || lower == u".obj" || lower == u".3mf" || lower == u".ply";
}

// A look-up through the location index costs about as much as reading this many stored rows.
constexpr std::int64_t kRowsReadPerLookup = 4;

// The places of the staged locations by their text: an open-addressing table of (hash, place)
// pairs, so that a look-up mostly touches one slot and the location it names.
class LocationTable {
public:
    explicit LocationTable(const std::vector<std::string>& locations) : locations_(locations) {
        size_t size = 16;
        while (size < 2 * locations.size()) {
            size *= 2;
        }
        slots_.assign(size, Slot{0, kEmpty});
        for (size_t i = 0; i < locations.size(); ++i) {
            const size_t hash = std::hash<std::string_view>()(locations[i]);
            size_t slot = hash & (size - 1);
            while (slots_[slot].place != kEmpty) {
                slot = (slot + 1) & (size - 1);
            }
            slots_[slot] = Slot{hash, i};
        }
    }

    // Marks every place that holds `location`; a location staged twice has two.
    void markEach(std::string_view location, std::vector<bool>& marks) const {
        const size_t hash = std::hash<std::string_view>()(location);
        for (size_t slot = hash & (slots_.size() - 1); slots_[slot].place != kEmpty;
             slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot].hash == hash && locations_[slots_[slot].place] == location) {
                marks[slots_[slot].place] = true;
            }
        }
    }

private:
    static constexpr size_t kEmpty = static_cast<size_t>(-1);
    struct Slot {
        size_t hash;
        size_t place;
    };
    const std::vector<std::string>& locations_;
    std::vector<Slot> slots_;
};

// Marks the locations that Files holds already; false when they could not be read. A small
// import looks each one up; one against which the library is small reads every stored location
// once instead. Only text equals a bound text, so other values are passed over in both.
bool findKnownLocations(const database::Connection& db, const std::vector<std::string>& locations,
                        std::vector<bool>& known) {
    Statement highest(db, "SELECT max(FileUID) FROM Files");
    if (!highest.prepared() || !highest.step()) {
        return false;
    }
    const std::int64_t storedRows = highest.columnInt64(0);
    highest = Statement();
    if (storedRows > static_cast<std::int64_t>(locations.size()) * kRowsReadPerLookup) {
        Statement select(db, "SELECT 1 FROM Files WHERE FileLocation = ?");
        if (!select.prepared()) {
            return false;
        }
        for (size_t i = 0; i < locations.size(); ++i) {
            select.reset();
            if (select.bind(1, locations[i]) != SQLITE_OK) {
                return false;
            }
            known[i] = select.step();
            if (!known[i] && !select.finished()) {
                return false;
            }
        }
        return true;
    }
    const LocationTable staged(locations);
    Statement stored(db, "SELECT FileLocation FROM Files WHERE typeof(FileLocation) = 'text'");
    if (!stored.prepared()) {
        return false;
    }
    while (stored.step()) {
        staged.markEach(stored.columnTextView(0), known);
    }
    return stored.finished();
}

// Whether the library's Files holds no row; false also when that cannot be read.
bool holdsNoFiles(const database::Connection& db) {
    Statement any(db, "SELECT 1 FROM Files LIMIT 1");
    return any.prepared() && !any.step() && any.finished();
}

void writeImportRolledBack(const std::string& reason) {
    writeFailure("Import rolled back: ", reason);
}

}  // namespace

void DatabaseCalls::stageFiles(std::vector<WideString> paths) {
    beginOperation();
    stagingFailed_ = false;
    staged_.clear();
    lastImportCounts = ImportCounts();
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
        writeFailure("No valid files with specified extensions to insert.");
    }

    std::ofstream errorLog(platform::logFilePath("InsertErrors.log"), std::ios::trunc);
    if (!errorLog) {
        writeFailure("Unable to open error log file for writing.");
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
    const bool queryFailed = locked || !findKnownLocations(db, locations, known);
    const std::string failure = locked        ? std::string(sqlite3_errstr(lockCode))
                                : queryFailed ? db.errorMessage()
                                              : std::string();
    if (queryFailed) {
        noteFailure(locked ? lockCode : db.extendedErrorCode(), failure);
    }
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
        if (known[i]) {
            ++lastImportCounts.knownFiles;
        } else {
            staged_.push_back(database::stageFile(filePaths[i], std::move(locations[i])));
            unknown.push_back(std::move(filePaths[i]));
        }
    }
    filePaths = std::move(unknown);
    if (filePaths.empty()) {
        writeFailure("All files are either invalid or already exist in the database.");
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
        staged_.clear();
        return 0;
    }
    beginOperation();
    // Records and names left from an earlier single step are written first, as they always were.
    // Without such records the staged files are written as they are: a copy of a million of
    // them would be the largest thing the import holds.
    std::vector<StagedFile> withEarlierRecords;
    for (const auto& [name, path] : fileRecords) {
        withEarlierRecords.push_back(StagedFile{wideToUtf8(path), wideToUtf8(name), {}});
    }
    if (!withEarlierRecords.empty()) {
        withEarlierRecords.insert(withEarlierRecords.end(), staged_.begin(), staged_.end());
    }
    const std::vector<StagedFile>& files = fileRecords.empty() ? staged_ : withEarlierRecords;
    std::vector<std::string> names;
    for (const WideString& name : tagNames) {
        names.push_back(wideToUtf8(name));
    }
    std::unordered_set<std::string> taken;
    for (const StagedFile& file : staged_) {
        for (const std::string& piece : file.pieces) {
            if (piece == file.name || !taken.insert(piece).second) {
                continue;
            }
            names.push_back(piece);
        }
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
        // The first import of a library builds its indexes once after the rows: kept up row by
        // row they cost more than the rows themselves.
        bool indexesAfter = holdsNoFiles(db) && database::dropLibraryIndexes(db);
        std::int64_t firstFileUID = 0;
        bool failed = writeFiles(files, &firstFileUID);
        if (indexesAfter && firstFileUID == 0) {
            // Without FileUIDs from the insert the links look each file up by its location.
            failed = !database::createLibraryIndexes(db) || failed;
            indexesAfter = false;
        }
        if (transaction.active() && !importStopped_) {
            failed = writeTags(std::move(names)).failed || failed;
        }
        if (transaction.active() && !importStopped_) {
            // The earlier single step's records were written before the staged files.
            const std::int64_t firstStagedUID =
                firstFileUID == 0 ? 0
                                  : firstFileUID + static_cast<std::int64_t>(fileRecords.size());
            failed = writeLinks(staged_, firstStagedUID).failed || failed;
        }
        if (indexesAfter && transaction.active() && !importStopped_ && !failed) {
            failed = !database::createLibraryIndexes(db);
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
            lastImportCounts.addedFiles = files.size();
            lastImportCounts.newTags = tagsAddedByLastWrite_;
        }
    }

    fileRecords.clear();
    tagNames.clear();
    filePaths.clear();
    staged_.clear();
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
    std::vector<StagedFile> files;
    files.reserve(fileRecords.size());
    for (const auto& [name, path] : fileRecords) {
        files.push_back(StagedFile{wideToUtf8(path), wideToUtf8(name), {}});
    }
    return writeFiles(files);
}

bool DatabaseCalls::writeFiles(const std::vector<StagedFile>& files, std::int64_t* firstFileUID) {
    std::ofstream debugLog(platform::growingLogFilePath("insertFilesDebugLog.txt"), std::ios::app);
    if (firstFileUID != nullptr) {
        *firstFileUID = 0;
    }
    if (files.empty()) {
        writeSuccessLine("All files were successfully inserted.");
        return false;
    }

    database::WriteTransaction transaction(db);
    // A row stored without a FileUID gets the highest one plus one while that is below the
    // largest possible; ids taken otherwise would show as a last row that is not highest + count.
    std::int64_t highestBefore = -1;
    {
        Statement highest(db, "SELECT ifnull(max(FileUID), 0) FROM Files");
        if (highest.prepared() && highest.step()) {
            highestBefore = highest.columnInt64(0);
        }
    }
    const size_t perStatement = database::recordsPerStatement(db, 2, kFileRecordsPerStatement);
    for (size_t start = 0; start < files.size(); start += perStatement) {
        const size_t count = std::min(perStatement, files.size() - start);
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
                writeFailure("Unable to open file for writing: sql_query_error.log");
            }
            writeFailure("Extended Error Code: ", std::to_string(code));
            writeFailure("Failed to prepare statement batchInsertSQL: ", message);
            noteFailure(code, message);
            return true;
        }
        for (size_t i = 0; i < count; ++i) {
            const StagedFile& file = files[start + i];
            debugLog << "Binding file name: " << file.name << " and file path: " << file.location
                     << '\n';
            const int parameter = static_cast<int>(2 * i + 1);
            if (insert.bind(parameter, file.name) != SQLITE_OK) {
                writeFailure("Failed to bind file name: ", db.errorMessage());
                noteFailure();
                return true;
            }
            if (insert.bind(parameter + 1, file.location) != SQLITE_OK) {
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
        if (!reportWriteProgress(start + count, files.size())) {
            return true;
        }
    }
    const std::int64_t count = static_cast<std::int64_t>(files.size());
    if (firstFileUID != nullptr && highestBefore >= 0 &&
        highestBefore < std::numeric_limits<std::int64_t>::max() - count &&
        sqlite3_last_insert_rowid(db.get()) == highestBefore + count) {
        *firstFileUID = highestBefore + 1;
    }
    if (!transaction.commit()) {
        writeFailure("Failed to insert data batchInsertSQL: ", transaction.error());
        noteFailure(transaction.errorCode(), transaction.error());
        return true;
    }
    writeSuccessLine("All files were successfully inserted.");
    return false;
}

int DatabaseCalls::insertFileTagIntersections() {
    beginOperation();
    std::vector<database::StagedFile> files;
    files.reserve(filePaths.size());
    for (const WideString& path : filePaths) {
        files.push_back(database::stageFile(path, wideToUtf8(path)));
    }
    return writeLinks(files).result;
}
