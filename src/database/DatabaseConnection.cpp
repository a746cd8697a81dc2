// Opening a library: the connection, the damage check, the tables and indexes.
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"
#include "database/TagEditing.h"
#include "platform/Platform.h"

namespace {

struct TableSchema {
    const char* check;
    const char* create;
    const char* checkErrorPrefix;
    const char* existsLine;
    const char* missingLine;
    const char* createErrorPrefix;
};

const TableSchema kTables[] = {
    {"SELECT name FROM sqlite_master WHERE type='table' AND name='Files';",
     "CREATE TABLE Files (FileUID INTEGER PRIMARY KEY, FileName VARCHAR, FileLocation VARCHAR);",
     "Files SQL error: ", "Files Table exists.", "Files Table does not exist.",
     "Files SQL error: "},
    {"SELECT name FROM sqlite_master WHERE type='table' AND name='Tags';",
     "CREATE TABLE Tags (TagUID INTEGER PRIMARY KEY, TagName VARCHAR)",
     "Tag SQL error: ", "Tag Table exists.", "Tag Table does not exist, creating.", "SQL error: "},
    {"SELECT name FROM sqlite_master WHERE type='table' AND name='FileTagIntersection';",
     "CREATE TABLE FileTagIntersection (FileUID INTEGER, TagUID INTEGER, PRIMARY KEY(FileUID, "
     "TagUID), FOREIGN KEY(FileUID) REFERENCES Files(FileUID), FOREIGN KEY(TagUID) REFERENCES "
     "Tags(TagUID));",
     "FileTagIntersection SQL error: ", "FileTagIntersection Table exists.",
     "FileTagIntersection Table does not exist.", "SQL error: "},
};

// What Meshkeep's own libraries hold beyond the three tables; a library made by an earlier
// program lacks them. Without the indexes the import's location look-ups and a tag's links scan
// whole tables; the tag index holds the file too, so a tag's files are read from the index alone.
struct SchemaAddition {
    const char* type;
    const char* name;
    const char* create;
};

const SchemaAddition kIndexes[] = {
    {"index", "FilesByLocation",
     "CREATE INDEX IF NOT EXISTS FilesByLocation ON Files(FileLocation)"},
    {"index", "FileTagIntersectionByTag",
     "CREATE INDEX IF NOT EXISTS FileTagIntersectionByTag ON FileTagIntersection(TagUID, FileUID)"},
};

bool isLibrary(const database::Connection& connection) {
    database::Statement library(
        connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'Files'");
    return library.prepared() && library.step();
}

bool exists(const database::Connection& connection, const SchemaAddition& addition) {
    database::Statement find(connection, "SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?");
    return find.prepared() && find.bind(1, std::string_view(addition.type)) == SQLITE_OK &&
           find.bind(2, std::string_view(addition.name)) == SQLITE_OK && find.step();
}

bool openConnection(database::Connection& connection, const std::string& path,
                    std::chrono::milliseconds lockWait, std::string& message) {
    if (!connection.open(path, message, database::Connection::Access::ReadWrite, lockWait)) {
        database::writeFailure("Error opening SQLite3 database: ", message);
        return false;
    }
    return true;
}

enum class Health { Sound, Damaged, Locked };

// A damaged library would show part of its rows as if they were all, and take new writes on top
// of the damage. A file that is no database at all passes: its queries report that themselves.
Health checkHealth(const database::Connection& connection, std::string& finding) {
    database::Statement check(connection, "PRAGMA quick_check(1)");
    if (!check.prepared()) {
        finding = connection.errorMessage();
        return database::isLockFailure(check.lastResult()) ? Health::Locked : Health::Sound;
    }
    if (check.step()) {
        finding = check.columnText(0);
        return finding != "ok" ? Health::Damaged : Health::Sound;
    }
    finding = connection.errorMessage();
    if (database::isLockFailure(check.lastResult())) {
        return Health::Locked;
    }
    return (check.lastResult() & 0xFF) == SQLITE_CORRUPT ? Health::Damaged : Health::Sound;
}

// The file change counter of the header (bytes 24 to 27, big-endian), which every commit of a
// rollback journal changes. False for a file that is no database, has a journal left (its next
// reader may roll it back) or is in WAL mode, where commits leave the counter as it is.
bool readChangeCounter(const std::string& path, std::uint32_t& counter) {
    unsigned char header[28];
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(header), sizeof header) ||
        std::memcmp(header, "SQLite format 3", 16) != 0 || header[18] != 1 || header[19] != 1) {
        return false;
    }
    std::error_code ignored;
    if (std::filesystem::exists(path + "-journal", ignored) ||
        std::filesystem::exists(path + "-wal", ignored)) {
        return false;
    }
    counter = static_cast<std::uint32_t>(header[24]) << 24 |
              static_cast<std::uint32_t>(header[25]) << 16 |
              static_cast<std::uint32_t>(header[26]) << 8 | static_cast<std::uint32_t>(header[27]);
    return true;
}

// The change counter of a library that can be read now, read under SQLite's shared lock so that
// no commit is half-written meanwhile; false when it cannot be read (the whole check tells why).
bool readableChangeCounter(const database::Connection& connection, const std::string& path,
                           std::uint32_t& counter) {
    database::Transaction reading(connection);
    database::Statement probe(connection, "SELECT count(*) FROM sqlite_master");
    if (!reading.active() || !probe.prepared() || !probe.step()) {
        return false;
    }
    const bool read = readChangeCounter(path, counter);
    probe = database::Statement();
    reading.commit();
    return read;
}

bool isLibraryTable(const std::string& name) {
    return name == "Files" || name == "Tags" || name == "FileTagIntersection";
}

}  // namespace

namespace database {

// A library without the tables (or not a database at all) simply gains no index; the
// queries then report their own failures.
bool createLibraryIndexes(const Connection& connection) {
    bool created = true;
    for (const SchemaAddition& index : kIndexes) {
        created = connection.execute(index.create) && created;
    }
    return created;
}

bool dropLibraryIndexes(const Connection& connection) {
    bool dropped = true;
    for (const SchemaAddition& index : kIndexes) {
        dropped = connection.execute(std::string("DROP INDEX IF EXISTS ") + index.name) && dropped;
    }
    return dropped;
}

bool completeLibrarySchema(const Connection& connection, const std::string& path) {
    // A file holding no library gains nothing; one that may not be written is left as it is.
    if (!isLibrary(connection) || !platform::isWritableFile(path) ||
        sqlite3_db_readonly(connection.get(), "main") != 0) {
        return false;
    }
    const SchemaAddition facts{"table", "ModelFacts", kCreateModelFactsTable};
    std::vector<const SchemaAddition*> missing;
    for (const SchemaAddition& index : kIndexes) {
        if (!exists(connection, index)) {
            missing.push_back(&index);
        }
    }
    const bool hadFacts = exists(connection, facts);
    if (!hadFacts) {
        missing.push_back(&facts);
    }
    // The tables that let a library follow the disk: the folders imported, the files gone; and
    // the names renamed folder tags take at later imports.
    static const SchemaAddition kFollowingTables[] = {
        {"table", "ImportRoots", kCreateImportRootsTable},
        {"table", "MissingFiles", kCreateMissingFilesTable},
        {"table", "TagAliases", kCreateTagAliasesTable},
    };
    for (const SchemaAddition& table : kFollowingTables) {
        if (!exists(connection, table)) {
            missing.push_back(&table);
        }
    }
    // A library that has them all is not written to, so that one another program is writing
    // opens without waiting for its lock.
    if (missing.empty()) {
        return true;
    }
    // All or none: a library is never left with part of what it lacked.
    Transaction adding(connection, Transaction::Lock::Immediate);
    if (!adding.active()) {
        writeFailure("Library schema not completed: ", adding.error());
        return hadFacts;
    }
    for (const SchemaAddition* addition : missing) {
        if (!connection.execute(addition->create)) {
            writeFailure("Library schema not completed: ", connection.errorMessage());
            return hadFacts;
        }
    }
    if (!adding.commit()) {
        writeFailure("Library schema not completed: ", adding.error());
        return hadFacts;
    }
    return true;
}

}  // namespace database

int DatabaseCalls::tableExistsCallback(void* found, int, char**, char**) {
    *static_cast<bool*>(found) = true;
    return 0;
}

void DatabaseCalls::setLockWait(std::chrono::milliseconds lockWait) {
    lockWait_ = lockWait;
    db.setLockWait(lockWait);
}

int DatabaseCalls::openExistingDatabase(const std::string& path) {
    beginOperation();
    database::Connection opened;
    std::string message;
    if (!openConnection(opened, path, lockWait_, message)) {
        noteFailure(SQLITE_CANTOPEN, message);
        return 1;
    }
    // The whole check reads every page; a library unwritten since it last passed is spared it.
    std::uint32_t counter = 0;
    const bool counted =
        checkedLibraries != nullptr && readableChangeCounter(opened, path, counter);
    const bool passedBefore = counted && checkedLibraries->passedUnchanged(path, counter);
    std::string finding;
    Health health = Health::Sound;
    bool passedNow = false;
    if (!passedBefore) {
        ++damageChecksRun_;
        health = checkHealth(opened, finding);
        passedNow = health == Health::Sound && finding == "ok" && counted;
    }
    switch (health) {
        case Health::Damaged:
            database::writeFailure("Error opening SQLite3 database: the library is damaged: ",
                                   finding);
            noteFailure(SQLITE_CORRUPT, finding);
            return 1;
        case Health::Locked:
            // A library read while another program holds it would come out empty.
            database::writeFailure("Error opening SQLite3 database: ", finding);
            noteFailure(SQLITE_BUSY, finding);
            return 1;
        case Health::Sound:
            break;
    }
    factsKept_ = database::completeLibrarySchema(opened, path);
    // Remembered as the open leaves it: what this open may have added is no damage.
    if (passedNow && readableChangeCounter(opened, path, counter)) {
        checkedLibraries->rememberPassed(path, counter);
    }
    db = std::move(opened);
    return 0;
}

int DatabaseCalls::openDatabase(const std::string& path) {
    beginOperation();
    // The library open so far stays in use until the new one is ready.
    database::Connection opened;
    std::string message;
    if (!openConnection(opened, path, lockWait_, message)) {
        noteFailure(SQLITE_CANTOPEN, message);
        return 1;
    }
    std::cout << "Opened SQLite3 database successfully." << std::endl;
    for (const TableSchema& table : kTables) {
        bool found = false;
        std::string error;
        if (!opened.execute(table.check, &DatabaseCalls::tableExistsCallback, &found, error)) {
            database::writeFailure(table.checkErrorPrefix, error);
            continue;
        }
        if (found) {
            std::cout << table.existsLine << std::endl;
            continue;
        }
        std::cout << table.missingLine << std::endl;
        if (!opened.execute(table.create, nullptr, nullptr, error)) {
            noteFailure(opened.extendedErrorCode(), error);
            database::writeFailure(table.createErrorPrefix, error);
            return 1;
        }
    }
    factsKept_ = database::completeLibrarySchema(opened, path);
    db = std::move(opened);
    return 0;
}

bool DatabaseCalls::holdsOnlyForeignTables(const std::string& path) {
    beginOperation();
    database::Connection reading;
    std::string message;
    if (!reading.open(path, message, database::Connection::Access::ReadOnly, lockWait_)) {
        return false;
    }
    database::Statement tables(
        reading,
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\'");
    if (!tables.prepared()) {
        if (database::isLockFailure(tables.lastResult())) {
            noteFailure(tables.lastResult(), reading.errorMessage());
        }
        return false;
    }
    bool foreign = false;
    while (tables.step()) {
        if (isLibraryTable(tables.columnText(0))) {
            return false;
        }
        foreign = true;
    }
    if (!tables.finished()) {
        if (database::isLockFailure(tables.lastResult())) {
            noteFailure(tables.lastResult(), reading.errorMessage());
        }
        return false;
    }
    return foreign;
}

void DatabaseCalls::beginOperation() {
    outcome_ = LibraryOutcome::Done;
    failure_.clear();
}

void DatabaseCalls::noteFailure(int resultCode, const std::string& message) {
    if (outcome_ != LibraryOutcome::Done) {
        return;
    }
    outcome_ = database::isLockFailure(resultCode) ? LibraryOutcome::Busy : LibraryOutcome::Failed;
    failure_ = message;
}

void DatabaseCalls::noteFailure() {
    noteFailure(db.extendedErrorCode(), db.errorMessage());
}

void DatabaseCalls::noteFailureLine(const char* failureLine) {
    database::writeFailure(failureLine, db.errorMessage());
    noteFailure();
}

bool DatabaseCalls::preparedOrNoted(const database::Statement& statement, const char* failureLine) {
    if (statement.prepared()) {
        return true;
    }
    noteFailureLine(failureLine);
    return false;
}

void DatabaseCalls::writeSuccessLine(const char* line) {
    if (holdSuccessLines_) {
        heldSuccessLines_.push_back(line);
    } else {
        std::cout << line << std::endl;
    }
}

void DatabaseCalls::releaseSuccessLines(bool committed) {
    holdSuccessLines_ = false;
    if (committed) {
        for (const char* line : heldSuccessLines_) {
            std::cout << line << std::endl;
        }
    }
    heldSuccessLines_.clear();
}
