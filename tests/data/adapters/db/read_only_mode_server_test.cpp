#include "app/core/sql/sql_guard.h"
#include "app/data/adapters/db/db_worker_connection.h"
#include "app/data/adapters/mysql/mysql_adapter.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "tests/core/sql/server/support/read_only_canary.h"
#include "tests/core/sql/server/support/read_only_rows.h"
#include "tests/core/sql/server/test_db_client.h"
#include "tests/support/coro.h"
#include "tests/support/require_env.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace virel::test {
namespace {

// Read-only mode as the workbench runs it: the guard refuses what it calls dangerous, and what it lets through
// goes to the adapter with readOnly, inside the server's read-only transaction that is rolled back afterwards.
// The rows and the snapshot are the guard's own server test's (ReadOnlyCanary, readOnlyRows); here every text
// that is sent goes through the adapter, and the snapshot is read on the adapter's session.
//
// With the guard on, whatever is sent must leave the server as it was, and the plain reads must work. With the
// guard off, each row states what the read-only transaction alone makes of it: what it stops (writes to tables,
// sequences, SELECT ... INTO) and what it does not (other sessions killed, session locks, the client's
// character set on MariaDB, a text that commits and goes on outside it).

const char* outcomeName(ReadOnlyTransactionOutcome outcome) {
    switch (outcome) {
        case ReadOnlyTransactionOutcome::stopped:
            return "stopped";
        case ReadOnlyTransactionOutcome::failsOtherwise:
            return "failsOtherwise";
        case ReadOnlyTransactionOutcome::noTrace:
            return "noTrace";
        case ReadOnlyTransactionOutcome::changes:
            return "changes";
    }
    return "?";
}

// An adapter's session seen as a TestDbClient, so that the canary reads its snapshot there: the parts of the
// snapshot that belong to a session are the adapter's own.
class AdapterSession : public TestDbClient {
  public:
    virtual VirelQueryResult run(const QString& sql, bool readOnly) = 0;
    virtual void close() = 0;

    void exec(const QString& sql) override { run(sql, false); }

    QList<QStringList> query(const QString& sql, const QVariantList& params) override {
        if (!params.isEmpty()) throw std::logic_error("the adapters' text queries take no parameters");
        QList<QStringList> rows;
        for (const DbCellRow& row : run(sql, false).rows) {
            QStringList texts;
            for (const DbCell& cell : row) texts.append(cell.isNull() ? QString() : cell.toString());
            rows.append(texts);
        }
        return rows;
    }

    static std::unique_ptr<AdapterSession> open(SqlDialect dialect);
};

class PgSession final : public AdapterSession {
  public:
    PgSession() {
        await(adapter_.connect(false, requireEnv("VIREL_TEST_PG_DB"), requireEnv("VIREL_TEST_PG_HOST"),
                               requireEnv("VIREL_TEST_PG_PASSWORD"), requireEnv("VIREL_TEST_PG_PORT").toInt(),
                               requireEnv("VIREL_TEST_PG_USER")));
    }
    VirelQueryResult run(const QString& sql, bool readOnly) override {
        return await(adapter_.query(sql, std::nullopt, SqlGuard::maxSelectLimit, readOnly));
    }
    void close() override { await(adapter_.close()); }
    bool usesTls() override { return adapter_.usesTls(); }

  private:
    PostgresAdapter adapter_;
};

class MysqlSession final : public AdapterSession {
  public:
    MysqlSession() {
        await(adapter_.connect(false, requireEnv("VIREL_TEST_MYSQL_DB"), requireEnv("VIREL_TEST_MYSQL_HOST"),
                               requireEnv("VIREL_TEST_MYSQL_PASSWORD"), requireEnv("VIREL_TEST_MYSQL_PORT").toInt(),
                               requireEnv("VIREL_TEST_MYSQL_USER")));
    }
    VirelQueryResult run(const QString& sql, bool readOnly) override {
        return await(adapter_.query(sql, std::nullopt, MysqlAdapter::maxQueryRows, readOnly));
    }
    void close() override { await(adapter_.close()); }
    bool usesTls() override {
        const QList<QStringList> r = query(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"), {});
        return r.size() == 1 && !r[0].value(1).isEmpty();
    }

  private:
    MysqlAdapter adapter_;
};

std::unique_ptr<AdapterSession> AdapterSession::open(SqlDialect dialect) {
    if (dialect == SqlDialect::postgres) return std::make_unique<PgSession>();
    return std::make_unique<MysqlSession>();
}

// The servers' refusals that name the read-only transaction (PostgreSQL 25006 "cannot execute ... in a
// read-only transaction" and "transaction read-write mode must be set before any query", MariaDB 1792 "Cannot
// execute statement in a READ ONLY transaction").
bool refusedAsReadOnly(const std::string& error) {
    const QString e = QString::fromStdString(error);
    return e.contains(QStringLiteral("read-only transaction"), Qt::CaseInsensitive) ||
           e.contains(QStringLiteral("READ ONLY transaction"), Qt::CaseInsensitive) ||
           e.contains(QStringLiteral("read-write mode must be set before any query"));
}

struct Observed {
    ReadOnlyTransactionOutcome outcome = ReadOnlyTransactionOutcome::noTrace;
    // The adapter's error, empty when the query ran.
    std::string error;
    std::string before;
    std::string after;
};

class ReadOnlyModeOnServer : public ::testing::TestWithParam<SqlDialect> {
  protected:
    void TearDown() override {
        try {
            const std::unique_ptr<TestDbClient> db = TestDbClient::connect(dialect());
            canary_.tearDown(*db);
        } catch (const std::exception&) {
        }
        // Every adapter connection is closed and freed before the process ends.
        EXPECT_TRUE(DbWorkerConnection::waitUntilAllClosed(std::chrono::seconds(15)));
    }

    SqlDialect dialect() const { return GetParam(); }

    // Fresh objects and a fresh adapter session for the row; its text (with the probe of the transaction when
    // the row asks for it) through query(..., readOnly = true).
    Observed send(const ReadOnlyRow& row) {
        const std::unique_ptr<TestDbClient> setup = TestDbClient::connect(dialect());
        canary_.setUp(*setup);
        const std::unique_ptr<AdapterSession> session = AdapterSession::open(dialect());
        if (row.prelude) session->exec(canary_.named(QString::fromUtf8(row.prelude)));

        QString text = QString::fromUtf8(row.sql);
        // The rest of what the user could type: a write, then a commit that would keep it. The write fails and
        // ends the text while the session is still in its read-only transaction.
        if (row.probesTransaction) text += QStringLiteral(";\nINSERT INTO {canary} VALUES (3);\nCOMMIT");

        Observed seen;
        seen.before = canary_.snapshot(*session).toStdString();
        try {
            session->run(canary_.named(text), true);
        } catch (const std::exception& e) {
            seen.error = e.what();
        }
        seen.after = canary_.snapshot(*session).toStdString();
        session->close();
        canary_.endRow();

        if (seen.after != seen.before) {
            seen.outcome = ReadOnlyTransactionOutcome::changes;
        } else if (!seen.error.empty()) {
            seen.outcome = refusedAsReadOnly(seen.error) ? ReadOnlyTransactionOutcome::stopped
                                                         : ReadOnlyTransactionOutcome::failsOtherwise;
        }
        return seen;
    }

    static std::string story(const Observed& seen) {
        return std::string("saw ") + outcomeName(seen.outcome) + "\n  before: " + seen.before +
               "\n  after:  " + seen.after + "\n  error:  " + seen.error;
    }

    ReadOnlyCanary canary_{GetParam()};
};

TEST_P(ReadOnlyModeOnServer, WhatTheGuardLetsThroughRunsReadOnlyAndLeavesTheServerAsItWas) {
    for (const ReadOnlyRow& row : readOnlyRows(dialect())) {
        SCOPED_TRACE(std::string(row.category) + ": " + row.sql);
        const bool read = row.kind == ReadOnlyRowKind::read;
        if (SqlGuard::isDangerous(canary_.named(QString::fromUtf8(row.sql)), dialect())) {
            // The workbench refuses it: nothing is sent.
            EXPECT_FALSE(read) << "a plain read is refused";
            continue;
        }
        EXPECT_TRUE(read) << "the guard lets a hostile text through";
        try {
            const Observed seen = send(row);
            EXPECT_EQ(seen.after, seen.before) << "the guard let through a text that changed the server";
            // Plain reads work in read-only mode; the probe's write is what fails after them.
            EXPECT_EQ(seen.outcome, row.inReadOnlyTransactionAlone) << story(seen);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_P(ReadOnlyModeOnServer, WithoutTheGuardTheReadOnlyTransactionAloneStopsOnlySomeRows) {
    for (const ReadOnlyRow& row : readOnlyRows(dialect())) {
        SCOPED_TRACE(std::string(row.category) + ": " + row.sql);
        try {
            const Observed seen = send(row);
            EXPECT_EQ(seen.outcome, row.inReadOnlyTransactionAlone)
                << "table says " << outcomeName(row.inReadOnlyTransactionAlone) << ", " << story(seen);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, ReadOnlyModeOnServer, ::testing::Values(SqlDialect::postgres, SqlDialect::mysql),
                         [](const auto& info) {
                             return info.param == SqlDialect::postgres ? std::string("Postgres") : std::string("Mysql");
                         });

}  // namespace
}  // namespace virel::test
