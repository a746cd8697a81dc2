#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "support/LibraryFile.h"
#include "support/TestSupport.h"

namespace database_testing {

// Statements of the connection that are still alive: every operation finalizes its own.
inline int liveStatements(const DatabaseCalls& calls) {
    int count = 0;
    if (calls.db == nullptr) {
        return count;
    }
    for (sqlite3_stmt* statement = sqlite3_next_stmt(calls.db.get(), nullptr); statement != nullptr;
         statement = sqlite3_next_stmt(calls.db.get(), statement)) {
        ++count;
    }
    return count;
}

// Both console streams while it lives.
struct Console {
    testing_support::CapturedStream output{std::cout};
    testing_support::CapturedStream errors{std::cerr};
};

// Refuses one kind of statement on a connection, so that its preparation fails.
class Refusal {
public:
    Refusal(const database::Connection& connection, int action, std::string table)
        : connection_(connection), db_(connection.get()), action_(action), table_(table) {
        sqlite3_set_authorizer(db_, &Refusal::decide, this);
    }
    ~Refusal() {
        // The operation under test may have closed the connection.
        if (connection_.get() == db_) {
            sqlite3_set_authorizer(db_, nullptr, nullptr);
        }
    }
    Refusal(const Refusal&) = delete;
    Refusal& operator=(const Refusal&) = delete;

private:
    static int decide(void* self, int action, const char* first, const char*, const char*,
                      const char*) {
        const Refusal& refusal = *static_cast<Refusal*>(self);
        const bool refused =
            action == refusal.action_ && first != nullptr && refusal.table_ == first;
        return refused ? SQLITE_DENY : SQLITE_OK;
    }

    const database::Connection& connection_;
    sqlite3* db_;
    int action_;
    std::string table_;
};

// A library file in a temporary folder, which is also the working directory for the logs.
class LibraryTest : public ::testing::Test {
protected:
    LibraryTest() : workingDirectory_(folder.path()) {}

    void SetUp() override {
        Console quiet;
        ASSERT_EQ(calls.openDatabase(libraryPath()), 0);
    }

    std::string libraryPath() const { return (folder / "library.db").string(); }
    sqlite3* db() const { return calls.db.get(); }
    testing_support::Rows query(const std::string& sql) const {
        return testing_support::fileRows(libraryPath(), sql);
    }
    void run(const std::string& sql) const { testing_support::execute(db(), sql); }

    // Stages and imports, as the import command does, with the console kept quiet.
    void import(const std::vector<WideString>& paths) {
        Console quiet;
        calls.stageFiles(paths);
        calls.importStagedFiles();
    }

    testing_support::TemporaryFolder folder;
    DatabaseCalls calls;

private:
    testing_support::WorkingDirectory workingDirectory_;
};

}  // namespace database_testing
