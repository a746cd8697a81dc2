#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The three tables of a library, as Meshkeep creates them.
extern const char* const kLibrarySchemaSql;

// Runs SQL on a library file of the test's own, failing the test when it does not run.
void executeSql(const std::filesystem::path& database, const std::string& sql);

// The rows of a query on a library file, each row's columns joined with '|'; `parameters` are
// bound as text from index 1.
std::vector<std::string> queryRows(const std::filesystem::path& database, const std::string& sql,
                                   const std::vector<std::string>& parameters = {});

}  // namespace testing_support
