/*
 * Fills the facts table directly through SQLite, so tests can have measured files without running
 * a measuring. One prepared insert is bound, stepped and reset for each row.
 */
#include "support/ModelFactsRows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace testing_support {

// IF NOT EXISTS lets the statement run on a library that already has the table.
const char* const kModelFactsSchemaSql =
    "CREATE TABLE IF NOT EXISTS ModelFacts (FileUID INTEGER PRIMARY KEY, FileSize INTEGER, "
    "FileTime INTEGER, SizeX REAL, SizeY REAL, SizeZ REAL, Triangles INTEGER, Volume REAL, "
    "Closed INTEGER, Fingerprint TEXT, Problem TEXT)";

// The fatal checks return from this function only; a caller that must stop has to check for the
// failure itself.
void writeModelFacts(const std::filesystem::path& database, const std::vector<FactsRow>& rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kModelFactsSchemaSql, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_stmt* insert = nullptr;
    // The eight parameters are the id, three sizes, triangles, volume, fingerprint and problem, in
    // that order. File size, time and the closed flag are fixed literals. A second row with the
    // same id replaces the first.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT OR REPLACE INTO ModelFacts (FileUID, FileSize, FileTime, "
                                 "SizeX, SizeY, SizeZ, Triangles, Volume, Closed, Fingerprint, "
                                 "Problem) VALUES (?, 100, 1700000000, ?, ?, ?, ?, ?, 1, ?, ?)",
                                 -1, &insert, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    for (const FactsRow& row : rows) {
        sqlite3_bind_int64(insert, 1, row.fileId);
        if (row.problem) {
            // Bindings survive sqlite3_reset, so each branch binds every parameter from 2 to 8;
            // one left out would keep the previous row's value.
            for (int column = 2; column <= 7; ++column) {
                sqlite3_bind_null(insert, column);
            }
            sqlite3_bind_text(insert, 8, row.problem->c_str(), -1, SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_double(insert, 2, row.sizeX);
            sqlite3_bind_double(insert, 3, row.sizeY);
            sqlite3_bind_double(insert, 4, row.sizeZ);
            if (row.triangles) {
                sqlite3_bind_int64(insert, 5, *row.triangles);
            } else {
                sqlite3_bind_null(insert, 5);
            }
            if (row.volume) {
                sqlite3_bind_double(insert, 6, *row.volume);
            } else {
                sqlite3_bind_null(insert, 6);
            }
            if (row.fingerprint) {
                sqlite3_bind_text(insert, 7, row.fingerprint->c_str(), -1, SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(insert, 7);
            }
            sqlite3_bind_null(insert, 8);
        }
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
        // A stepped statement must be reset before its parameters can be bound again.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

}  // namespace testing_support
