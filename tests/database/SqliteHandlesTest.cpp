#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "database/DatabaseTestSupport.h"
#include "database/SqliteHandles.h"
#include "support/TestSupport.h"

namespace {

using database::Connection;
using database::Statement;
using database::Transaction;
using database_testing::execute;
using database_testing::scalar;

class SqliteHandles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(connection.open((folder / "handles.db").string(), error)) << error;
        execute(connection.get(), "CREATE TABLE T (V INTEGER);");
    }

    std::string count() const { return scalar(connection.get(), "SELECT COUNT(*) FROM T"); }

    testing_support::TemporaryFolder folder;
    Connection connection;
};

TEST_F(SqliteHandles, StatementFinalizesItselfAtTheEndOfItsScope) {
    {
        Statement select(connection, "SELECT V FROM T");
        ASSERT_TRUE(select.prepared());
        EXPECT_NE(sqlite3_next_stmt(connection.get(), nullptr), nullptr);
    }
    EXPECT_EQ(sqlite3_next_stmt(connection.get(), nullptr), nullptr);
}

TEST_F(SqliteHandles, StatementThatCannotBePreparedReportsItAndLeavesNothingBehind) {
    Statement select(connection, "SELECT V FROM Missing");
    EXPECT_FALSE(select.prepared());
    EXPECT_EQ(connection.errorMessage(), "no such table: Missing");
    EXPECT_FALSE(select.step());
    EXPECT_NE(select.bindText(1, "x"), SQLITE_OK);
    EXPECT_EQ(sqlite3_next_stmt(connection.get(), nullptr), nullptr);
}

TEST_F(SqliteHandles, BoundTextIsCopiedAndStepTellsTheEndFromAnError) {
    Statement insert(connection, "INSERT INTO T (V) VALUES (?)");
    {
        std::string shortLived = "12";
        ASSERT_EQ(insert.bindText(1, shortLived), SQLITE_OK);
        shortLived.assign("99");
    }
    EXPECT_FALSE(insert.step());
    EXPECT_TRUE(insert.finished());
    EXPECT_EQ(scalar(connection.get(), "SELECT V FROM T"), "12");

    Statement failing(connection, "SELECT V FROM T WHERE abs(-9223372036854775807 - 1)");
    ASSERT_TRUE(failing.prepared());
    EXPECT_FALSE(failing.step());
    EXPECT_FALSE(failing.finished());
    EXPECT_EQ(failing.lastResult(), SQLITE_ERROR);
}

TEST_F(SqliteHandles, StatementResetRunsAgainWithNewParameters) {
    Statement insert(connection, "INSERT INTO T (V) VALUES (?)");
    for (std::int64_t value : {1, 2, 3}) {
        insert.reset();
        ASSERT_EQ(insert.bindInt64(1, value), SQLITE_OK);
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
    EXPECT_NE(sqlite3_get_autocommit(connection.get()), 0);
}

TEST_F(SqliteHandles, NestedTransactionUndoesOnlyItsOwnWrites) {
    Transaction outer(connection);
    execute(connection.get(), "INSERT INTO T VALUES (1)");
    {
        Transaction inner(connection);
        EXPECT_TRUE(inner.active());
        execute(connection.get(), "INSERT INTO T VALUES (2)");
    }
    EXPECT_EQ(count(), "1");
    {
        Transaction inner(connection);
        execute(connection.get(), "INSERT INTO T VALUES (3)");
        EXPECT_TRUE(inner.commit());
    }
    EXPECT_TRUE(outer.active());
    EXPECT_TRUE(outer.commit());
    EXPECT_EQ(scalar(connection.get(), "SELECT group_concat(V) FROM T"), "1,3");
}

TEST_F(SqliteHandles, TransactionOnAConnectionClosedMeanwhileHasNothingToUndo) {
    const std::string path = (folder / "handles.db").string();
    {
        Transaction transaction(connection);
        execute(connection.get(), "INSERT INTO T VALUES (1)");
        Statement stillAlive(connection, "SELECT V FROM T");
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
    EXPECT_TRUE(other == nullptr);
}

}  // namespace
