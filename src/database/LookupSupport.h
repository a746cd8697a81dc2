// Helpers shared by the operations' source files: batched IN (...) look-ups within SQLite's
// parameter limit, statement text and the failure lines.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "database/SqliteHandles.h"
#include "text/TextConversions.h"

// Helpers shared by the operations' source files; not for other subsystems.
namespace database {

// Values of one IN (...) look-up, and names of one tag insert.
constexpr size_t kValuesPerStatement = 500;

// The records of one statement: as many as `preferred`, fewer when the connection allows
// fewer parameters.
inline size_t recordsPerStatement(const Connection& connection, size_t parametersPerRecord,
                                  size_t preferred) {
    const int limit = connection.parameterLimit();
    const size_t allowed = limit > 0 ? static_cast<size_t>(limit) / parametersPerRecord : 1;
    return std::max<size_t>(1, std::min(preferred, allowed));
}

// `group` once per element, joined by the separator: "(?), (?)".
inline std::string groups(size_t count, const char* group, const char* separator) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += separator;
        }
        text += group;
    }
    return text;
}

// "?" once per element, joined by the separator.
inline std::string placeholders(size_t count, const char* separator) {
    return groups(count, "?", separator);
}

// The TagUIDs of the tags named by `count` parameters. Names compared as their bytes: another
// program may have stored a name as a blob.
inline std::string tagsNamedIn(size_t count) {
    return "SELECT TagUID FROM Tags WHERE CAST(TagName AS BLOB) IN (" +
           groups(count, "CAST(? AS BLOB)", ", ") + ")";
}

// The one way a database operation writes a line on standard error: the text, then the detail.
void writeFailure(const std::string& text, const std::string& detail = std::string());
void writeFailure(const std::string& text, const WideString& detail);

// The failure lines of one look-up: when a statement cannot be prepared, or a value not bound.
struct LookupFailureLines {
    std::string prepare;
    std::string bind;
};

// Each value once, in the order of its first appearance.
template <typename Value>
std::vector<Value> distinctValues(const std::vector<Value>& values) {
    std::vector<Value> distinct;
    std::unordered_set<Value> seen;
    for (const Value& value : values) {
        if (seen.insert(value).second) {
            distinct.push_back(value);
        }
    }
    return distinct;
}

// Runs `selectStart` + "(?, ...)" over every distinct value, in as many statements as the
// parameter limit asks for, calling `readRow` for each row and then `statementDone` for each
// statement, whose false ends the look-up there. An empty list still runs one statement, so
// that a missing table is reported as for any list. Writes the failure line and returns false
// when a statement cannot be prepared or a value not bound; false too when `statementDone` said.
template <typename Value, typename ReadRow, typename StatementDone>
bool lookUpIn(const Connection& connection, const std::string& selectStart,
              const std::vector<Value>& values, const LookupFailureLines& failureLines,
              ReadRow readRow, StatementDone statementDone) {
    const std::vector<Value> distinct = distinctValues(values);
    const size_t perStatement = recordsPerStatement(connection, 1, kValuesPerStatement);
    size_t start = 0;
    do {
        const size_t count = std::min(perStatement, distinct.size() - start);
        Statement lookup(connection, selectStart + "(" + placeholders(count, ", ") + ");");
        if (!lookup.prepared()) {
            writeFailure(failureLines.prepare, connection.errorMessage());
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            if (lookup.bind(static_cast<int>(i + 1), distinct[start + i]) != SQLITE_OK) {
                writeFailure(failureLines.bind, connection.errorMessage());
                return false;
            }
        }
        while (lookup.step()) {
            readRow(lookup);
        }
        if (!statementDone(lookup)) {
            return false;
        }
        start += count;
    } while (start < distinct.size());
    return true;
}

template <typename Value, typename ReadRow>
bool lookUpIn(const Connection& connection, const std::string& selectStart,
              const std::vector<Value>& values, const LookupFailureLines& failureLines,
              ReadRow readRow) {
    return lookUpIn(connection, selectStart, values, failureLines, readRow,
                    [](const Statement&) { return true; });
}

// The facts of a row of ModelFacts as read: the box from column `first` on, then the triangles
// and the volume. A value that is NULL or no fact of any model (see kLargestModelLength) is
// unknown; so is the whole box when one of its sizes is.
struct ReadFacts {
    std::optional<std::array<double, 3>> size;
    std::optional<std::int64_t> triangles;
    std::optional<double> volume;
};
ReadFacts readFacts(const Statement& row, int first);

// Creates the indexes on Files(FileLocation) and FileTagIntersection(TagUID) if missing;
// false when that failed (the connection tells why).
bool createLibraryIndexes(const Connection& connection);
// Drops them; inside a transaction, so that they are built again before it ends.
bool dropLibraryIndexes(const Connection& connection);

// Adds to the library at `path` the indexes and the ModelFacts and TagAliases tables it lacks, in
// one transaction. Whether the library keeps facts: false when the file holds no library, cannot be
// written, or ModelFacts is still missing.
bool completeLibrarySchema(const Connection& connection, const std::string& path);

// The TagUIDs of every tag whose name is one of `names`, each once, in TagUID order.
template <typename Name>
bool lookUpTagIds(const Connection& connection, const std::vector<Name>& names,
                  const LookupFailureLines& failureLines, std::vector<std::int64_t>& ids) {
    ids.clear();
    const bool done = lookUpIn(connection, "SELECT TagUID FROM Tags WHERE TagName IN ", names,
                               failureLines, [&ids](const Statement& row) {
                                   if (!row.columnIsNull(0)) {
                                       ids.push_back(row.columnInt64(0));
                                   }
                               });
    std::sort(ids.begin(), ids.end());
    return done;
}

}  // namespace database
