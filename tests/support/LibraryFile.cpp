/*
 * Runs SQL for tests and turns the results into plain strings. Reads on an open connection and
 * reads on a file both end in one routine that prepares, binds, steps and finalizes; the file
 * variants wrap it in a read-only connection opened and closed within the call. Problems in
 * opening, preparing or executing are reported as non-fatal test failures, so a caller goes on
 * with an empty result.
 */
#include "support/LibraryFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace testing_support {

namespace {

// The rows of a query, `parameters` bound as text from index 1 and NULL given as `nullText`.
Rows readRows(sqlite3* db, const std::string& sql, const std::vector<std::string>& parameters,
              const char* nullText) {
    Rows result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot prepare " << sql << ": " << sqlite3_errmsg(db);
        return result;
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
        // SQLite counts parameters from 1, the vector from 0. SQLITE_TRANSIENT makes SQLite keep
        // its own copy of the text.
        sqlite3_bind_text(statement, static_cast<int>(i + 1), parameters[i].c_str(), -1,
                          SQLITE_TRANSIENT);
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const unsigned char* text = sqlite3_column_text(statement, column);
            // A null pointer stands for SQL NULL here; building a string from it directly would be
            // undefined.
            row.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : nullText);
        }
        result.push_back(row);
    }
    sqlite3_finalize(statement);
    return result;
}

// Reads a library file through a read-only connection of its own.
Rows readFileRows(const std::filesystem::path& database, const std::string& sql,
                  const std::vector<std::string>& parameters, const char* nullText) {
    sqlite3* db = nullptr;
    Rows result;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << database << ": " << sqlite3_errmsg(db);
    } else {
        result = readRows(db, sql, parameters, nullText);
    }
    // Runs after a failed open too, since SQLite usually hands back a handle even then, and
    // closing a null one does nothing.
    sqlite3_close(db);
    return result;
}

}  // namespace

// The pair as primary key lets a file carry the same tag only once.
const char* const kLibrarySchemaSql =
    "CREATE TABLE Files (FileUID INTEGER PRIMARY KEY, FileName VARCHAR, FileLocation VARCHAR);"
    "CREATE TABLE Tags (TagUID INTEGER PRIMARY KEY, TagName VARCHAR);"
    "CREATE TABLE FileTagIntersection (FileUID INTEGER, TagUID INTEGER, PRIMARY KEY(FileUID, "
    "TagUID));";

Rows rows(sqlite3* db, const std::string& sql) {
    return readRows(db, sql, {}, "NULL");
}

Rows fileRows(const std::string& path, const std::string& sql) {
    return readFileRows(path, sql, {}, "NULL");
}

std::string scalar(sqlite3* db, const std::string& sql) {
    const Rows result = rows(db, sql);
    // The check for an empty result comes first, because result[0] needs a row to exist.
    return result.empty() || result[0].empty() ? std::string("<no row>") : result[0][0];
}

void execute(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << "cannot run " << sql << ": " << (error != nullptr ? error : "?");
    }
    // The message is allocated by SQLite and must go back to it; freeing null is harmless.
    sqlite3_free(error);
}

void executeSql(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    // Unlike the read-only open above, this one creates the database when the file is missing.
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << database << ": " << sqlite3_errmsg(db);
    } else {
        execute(db, sql);
    }
    sqlite3_close(db);
}

std::vector<std::string> queryRows(const std::filesystem::path& database, const std::string& sql,
                                   const std::vector<std::string>& parameters) {
    std::vector<std::string> joined;
    for (const std::vector<std::string>& row : readFileRows(database, sql, parameters, "")) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            // The separator precedes each column but the first: "1", NULL and "a" become "1||a".
            line += (column > 0 ? "|" : "") + row[column];
        }
        joined.push_back(line);
    }
    return joined;
}

}  // namespace testing_support
