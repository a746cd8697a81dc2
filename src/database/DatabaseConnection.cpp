// Opening a library: the connection, the damage check, the tables and indexes.
#include <sqlite3.h>

#include <iostream>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"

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

// Without these the import's location look-ups and the tag queries scan whole tables; the tag
// index holds the file too, so a tag's files are read from the index alone.
const char kCreateIndexes[] =
    "CREATE INDEX IF NOT EXISTS FilesByLocation ON Files(FileLocation);"
    "CREATE INDEX IF NOT EXISTS FileTagIntersectionByTag ON FileTagIntersection(TagUID, FileUID);";

bool openConnection(database::Connection& connection, const std::string& path) {
    std::string message;
    if (!connection.open(path, message)) {
        database::writeFailure("Error opening SQLite3 database: ", message);
        return false;
    }
    return true;
}

// A damaged library would show part of its rows as if they were all, and take new writes on top
// of the damage. A file that is no database at all passes: its queries report that themselves.
bool findDamage(const database::Connection& connection, std::string& damage) {
    database::Statement check(connection, "PRAGMA quick_check(1)");
    if (!check.prepared()) {
        return false;
    }
    if (check.step()) {
        damage = check.columnText(0);
        return damage != "ok";
    }
    if ((check.lastResult() & 0xFF) == SQLITE_CORRUPT) {
        damage = connection.errorMessage();
        return true;
    }
    return false;
}

}  // namespace

namespace database {

// A library without the tables (or not a database at all) simply gains no index; the
// queries then report their own failures.
void createLibraryIndexes(const Connection& connection) {
    connection.execute(kCreateIndexes);
}

}  // namespace database

int DatabaseCalls::tableExistsCallback(void* found, int, char**, char**) {
    *static_cast<bool*>(found) = true;
    return 0;
}

int DatabaseCalls::openExistingDatabase(const std::string& path) {
    database::Connection opened;
    if (!openConnection(opened, path)) {
        return 1;
    }
    std::string damage;
    if (findDamage(opened, damage)) {
        database::writeFailure("Error opening SQLite3 database: the library is damaged: ", damage);
        return 1;
    }
    db = std::move(opened);
    return 0;
}

int DatabaseCalls::openDatabase(const std::string& path) {
    // The library open so far stays in use until the new one is ready.
    database::Connection opened;
    if (!openConnection(opened, path)) {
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
            database::writeFailure(table.createErrorPrefix, error);
            return 1;
        }
    }
    database::createLibraryIndexes(opened);
    db = std::move(opened);
    return 0;
}
