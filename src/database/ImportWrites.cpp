// The writes of an import: staging the walk's paths, inserting files, tags and links in one
// transaction.
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"
#include "platform/LogFiles.h"
#include "text/ModelFormats.h"
#include "text/StoredLocation.h"

using database::StagedFile;
using database::Statement;
using database::Transaction;
using database::writeFailure;

namespace {

// A few hundred records per statement measured fastest.
constexpr size_t kFileRecordsPerStatement = 250;

// A look-up through the location index costs about as much as reading this many stored rows.
constexpr std::int64_t kRowsReadPerLookup = 4;

// The places of staged locations by their text: an open-addressing table of 8-byte slots
// (part of the hash, place), so that a look-up mostly touches one slot and the location it names.
class LocationTable {
public:
    // The most locations a table holds; more are looked up one by one.
    static constexpr size_t kMostPlaces = std::numeric_limits<std::uint32_t>::max() - 1;
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The places `holds(place)` chooses, of `count` chosen.
    template <typename Holds>
    LocationTable(const PackedPaths& locations, size_t count, Holds holds) : locations_(locations) {
        size_t size = 16;
        while (size < 2 * count) {
            size *= 2;
        }
        slots_.assign(size, Slot{0, kEmpty});
        for (size_t i = 0; i < locations.size(); ++i) {
            if (!holds(i)) {
                continue;
            }
            const size_t hash = std::hash<std::string_view>()(locations[i]);
            size_t slot = hash & (size - 1);
            while (slots_[slot].place != kEmpty) {
                slot = (slot + 1) & (size - 1);
            }
            slots_[slot] =
                Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(i)};
        }
    }

    // Marks every place that holds `location` (a location staged twice has two); returns the
    // last place marked, or kNone.
    size_t markEach(std::string_view location, std::vector<bool>& marks) const {
        const size_t hash = std::hash<std::string_view>()(location);
        const auto hashBits = static_cast<std::uint32_t>(hash >> 32);
        size_t marked = kNone;
        for (size_t slot = hash & (slots_.size() - 1); slots_[slot].place != kEmpty;
             slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot].hashBits == hashBits && locations_[slots_[slot].place] == location) {
                marks[slots_[slot].place] = true;
                marked = slots_[slot].place;
            }
        }
        return marked;
    }

private:
    static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
    struct Slot {
        std::uint32_t hashBits;
        std::uint32_t place;
    };
    const PackedPaths& locations_;
    std::vector<Slot> slots_;
};

// How many staged locations past the expected one a stored location is looked for: new files
// of a re-imported tree come between known ones a few at a time.
constexpr size_t kLookAhead = 8;

// Where `location` is among the few staged ones from `next` on; kNone if not there.
size_t placeAhead(const PackedPaths& locations, size_t next, std::string_view location) {
    for (size_t place = next; place < locations.size() && place < next + kLookAhead; ++place) {
        if (locations[place] == location) {
            return place;
        }
    }
    return LocationTable::kNone;
}

// Marks the staged locations that Files holds already, reading the stored ones in FileUID
// order; false when they could not be read. A re-import walks a tree as the import that stored
// it did, so a stored location is mostly the next staged one, or a few places on; only the
// others need a table of every staged location.
bool markStoredLocations(const database::Connection& db, const PackedPaths& locations,
                         std::vector<bool>& known) {
    Statement stored(db,
                     "SELECT FileLocation FROM Files WHERE typeof(FileLocation) = 'text' ORDER BY "
                     "FileUID");
    if (!stored.prepared()) {
        return false;
    }
    std::optional<LocationTable> everyPlace;
    size_t next = 0;
    size_t markedAhead = 0;
    while (stored.step()) {
        const std::string_view location = stored.columnTextView(0);
        size_t place = placeAhead(locations, next, location);
        if (place != LocationTable::kNone) {
            known[place] = true;
            ++markedAhead;
        } else {
            if (!everyPlace) {
                everyPlace.emplace(locations, locations.size(), [](size_t) { return true; });
            }
            place = everyPlace->markEach(location, known);
        }
        if (place != LocationTable::kNone) {
            next = place + 1;
        }
    }
    if (!stored.finished()) {
        return false;
    }
    // A location found ahead marked one place; the same location staged at another is known too.
    const size_t unknown = static_cast<size_t>(std::count(known.begin(), known.end(), false));
    if (markedAhead == 0 || unknown == 0) {
        return true;
    }
    const std::vector<bool> markedBefore = known;
    const LocationTable unknownPlaces(locations, unknown,
                                      [&markedBefore](size_t i) { return !markedBefore[i]; });
    for (size_t i = 0; i < locations.size(); ++i) {
        if (markedBefore[i]) {
            unknownPlaces.markEach(locations[i], known);
        }
    }
    return true;
}

// Marks the locations that Files holds already; false when they could not be read. A small
// import looks each one up; one against which the library is small reads every stored location
// once instead. Only text equals a bound text, so other values are passed over in both.
bool findKnownLocations(const database::Connection& db, const PackedPaths& locations,
                        std::vector<bool>& known) {
    Statement highest(db, "SELECT max(FileUID) FROM Files");
    if (!highest.prepared() || !highest.step()) {
        return false;
    }
    const std::int64_t storedRows = highest.columnInt64(0);
    highest = Statement();
    if (storedRows <= static_cast<std::int64_t>(locations.size()) * kRowsReadPerLookup &&
        locations.size() <= LocationTable::kMostPlaces) {
        return markStoredLocations(db, locations, known);
    }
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
    PackedPaths locations;
    for (const WideString& path : paths) {
        locations.push_back(wideToUtf8(path));
    }
    const std::vector<bool> staged = stagePaths(std::move(locations));
    size_t kept = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (staged[i]) {
            if (kept != i) {
                paths[kept] = std::move(paths[i]);
            }
            ++kept;
        }
    }
    paths.resize(kept);
    filePaths = std::move(paths);
}

void DatabaseCalls::stageFiles(PackedPaths paths) {
    stagePaths(std::move(paths));
}

std::vector<bool> DatabaseCalls::stagePaths(PackedPaths paths) {
    beginOperation();
    stagingFailed_ = false;
    staged_.release();
    lastImportCounts = ImportCounts();
    filePaths.clear();
    std::vector<bool> stagedOfGiven(paths.size(), false);
    // Libraries written before the indexes existed gain them here; a library without the
    // tables gains none, and its look-up below reports that.
    const bool indexed = database::createLibraryIndexes(db);
    const int lockCode = db.extendedErrorCode();
    const bool locked = !indexed && database::isLockFailure(lockCode);

    std::vector<bool> isModel(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        isModel[i] = isModelPath(paths[i]);
    }
    paths.keepIf([&isModel](size_t i) { return isModel[i]; });
    if (paths.empty()) {
        writeFailure("No valid files with specified extensions to insert.");
    }

    platform::LogFile errorLog("InsertErrors.log", platform::LogStart::Emptied);
    if (!errorLog) {
        writeFailure("Unable to open error log file for writing.");
    }

    std::vector<bool> known(paths.size(), false);
    // One read transaction: outside one SQLite takes and drops its lock for every look-up.
    Transaction reading(db);
    const bool queryFailed = locked || !findKnownLocations(db, paths, known);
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
        stagingFailed_ = true;
        return stagedOfGiven;
    }

    size_t model = 0;
    for (size_t i = 0; i < stagedOfGiven.size(); ++i) {
        if (isModel[i]) {
            stagedOfGiven[i] = !known[model++];
        }
    }
    paths.keepIf([&known](size_t i) { return !known[i]; });
    lastImportCounts.knownFiles = known.size() - paths.size();
    staged_ = std::move(paths);
    if (staged_.empty()) {
        writeFailure("All files are either invalid or already exist in the database.");
    }
    return stagedOfGiven;
}

int DatabaseCalls::importStagedFiles(const std::function<bool()>& alsoWrite) {
    if (stagingFailed_) {
        // Nothing is written without knowing which files the library holds already.
        stagingFailed_ = false;
        writeImportRolledBack(failure_);
        fileRecords.clear();
        tagNames.clear();
        filePaths.clear();
        staged_.release();
        return 0;
    }
    beginOperation();
    // Records and names left from an earlier single step are written first, as they always were.
    const size_t earlierRecords = fileRecords.size();
    std::vector<std::string> earlierText;
    earlierText.reserve(2 * earlierRecords);
    for (const auto& [name, path] : fileRecords) {
        earlierText.push_back(wideToUtf8(path));
        earlierText.push_back(wideToUtf8(name));
    }
    std::vector<StagedFile> files;
    files.reserve(earlierRecords + staged_.size());
    for (size_t i = 0; i < earlierRecords; ++i) {
        files.push_back(StagedFile{earlierText[2 * i], earlierText[2 * i + 1]});
    }
    for (size_t i = 0; i < staged_.size(); ++i) {
        files.push_back(database::stagedFile(staged_[i]));
    }
    std::vector<std::string> names;
    for (const WideString& name : tagNames) {
        names.push_back(wideToUtf8(name));
    }
    const size_t earlierNames = names.size();
    {
        location::PieceViews pieces;
        std::unordered_set<std::string_view> taken;
        for (size_t i = earlierRecords; i < files.size(); ++i) {
            for (const std::string_view piece : pieces.pieces(files[i].location)) {
                if (piece == files[i].name || !taken.insert(piece).second) {
                    continue;
                }
                names.emplace_back(piece);
            }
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
        applyFolderAliases(names, earlierNames);
        // The first import of a library builds its indexes once after the rows: kept up row by
        // row they cost more than the rows themselves.
        bool indexesAfter = holdsNoFiles(db) && database::dropLibraryIndexes(db);
        std::int64_t firstFileUID = 0;
        bool failed = writeFiles(files, &firstFileUID);
        // The links are the staged files' alone.
        files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(earlierRecords));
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
                firstFileUID == 0 ? 0 : firstFileUID + static_cast<std::int64_t>(earlierRecords);
            failed = writeLinks(files, firstStagedUID).failed || failed;
        }
        if (indexesAfter && transaction.active() && !importStopped_ && !failed) {
            failed = !database::createLibraryIndexes(db);
        }
        if (alsoWrite && transaction.active() && !importStopped() && !failed) {
            failed = !alsoWrite();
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
            forgetTagChange();
            lastImportCounts.addedFiles = earlierRecords + files.size();
            lastImportCounts.newTags = tagsAddedByLastWrite_;
        }
    }

    fileRecords.clear();
    tagNames.clear();
    filePaths.clear();
    staged_.release();
    return 0;
}

void DatabaseCalls::applyFolderAliases(std::vector<std::string>& names, size_t firstFolderName) {
    // Read once for the import, inside its transaction, so that no rename comes between.
    importAliases_ = database::readTagAliases(db);
    if (importAliases_.empty()) {
        return;
    }
    std::unordered_set<std::string> taken(
        names.begin(), names.begin() + static_cast<std::ptrdiff_t>(firstFolderName));
    size_t kept = firstFolderName;
    for (size_t i = firstFolderName; i < names.size(); ++i) {
        std::string name = database::resolvedTagName(importAliases_, names[i]);
        // Two folders renamed to one name give that name once.
        if (taken.insert(name).second) {
            names[kept++] = std::move(name);
        }
    }
    names.resize(kept);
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
    std::vector<std::string> text;
    text.reserve(2 * fileRecords.size());
    for (const auto& [name, path] : fileRecords) {
        text.push_back(wideToUtf8(path));
        text.push_back(wideToUtf8(name));
    }
    std::vector<StagedFile> files;
    files.reserve(fileRecords.size());
    for (size_t i = 0; i < fileRecords.size(); ++i) {
        files.push_back(StagedFile{text[2 * i], text[2 * i + 1]});
    }
    return writeFiles(files);
}

bool DatabaseCalls::writeFiles(const std::vector<StagedFile>& files, std::int64_t* firstFileUID) {
    platform::LogFile debugLog("insertFilesDebugLog.txt", platform::LogStart::Appended);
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
            platform::LogFile queryLog("sql_query_error.log", platform::LogStart::Emptied);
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
                noteFailureLine("Failed to bind file name: ");
                return true;
            }
            if (insert.bind(parameter + 1, file.location) != SQLITE_OK) {
                noteFailureLine("Failed to bind to path: ");
                return true;
            }
        }
        insert.step();
        if (!insert.finished()) {
            noteFailureLine("Failed to insert data batchInsertSQL: ");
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
    importAliases_ = database::readTagAliases(db);
    std::vector<std::string> locations;
    locations.reserve(filePaths.size());
    for (const WideString& path : filePaths) {
        locations.push_back(wideToUtf8(path));
    }
    std::vector<database::StagedFile> files;
    files.reserve(locations.size());
    for (const std::string& path : locations) {
        files.push_back(database::stagedFile(path));
    }
    return writeLinks(files).result;
}
