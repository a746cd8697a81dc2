#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

// The tests' one set of SQL helpers: on a connection of the test's own, or on a library file.
namespace testing_support {

// The three tables of a library, as Meshkeep creates them.
extern const char* const kLibrarySchemaSql;

// Every row of a query, each a list of its columns; NULL shown as "NULL".
using Rows = std::vector<std::vector<std::string>>;
Rows rows(sqlite3* db, const std::string& sql);

// Rows read through a connection of their own, whatever the tested connection went through.
Rows fileRows(const std::string& path, const std::string& sql);

// The first column of the first row; "<no row>" when there is none.
std::string scalar(sqlite3* db, const std::string& sql);

// Runs SQL on a connection, failing the test when it does not run.
void execute(sqlite3* db, const std::string& sql);

// Runs SQL on a library file of the test's own, failing the test when it does not run.
void executeSql(const std::filesystem::path& database, const std::string& sql);

// The rows of a query on a library file, each row's columns joined with '|' and NULL empty;
// `parameters` are bound as text from index 1.
std::vector<std::string> queryRows(const std::filesystem::path& database, const std::string& sql,
                                   const std::vector<std::string>& parameters = {});

}  // namespace testing_support
