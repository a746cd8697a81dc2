// RAII owners of SQLite handles: Connection, Statement, Transaction.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/TextConversions.h"

struct sqlite3;
struct sqlite3_stmt;

namespace database {

// How long a statement waits for another program's lock on the library before it fails,
// unless its connection was told otherwise.
constexpr std::chrono::milliseconds kLockWait{2000};

// Whether a result code says that another connection holds a lock the statement needed.
bool isLockFailure(int resultCode);

// Owns one SQLite connection; closing it happens by scope or by replacing it.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;

    enum class Access { ReadWrite, ReadOnly };

    // Opens a file, for reading and writing (creating it when missing) or only for reading.
    // A lock held by another connection is waited for up to `lockWait`. On failure the
    // connection stays closed and errorMessage holds SQLite's reason.
    bool open(const std::string& path, std::string& errorMessage, Access access = Access::ReadWrite,
              std::chrono::milliseconds lockWait = kLockWait);
    void close();
    // How long the open connection's statements wait for another connection's lock from now on.
    void setLockWait(std::chrono::milliseconds lockWait);

    sqlite3* get() const { return handle_; }
    bool isOpen() const { return handle_ != nullptr; }
    // Which open of this process the connection is: no two opens share one; 0 when closed.
    std::uint64_t serial() const { return serial_; }

    // SQLite's message for the last failure on this connection.
    std::string errorMessage() const;
    int extendedErrorCode() const;

    // Runs SQL through sqlite3_exec; on failure errorText holds the text sqlite3_exec gave.
    bool execute(const std::string& sql, int (*callback)(void*, int, char**, char**),
                 void* callbackData, std::string& errorText) const;
    bool execute(const std::string& sql) const;

    // The most parameters one statement may carry on this connection.
    int parameterLimit() const;

private:
    sqlite3* handle_ = nullptr;
    std::uint64_t serial_ = 0;
};

inline bool operator==(const Connection& connection, std::nullptr_t) {
    return !connection.isOpen();
}
inline bool operator==(std::nullptr_t, const Connection& connection) {
    return !connection.isOpen();
}
inline bool operator!=(const Connection& connection, std::nullptr_t) {
    return connection.isOpen();
}
inline bool operator!=(std::nullptr_t, const Connection& connection) {
    return connection.isOpen();
}

// One prepared statement, finalized when it goes out of scope. Text is copied on binding,
// so the bound strings need not outlive the call.
class Statement {
public:
    Statement() = default;
    Statement(const Connection& connection, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;

    bool prepared() const { return statement_ != nullptr; }

    // Each returns SQLite's result code (SQLITE_OK on success). Wide text is stored as UTF-8.
    int bind(int index, std::string_view text);
    int bind(int index, const WideString& text);
    int bind(int index, std::int64_t value);
    int bind(int index, double value);

    // True while a row is available; lastResult() then tells a clean end from an error.
    bool step();
    int lastResult() const { return lastResult_; }
    bool finished() const;

    // Makes the statement ready to run again, with no parameter bound.
    void reset();

    bool columnIsNull(int column) const;
    std::string columnText(int column) const;
    // The same bytes without a copy; valid until the statement steps, resets or ends.
    std::string_view columnTextView(int column) const;
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;

private:
    void finalize();

    sqlite3_stmt* statement_ = nullptr;
    int lastResult_ = 0;
};

// Begins a transaction of its own and rolls it back when it goes out of scope uncommitted; it
// does not begin while another is open on the connection. A connection closed meanwhile has
// nothing left to undo.
class Transaction {
public:
    // A transaction that will write takes the write lock at once: SQLite waits for a lock only
    // while a transaction holds none, so one that read first would fail without waiting.
    enum class Lock { Deferred, Immediate };

    explicit Transaction(const Connection& connection, Lock lock = Lock::Deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Whether the transaction is still open: begun, not ended, and its connection still the
    // one it began on. SQLite ends a transaction by itself after some failures (a full disk).
    bool active() const;
    bool commit();
    void rollback();
    // Why the transaction could not begin, or why its commit failed.
    const std::string& error() const { return error_; }
    // SQLite's extended result code for that failure.
    int errorCode() const { return errorCode_; }

private:
    const Connection& connection_;
    sqlite3* handle_ = nullptr;
    bool open_ = false;
    std::string error_;
    int errorCode_ = 0;
};

// A savepoint inside the transaction that is open: rolling it back undoes only the writes made
// since it began, and the transaction goes on.
class Savepoint {
public:
    explicit Savepoint(const Connection& connection);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    bool active() const;
    bool commit();
    void rollback();

private:
    const Connection& connection_;
    sqlite3* handle_ = nullptr;
    bool open_ = false;
};

// The transaction a write runs in: the one open on the connection, which it joins and leaves to
// its owner to end, or one it begins, commits and rolls back itself.
class WriteTransaction {
public:
    explicit WriteTransaction(const Connection& connection);
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool joined() const { return !own_.has_value(); }
    // Commits a transaction of its own that began; true when there is nothing of its own to
    // commit. A joined transaction is committed or rolled back by its owner.
    bool commit();
    const std::string& error() const;
    int errorCode() const;

private:
    std::optional<Transaction> own_;
    bool began_ = false;
};

}  // namespace database
