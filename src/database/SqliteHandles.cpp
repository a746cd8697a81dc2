// The owners of SQLite's connection, statement and transaction handles.
#include "database/SqliteHandles.h"

#include <sqlite3.h>

#include <utility>

namespace database {

namespace {

// Wraps SQLite's connection, statement and transaction handles in objects that release them when
// they go out of scope, and reports failures through return values and stored codes instead of
// exceptions. Statements and transactions borrow the raw handle of a Connection, so one must be
// open before they are made; without it they hold SQLITE_MISUSE. A transaction remembers the
// handle it began on and checks it against the connection's present one before it ends anything.
// One left without a commit is rolled back by its destructor.
const char kNoConnectionMessage[] = "no database is open";

// Raised before use, so the first connection opened gets 1 and 0 is left to mean none open. A
// reopened connection gets a new number even if SQLite hands out the same address again.
std::uint64_t lastConnectionSerial = 0;

}  // namespace

bool isLockFailure(int resultCode) {
    // An extended code keeps its primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and
    // 517 & 0xFF is 5, SQLITE_BUSY.
    const int primary = resultCode & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

Connection::~Connection() {
    close();
}

// The source is left with no handle, so its destructor closes nothing. Transactions refer to the
// Connection object, so one begun on the source is no longer active after the move.
Connection::Connection(Connection&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), serial_(std::exchange(other.serial_, 0)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        serial_ = std::exchange(other.serial_, 0);
    }
    return *this;
}

bool Connection::open(const std::string& path, std::string& errorMessage, Access access,
                      std::chrono::milliseconds lockWait) {
    // The earlier connection goes first, so a failed open leaves this object closed, not on its
    // old database.
    close();
    sqlite3* handle = nullptr;
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int result = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    if (result != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and the message lives in it, so
        // it is copied before the handle is closed.
        errorMessage = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(result);
        sqlite3_close_v2(handle);
        return false;
    }
    handle_ = handle;
    serial_ = ++lastConnectionSerial;
    setLockWait(lockWait);
    return true;
}

void Connection::setLockWait(std::chrono::milliseconds lockWait) {
    if (handle_ != nullptr) {
        sqlite3_busy_timeout(handle_, static_cast<int>(lockWait.count()));
    }
}

void Connection::close() {
    if (handle_ != nullptr) {
        // close_v2 waits for statements still alive in some scope instead of failing.
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
        serial_ = 0;
    }
}

std::string Connection::errorMessage() const {
    return handle_ != nullptr ? sqlite3_errmsg(handle_) : kNoConnectionMessage;
}

int Connection::extendedErrorCode() const {
    return handle_ != nullptr ? sqlite3_extended_errcode(handle_) : SQLITE_MISUSE;
}

bool Connection::execute(const std::string& sql, int (*callback)(void*, int, char**, char**),
                         void* callbackData, std::string& errorText) const {
    if (handle_ == nullptr) {
        errorText = kNoConnectionMessage;
        return false;
    }
    char* error = nullptr;
    const int result = sqlite3_exec(handle_, sql.c_str(), callback, callbackData, &error);
    if (result != SQLITE_OK) {
        // The text belongs to SQLite and is copied before it is freed. On success errorText keeps
        // what the caller had in it.
        errorText = error != nullptr ? error : sqlite3_errstr(result);
        sqlite3_free(error);
        return false;
    }
    sqlite3_free(error);
    return true;
}

bool Connection::execute(const std::string& sql) const {
    std::string ignored;
    return execute(sql, nullptr, nullptr, ignored);
}

int Connection::parameterLimit() const {
    if (handle_ == nullptr) {
        return 0;
    }
    // A new limit of -1 changes nothing and only reads the current one.
    return sqlite3_limit(handle_, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
}

Statement::Statement(const Connection& connection, const std::string& sql) {
    if (connection.get() == nullptr) {
        lastResult_ = SQLITE_MISUSE;
        return;
    }
    lastResult_ = sqlite3_prepare_v2(connection.get(), sql.c_str(), -1, &statement_, nullptr);
    if (lastResult_ != SQLITE_OK) {
        finalize();
    }
}

Statement::~Statement() {
    finalize();
}

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), lastResult_(other.lastResult_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        finalize();
        statement_ = std::exchange(other.statement_, nullptr);
        lastResult_ = other.lastResult_;
    }
    return *this;
}

void Statement::finalize() {
    if (statement_ != nullptr) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

int Statement::bind(int index, std::string_view text) {
    if (statement_ == nullptr) {
        return SQLITE_MISUSE;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before the step.
    // A view whose data is null binds NULL, while an empty string binds an empty text.
    return sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT);
}

int Statement::bind(int index, const WideString& text) {
    if (statement_ == nullptr) {
        return SQLITE_MISUSE;
    }
    // The length is in bytes, not characters: five UTF-16 units are passed as 10.
    return sqlite3_bind_text16(statement_, index, text.data(),
                               static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
}

int Statement::bind(int index, std::int64_t value) {
    if (statement_ == nullptr) {
        return SQLITE_MISUSE;
    }
    return sqlite3_bind_int64(statement_, index, static_cast<sqlite3_int64>(value));
}

int Statement::bind(int index, double value) {
    if (statement_ == nullptr) {
        return SQLITE_MISUSE;
    }
    return sqlite3_bind_double(statement_, index, value);
}

// False means either no more rows or a failure; finished() tells them apart, so a loop over step()
// alone ends the same way for both.
bool Statement::step() {
    if (statement_ == nullptr) {
        lastResult_ = SQLITE_MISUSE;
        return false;
    }
    lastResult_ = sqlite3_step(statement_);
    return lastResult_ == SQLITE_ROW;
}

bool Statement::finished() const {
    return lastResult_ == SQLITE_DONE;
}

// Clears the bindings too, so each parameter must be bound again or it is NULL in the next run.
// The last result stays, and finished() still speaks of the step before.
void Statement::reset() {
    if (statement_ != nullptr) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
}

bool Statement::columnIsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

// The view points into SQLite's memory and holds only until the statement is stepped, reset or
// finalized; columnText() gives a copy that outlasts them. NULL and empty text both come back
// empty.
std::string_view Statement::columnTextView(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) {
        return std::string_view();
    }
    return std::string_view(reinterpret_cast<const char*>(text),
                            static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

std::string Statement::columnText(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

// NULL reads as 0, so a caller that must tell them apart asks columnIsNull() first.
std::int64_t Statement::columnInt64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double Statement::columnDouble(int column) const {
    return sqlite3_column_double(statement_, column);
}

Transaction::Transaction(const Connection& connection, Lock lock) : connection_(connection) {
    handle_ = connection.get();
    if (handle_ == nullptr) {
        error_ = kNoConnectionMessage;
        errorCode_ = SQLITE_MISUSE;
        return;
    }
    // BEGIN IMMEDIATE takes the write lock now, plain BEGIN only when a statement needs one. If a
    // transaction is already open, BEGIN fails and open_ stays false, so this object does not roll
    // back the outer one.
    open_ = connection.execute(lock == Lock::Immediate ? "BEGIN IMMEDIATE" : "BEGIN", nullptr,
                               nullptr, error_);
    if (!open_) {
        errorCode_ = connection.extendedErrorCode();
    }
}

Transaction::~Transaction() {
    rollback();
}

bool Transaction::active() const {
    // SQLite can end a transaction by itself after some errors, such as a full disk. Autocommit is
    // then on again, and a COMMIT or ROLLBACK would fail.
    return open_ && handle_ != nullptr && connection_.get() == handle_ &&
           sqlite3_get_autocommit(handle_) == 0;
}

bool Transaction::commit() {
    if (!active()) {
        open_ = false;
        errorCode_ = SQLITE_ABORT;
        error_ = connection_.get() == handle_ && handle_ != nullptr
                     ? "the transaction was ended by an earlier failure"
                     : kNoConnectionMessage;
        return false;
    }
    if (!connection_.execute("COMMIT", nullptr, nullptr, error_)) {
        // Read before the rollback, which would replace the connection's error code. A COMMIT
        // refused as busy leaves the transaction open, hence the rollback.
        errorCode_ = connection_.extendedErrorCode();
        rollback();
        return false;
    }
    open_ = false;
    return true;
}

void Transaction::rollback() {
    if (active()) {
        connection_.execute("ROLLBACK");
    }
    open_ = false;
}

Savepoint::Savepoint(const Connection& connection) : connection_(connection) {
    handle_ = connection.get();
    // Outside a transaction SAVEPOINT would start one of its own, so none is made there and
    // commit() returns false.
    open_ = handle_ != nullptr && sqlite3_get_autocommit(handle_) == 0 &&
            connection.execute("SAVEPOINT nestedWrite");
}

Savepoint::~Savepoint() {
    rollback();
}

bool Savepoint::active() const {
    return open_ && handle_ != nullptr && connection_.get() == handle_ &&
           sqlite3_get_autocommit(handle_) == 0;
}

bool Savepoint::commit() {
    const bool released = active() && connection_.execute("RELEASE nestedWrite");
    if (!released) {
        rollback();
    }
    open_ = false;
    return released;
}

void Savepoint::rollback() {
    if (active()) {
        // ROLLBACK TO undoes the changes but keeps the savepoint, so RELEASE must follow to remove
        // it. SQLite takes the newest savepoint of that name, so nested ones have to end innermost
        // first.
        connection_.execute("ROLLBACK TO nestedWrite");
        connection_.execute("RELEASE nestedWrite");
    }
    open_ = false;
}

WriteTransaction::WriteTransaction(const Connection& connection) {
    // With autocommit off a transaction is already running, and this object joins it: commit()
    // then returns true without a COMMIT, and the outer owner decides whether the rows stay.
    if (connection.get() == nullptr || sqlite3_get_autocommit(connection.get()) != 0) {
        own_.emplace(connection);
        began_ = own_->active();
    }
}

bool WriteTransaction::commit() {
    return !began_ || own_->commit();
}

const std::string& WriteTransaction::error() const {
    // Static because a reference is returned, which has to outlive the call.
    static const std::string kNone;
    return own_ ? own_->error() : kNone;
}

int WriteTransaction::errorCode() const {
    return own_ ? own_->errorCode() : 0;
}

}  // namespace database
