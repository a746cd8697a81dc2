// Rows of the facts table for tests, written as the measuring would leave them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The facts table, as the program creates it.
extern const char* const kModelFactsSchemaSql;

// A measured file's row; `problem` set makes it a file that could not be measured, whose
// other facts are NULL.
struct FactsRow {
    std::int64_t fileId = 0;
    double sizeX = 0;
    double sizeY = 0;
    double sizeZ = 0;
    std::optional<std::int64_t> triangles;
    std::optional<double> volume;
    std::optional<std::string> fingerprint;
    std::optional<std::string> problem;
};

// Creates the facts table when missing and writes `rows` into it, each value bound.
void writeModelFacts(const std::filesystem::path& database, const std::vector<FactsRow>& rows);

}  // namespace testing_support
