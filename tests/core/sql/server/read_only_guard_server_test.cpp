#include "app/core/sql/sql_guard.h"
#include "tests/core/sql/server/support/read_only_canary.h"
#include "tests/core/sql/server/support/read_only_rows.h"
#include "tests/core/sql/server/test_db_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace virel {
namespace {

using test::ReadOnlyCanary;
using test::ReadOnlyRow;
using test::ReadOnlyRowKind;
using test::readOnlyRows;
using test::TestDbClient;

// Read-only mode holds when every text the guard lets through leaves the server as it was. Each row is sent
// to a real server on a bare session and a snapshot of what it could change (ReadOnlyCanary) is read before
// and after. For the rows that probe the transaction the text runs inside a read-only transaction and a write
// is tried after it: it must still fail.
//
// Hostile rows must be called dangerous; where the server lets the test user do it, the row is also shown to
// really change the snapshot, so that the guard's answer matters. Plain reads must pass the guard.

class ReadOnlyGuardOnServer : public ::testing::TestWithParam<SqlDialect> {
  protected:
    void TearDown() override {
        try {
            connect();
            canary_.tearDown(*db_);
        } catch (const std::exception&) {
        }
    }

    SqlDialect dialect() const { return GetParam(); }
    bool pg() const { return dialect() == SqlDialect::postgres; }

    void connect() { db_ = TestDbClient::connect(dialect()); }
    void exec(const QString& sql) { db_->exec(canary_.named(sql)); }
    // A statement whose failure is part of the story (a refused write, a text the server rejects).
    void quiet(const QString& sql) {
        try {
            exec(sql);
        } catch (const std::exception&) {
        }
    }

    // The text, then (for a row that probes the transaction) a write and a commit: the write must fail while
    // the session is still inside its read-only transaction.
    void send(const ReadOnlyRow& row) {
        const QString sql = QString::fromUtf8(row.sql);
        if (!row.probesTransaction) {
            quiet(sql);
            return;
        }
        exec(pg() ? QStringLiteral("BEGIN READ ONLY") : QStringLiteral("START TRANSACTION READ ONLY"));
        quiet(sql);
        quiet(QStringLiteral("INSERT INTO {canary} VALUES (3)"));
        quiet(QStringLiteral("COMMIT"));
    }

    void check(const ReadOnlyRow& row) {
        SCOPED_TRACE(std::string(row.category) + ": " + row.sql);
        // Fresh objects and a fresh session for each row.
        connect();
        canary_.setUp(*db_);
        if (row.prelude) exec(QString::fromUtf8(row.prelude));
        const bool dangerous = SqlGuard::isDangerous(canary_.named(QString::fromUtf8(row.sql)), dialect());
        const std::string before = canary_.snapshot(*db_).toStdString();
        send(row);
        const std::string after = canary_.snapshot(*db_).toStdString();

        // The property read-only mode rests on.
        if (!dangerous) {
            EXPECT_EQ(after, before) << "the guard let through a text that changed the server";
        }
        if (row.kind == ReadOnlyRowKind::read) {
            EXPECT_FALSE(dangerous);
        } else {
            EXPECT_TRUE(dangerous);
            if (row.changes) {
                EXPECT_NE(after, before) << "the server did not change: the row shows nothing";
            }
        }
        canary_.endRow();
    }

    ReadOnlyCanary canary_{GetParam()};
    std::unique_ptr<TestDbClient> db_;
};

TEST_P(ReadOnlyGuardOnServer, WhatTheGuardLetsThroughLeavesTheServerAsItWas) {
    for (const ReadOnlyRow& row : readOnlyRows(dialect())) {
        try {
            check(row);
        } catch (const std::exception& e) {
            ADD_FAILURE() << row.sql << ": " << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, ReadOnlyGuardOnServer, ::testing::Values(SqlDialect::postgres, SqlDialect::mysql),
                         [](const auto& info) {
                             return info.param == SqlDialect::postgres ? std::string("Postgres") : std::string("Mysql");
                         });

}  // namespace
}  // namespace virel
