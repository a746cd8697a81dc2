// Helpers for batched look-ups within SQLite's parameter limit.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "database/SqliteHandles.h"

// Helpers shared by the operations' source files; not for other subsystems.
namespace database {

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

inline void writeFailure(const std::string& prefix, const std::string& message) {
    std::cerr << prefix << message << std::endl;
}

// "?" once per element, joined by the separator.
inline std::string placeholders(size_t count, const char* separator) {
    return groups(count, "?", separator);
}

inline int bindName(Statement& statement, int index, const std::string& name) {
    return statement.bindText(index, name);
}
inline int bindName(Statement& statement, int index, const WideString& name) {
    return statement.bindWide(index, name);
}

constexpr size_t kNamesPerStatement = 500;

// Creates the indexes on Files(FileLocation) and FileTagIntersection(TagUID) if missing;
// false when that failed (the connection tells why).
bool createLibraryIndexes(const Connection& connection);

// The TagUIDs of every tag whose name is one of `names`, each once, in TagUID order (the
// order of one scan of Tags), in as many statements as the parameter limit asks for.
// Writes the failure line and returns false when a statement cannot be prepared or bound.
template <typename Name>
bool lookUpTagIds(const Connection& connection, const std::vector<Name>& names,
                  const std::string& preparePrefix, const std::string& bindPrefix,
                  std::vector<std::int64_t>& ids) {
    std::vector<Name> distinct;
    std::unordered_set<Name> seen;
    for (const Name& name : names) {
        if (seen.insert(name).second) {
            distinct.push_back(name);
        }
    }
    const size_t perStatement = recordsPerStatement(connection, 1, kNamesPerStatement);
    ids.clear();
    size_t start = 0;
    do {
        const size_t count = std::min(perStatement, distinct.size() - start);
        Statement lookup(connection, "SELECT TagUID FROM Tags WHERE TagName IN (" +
                                         placeholders(count, ", ") + ");");
        if (!lookup.prepared()) {
            writeFailure(preparePrefix, connection.errorMessage());
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            if (bindName(lookup, static_cast<int>(i + 1), distinct[start + i]) != SQLITE_OK) {
                writeFailure(bindPrefix, connection.errorMessage());
                return false;
            }
        }
        while (lookup.step()) {
            if (!lookup.columnIsNull(0)) {
                ids.push_back(lookup.columnInt64(0));
            }
        }
        start += count;
    } while (start < distinct.size());
    std::sort(ids.begin(), ids.end());
    return true;
}

}  // namespace database
