/*
 * Checks the RAII handles around SQLite against a real database file: what they leave behind when
 * a scope ends, when preparing or beginning fails, and when the connection is closed or moved
 * away. Each test starts with an open connection and an empty table T. It works through the
 * handles and then asks SQLite itself what is left, by row counts, autocommit or the list of live
 * statements. The batched cases drive lookUpIn, which spreads a list of values over as many
 * statements as the parameter limit requires.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "database/DatabaseTestSupport.h"
#include "database/LookupSupport.h"
#include "database/SqliteHandles.h"
#include "support/LibraryFile.h"
#include "support/TestSupport.h"

namespace {

using database::Connection;
using database::Savepoint;
using database::Statement;
using database::Transaction;
using database::WriteTransaction;
using testing_support::execute;
using testing_support::scalar;

class SqliteHandles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(connection.open((folder / "handles.db").string(), error)) << error;
        execute(connection.get(), "CREATE TABLE T (V INTEGER);");
    }

    std::string count() const { return scalar(connection.get(), "SELECT COUNT(*) FROM T"); }

    // Declared before the connection and so destroyed after it: the database is closed by the time
    // its folder is removed.
    testing_support::TemporaryFolder folder;
    Connection connection;
};

TEST_F(SqliteHandles, StatementFinalizesItselfAtTheEndOfItsScope) {
    {
        Statement select(connection, "SELECT V FROM T");
        ASSERT_TRUE(select.prepared());
        // With a null statement this returns the connection's first live one. Finding one here
        // gives the null after the block its meaning.
        EXPECT_NE(sqlite3_next_stmt(connection.get(), nullptr), nullptr);
    }
    EXPECT_EQ(sqlite3_next_stmt(connection.get(), nullptr), nullptr);
}

TEST_F(SqliteHandles, StatementThatCannotBePreparedReportsItAndLeavesNothingBehind) {
    Statement select(connection, "SELECT V FROM Missing");
    EXPECT_FALSE(select.prepared());
    EXPECT_EQ(connection.errorMessage(), "no such table: Missing");
    EXPECT_FALSE(select.step());
    EXPECT_NE(select.bind(1, "x"), SQLITE_OK);
    EXPECT_EQ(sqlite3_next_stmt(connection.get(), nullptr), nullptr);
}

TEST_F(SqliteHandles, BoundTextIsCopiedAndStepTellsTheEndFromAnError) {
    // The bound string is overwritten and destroyed before the insert runs. A binding that merely
    // pointed at it would store 99 or read freed memory, so the 12 read back shows that bind took
    // a copy.
    Statement insert(connection, "INSERT INTO T (V) VALUES (?)");
    {
        std::string shortLived = "12";
        ASSERT_EQ(insert.bind(1, shortLived), SQLITE_OK);
        shortLived.assign("99");
    }
    EXPECT_FALSE(insert.step());
    EXPECT_TRUE(insert.finished());
    EXPECT_EQ(scalar(connection.get(), "SELECT V FROM T"), "12");

    // The smallest 64-bit integer has no positive counterpart, so abs() raises an overflow error
    // when it is evaluated. The statement prepares and then fails in step, which returns false
    // just as it did after the successful insert; finished tells the two apart.
    Statement failing(connection, "SELECT V FROM T WHERE abs(-9223372036854775807 - 1)");
    ASSERT_TRUE(failing.prepared());
    EXPECT_FALSE(failing.step());
    EXPECT_FALSE(failing.finished());
    EXPECT_EQ(failing.lastResult(), SQLITE_ERROR);
}

TEST_F(SqliteHandles, StatementResetRunsAgainWithNewParameters) {
    Statement insert(connection, "INSERT INTO T (V) VALUES (?)");
    for (std::int64_t value : {1, 2, 3}) {
        // SQLite refuses to bind to a statement that was stepped and not reset, so the reset has
        // to come first.
        insert.reset();
        ASSERT_EQ(insert.bind(1, value), SQLITE_OK);
        insert.step();
        ASSERT_TRUE(insert.finished());
    }
    EXPECT_EQ(scalar(connection.get(), "SELECT group_concat(V) FROM T"), "1,2,3");
}

TEST_F(SqliteHandles, TransactionRollsBackUnlessCommitted) {
    {
        Transaction transaction(connection);
        EXPECT_TRUE(transaction.active());
        execute(connection.get(), "INSERT INTO T VALUES (1)");
    }
    EXPECT_EQ(count(), "0");
    {
        Transaction transaction(connection);
        execute(connection.get(), "INSERT INTO T VALUES (1)");
        EXPECT_TRUE(transaction.commit());
        EXPECT_FALSE(transaction.active());
    }
    EXPECT_EQ(count(), "1");
    // Autocommit is nonzero only while no transaction is open, so SQLite itself confirms that the
    // commit ended it.
    EXPECT_NE(sqlite3_get_autocommit(connection.get()), 0);
}

TEST_F(SqliteHandles, SavepointUndoesOnlyItsOwnWrites) {
    Transaction outer(connection);
    execute(connection.get(), "INSERT INTO T VALUES (1)");
    {
        Savepoint inner(connection);
        EXPECT_TRUE(inner.active());
        execute(connection.get(), "INSERT INTO T VALUES (2)");
    }
    EXPECT_EQ(count(), "1");
    {
        Savepoint inner(connection);
        execute(connection.get(), "INSERT INTO T VALUES (3)");
        EXPECT_TRUE(inner.commit());
    }
    // Committing the savepoint passed row 3 to the enclosing transaction without ending it; rows 1
    // and 3 become permanent with the outer commit.
    EXPECT_TRUE(outer.active());
    EXPECT_TRUE(outer.commit());
    EXPECT_EQ(scalar(connection.get(), "SELECT group_concat(V) FROM T"), "1,3");
}

TEST_F(SqliteHandles, TransactionDoesNotBeginInsideAnother) {
    Transaction outer(connection);
    Transaction inner(connection);
    EXPECT_FALSE(inner.active());
    EXPECT_NE(inner.error(), "");
    EXPECT_TRUE(outer.active());
}

TEST_F(SqliteHandles, WriteJoinsTheOpenTransactionAndLeavesItToItsOwner) {
    {
        Transaction outer(connection);
        {
            WriteTransaction write(connection);
            EXPECT_TRUE(write.joined());
            execute(connection.get(), "INSERT INTO T VALUES (1)");
            // For a joined write, commit succeeds without ending the transaction. The row can be
            // read inside it, yet is lost when the owner leaves its block uncommitted.
            EXPECT_TRUE(write.commit());
        }
        EXPECT_TRUE(outer.active());
        EXPECT_EQ(count(), "1");
    }
    EXPECT_EQ(count(), "0");
}

TEST_F(SqliteHandles, WriteWithoutAnOpenTransactionBeginsAndEndsItsOwn) {
    {
        WriteTransaction write(connection);
        EXPECT_FALSE(write.joined());
        EXPECT_EQ(sqlite3_get_autocommit(connection.get()), 0);
        execute(connection.get(), "INSERT INTO T VALUES (1)");
    }
    EXPECT_EQ(count(), "0");
    {
        WriteTransaction write(connection);
        execute(connection.get(), "INSERT INTO T VALUES (2)");
        EXPECT_TRUE(write.commit());
    }
    EXPECT_NE(sqlite3_get_autocommit(connection.get()), 0);
    EXPECT_EQ(scalar(connection.get(), "SELECT group_concat(V) FROM T"), "2");
}

struct LookupCase {
    std::string name;
    // SQLite's limit of parameters per statement.
    int parameterLimit;
};

class BatchedLookup : public SqliteHandles, public ::testing::WithParamInterface<LookupCase> {};

// Every value is looked up once, whatever the number of statements the limit asks for.
TEST_P(BatchedLookup, ReadsTheRowsOfEveryDistinctValueOnce) {
    execute(connection.get(), "INSERT INTO T VALUES (1), (2), (3), (4), (5), (6), (7);");
    sqlite3_limit(connection.get(), SQLITE_LIMIT_VARIABLE_NUMBER, GetParam().parameterLimit);
    std::vector<std::int64_t> read;
    int statements = 0;
    // Of the seven values, 7 and 1 are repeated, which leaves 7, 1, 3, 9 and 5. No row holds 9, so
    // four rows come back. The last callback runs once per statement and returns true to continue.
    ASSERT_TRUE(database::lookUpIn(
        connection, "SELECT V FROM T WHERE V IN ", std::vector<std::int64_t>{7, 1, 7, 3, 9, 1, 5},
        {"prepare: ", "bind: "},
        [&read](const Statement& row) { read.push_back(row.columnInt64(0)); },
        [&statements](const Statement& lookup) {
            ++statements;
            return lookup.finished();
        }));
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<std::int64_t>{1, 3, 5, 7}));
    const int distinct = 5;
    // Division rounded up: five values need 504 / 500 = 1 statement at a limit of 500, 5 / 1 = 5
    // at 1, and 6 / 2 = 3 at 2.
    EXPECT_EQ(statements, (distinct + GetParam().parameterLimit - 1) / GetParam().parameterLimit);
}

INSTANTIATE_TEST_SUITE_P(Limits, BatchedLookup,
                         ::testing::Values(LookupCase{"AllInOne", 500},
                                           LookupCase{"OnePerStatement", 1},
                                           LookupCase{"TwoPerStatement", 2}),
                         testing_support::CaseName());

TEST_F(SqliteHandles, BatchedLookupOfNoValueStillAsksTheTable) {
    testing_support::CapturedStream errors(std::cerr);
    bool rowRead = false;
    // The statement is prepared even for an empty list, so a missing table is reported as an error
    // and does not pass for an empty result.
    EXPECT_FALSE(database::lookUpIn(connection, "SELECT V FROM Missing WHERE V IN ",
                                    std::vector<std::string>{}, {"prepare: ", "bind: "},
                                    [&rowRead](const Statement&) { rowRead = true; }));
    EXPECT_FALSE(rowRead);
    EXPECT_EQ(errors.lines(), (std::vector<std::string>{"prepare: no such table: Missing"}));
}

TEST_F(SqliteHandles, StatementDoneEndsABatchedLookup) {
    execute(connection.get(), "INSERT INTO T VALUES (1), (2);");
    sqlite3_limit(connection.get(), SQLITE_LIMIT_VARIABLE_NUMBER, 1);
    int statements = 0;
    // One parameter per statement means two statements for two values. After the first, the
    // callback returns 1 < 1, which is false, so the second never runs and the lookup returns
    // false.
    EXPECT_FALSE(database::lookUpIn(
        connection, "SELECT V FROM T WHERE V IN ", std::vector<std::int64_t>{1, 2},
        {"prepare: ", "bind: "}, [](const Statement&) {},
        [&statements](const Statement&) { return ++statements < 1; }));
    EXPECT_EQ(statements, 1);
}

TEST_F(SqliteHandles, TransactionOnAConnectionClosedMeanwhileHasNothingToUndo) {
    const std::string path = (folder / "handles.db").string();
    {
        Transaction transaction(connection);
        execute(connection.get(), "INSERT INTO T VALUES (1)");
        Statement stillAlive(connection, "SELECT V FROM T");
        // The transaction outlives this call, so it has to notice the closure and not roll back
        // later on a connection that is gone. The uncommitted row must be missing after reopening.
        connection.close();
        EXPECT_TRUE(connection == nullptr);
        EXPECT_FALSE(transaction.active());
        EXPECT_FALSE(transaction.commit());
    }
    std::string error;
    ASSERT_TRUE(connection.open(path, error));
    EXPECT_EQ(count(), "0");
}

TEST_F(SqliteHandles, ConnectionComparesEqualToNullExactlyWhenClosed) {
    EXPECT_TRUE(connection != nullptr);
    Connection moved = std::move(connection);
    EXPECT_TRUE(connection == nullptr);
    EXPECT_TRUE(moved != nullptr);
    moved = Connection();
    EXPECT_TRUE(moved == nullptr);
    EXPECT_EQ(moved.errorMessage(), "no database is open");
    Statement none(moved, "SELECT 1");
    EXPECT_FALSE(none.prepared());
    Transaction nothing(moved);
    EXPECT_FALSE(nothing.active());
    EXPECT_EQ(nothing.error(), "no database is open");
}

TEST_F(SqliteHandles, OpeningAFolderFailsWithSqlitesReason) {
    Connection other;
    std::string error;
    EXPECT_FALSE(other.open(folder.path().string(), error));
    EXPECT_EQ(error, "unable to open database file");
    // SQLite can hand out a database handle even when opening fails, so receiving one must not
    // make the connection count as open.
    EXPECT_TRUE(other == nullptr);
}

}  // namespace
