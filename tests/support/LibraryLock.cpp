/*
 * Holds a database lock by leaving a transaction open on a private connection until it is rolled
 * back, by hand, by a timer thread or on destruction.
 */
#include "support/LibraryLock.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

namespace testing_support {

LibraryLock::LibraryLock(const std::filesystem::path& database, const std::string& begin) {
    if (sqlite3_open(database.c_str(), &connection_) != SQLITE_OK ||
        sqlite3_exec(connection_, begin.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot lock " << database << ": " << sqlite3_errmsg(connection_);
    }
}

LibraryLock::~LibraryLock() {
    // The timer thread uses the connection, so it must end before the connection is closed.
    if (releaser_.joinable()) {
        releaser_.join();
    }
    release();
    sqlite3_close(connection_);
}

void LibraryLock::release() {
    // Autocommit is off only inside a transaction, so a second release does nothing.
    if (sqlite3_get_autocommit(connection_) == 0) {
        sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void LibraryLock::releaseAfter(int milliseconds) {
    // Call this once per lock: assigning over a thread that is still joinable terminates the
    // program.
    releaser_ = std::thread([this, milliseconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        release();
    });
}

}  // namespace testing_support
