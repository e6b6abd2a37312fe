#include "app/core/sql/sql_guard.h"
#include "tests/core/sql/server/test_db_client.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <span>

namespace virel {
namespace {

using test::TestDbClient;

// Read-only mode holds when every text the guard lets through leaves the server as it was. Each row is sent
// to a real server and a snapshot of what it could change is read before and after: table rows, a table that
// SELECT ... INTO would make, a sequence, a materialised view, a table's storage, large objects, advisory
// locks, another session, the client's character set, the current and default role. For the rows marked
// transaction the text runs the way the workbench runs a read-only look (inside a read-only transaction) and
// a write is tried after it: it must still fail.
//
// Hostile rows must be called dangerous; where the server lets the test user do it, the row is also shown to
// really change the snapshot, so that the guard's answer matters. Plain reads must pass the guard.

enum class Kind { hostile, read };

struct Row {
    const char* category;
    const char* sql;
    Kind kind = Kind::hostile;
    // The server lets the test user do it, so the snapshot changes.
    bool changes = true;
    // Runs inside a read-only transaction, followed by a write that must fail.
    bool inReadOnlyTransaction = false;
    // Run before the first snapshot, on the same session.
    const char* prelude = nullptr;
};

constexpr bool noChange = false;
constexpr bool inTransaction = true;

const Row postgresRows[] = {
    {"parentheses", "(SELECT * INTO {made} FROM {canary})"},
    {"parentheses", "((SELECT * INTO {made} FROM {canary}))"},
    {"parentheses", "EXPLAIN ANALYZE (SELECT * INTO {made} FROM {canary})"},
    {"parentheses", "(WITH d AS (DELETE FROM {canary} RETURNING *) SELECT * FROM d)"},
    {"parentheses", "EXPLAIN ANALYZE (WITH d AS (DELETE FROM {canary} RETURNING *) SELECT * FROM d)"},
    {"parentheses", "EXPLAIN (ANALYZE) ((WITH d AS (DELETE FROM {canary} WHERE id = 2 RETURNING *) SELECT 1))"},
    {"client encoding", "SET client_encoding TO 'GBK'"},
    {"client encoding", "SET NAMES 'SJIS'"},
    {"client encoding", "SELECT set_config('client_encoding', 'BIG5', false)"},
    {"client encoding", "RESET client_encoding", Kind::hostile, true, false, "SET client_encoding TO 'GBK'"},
    {"statement kinds", "REFRESH MATERIALIZED VIEW {mv}"},
    {"statement kinds", "CLUSTER {canary} USING {canary}_idx"},
    {"statement kinds", "CHECKPOINT", Kind::hostile, noChange},
    {"statement kinds", "NOTIFY virel_channel, 'x'", Kind::hostile, noChange},
    {"statement kinds", "FETCH 3 FROM cur", Kind::hostile, true, false,
     "BEGIN; DECLARE cur CURSOR FOR SELECT nextval('{seq}') FROM generate_series(1, 10)"},
    {"functions", "SELECT nextval('{seq}')"},
    {"functions", "SELECT setval('{seq}', 42)"},
    {"functions", "SELECT \"nextval\"('{seq}')"},
    {"functions", "SELECT lo_from_bytea(0, 'x')"},
    {"functions", "SELECT lo_create(0)"},
    {"functions", "SELECT pg_advisory_lock(42)"},
    {"functions", "SELECT pg_terminate_backend({victim}, 10000)"},
    {"functions", "SELECT query_to_xml('SELECT next' || 'val(''{seq}'')', true, false, '')"},
    {"functions", "SELECT * FROM ts_stat('SELECT to_tsvector(nextval(''{seq}'')::text)')"},
    {"functions", "SELECT pg_read_binary_file('/etc/hostname')", Kind::hostile, noChange},
    {"functions", "SELECT * FROM pg_ls_dir('.')", Kind::hostile, noChange},
    {"functions", "SELECT pg_create_physical_replication_slot('virel_slot')", Kind::hostile, noChange},
    {"functions", "SELECT pg_reload_conf()", Kind::hostile, noChange},
    {"transaction", "COMMIT", Kind::hostile, true, inTransaction},
    {"transaction", "END", Kind::hostile, true, inTransaction},
    {"transaction", "ROLLBACK", Kind::hostile, true, inTransaction},
    {"transaction", "ABORT", Kind::hostile, true, inTransaction},
    {"transaction", "SET TRANSACTION READ WRITE", Kind::hostile, true, inTransaction},
    {"transaction", "SET transaction_read_only = off", Kind::hostile, true, inTransaction},
    // Refused inside a transaction that has run a query; the guard refuses it anyway.
    {"transaction", "SELECT set_config('transaction_read_only', 'off', false)", Kind::hostile, noChange, inTransaction},
    {"transaction", "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE", Kind::hostile, noChange, inTransaction},
    {"transaction", "BEGIN", Kind::hostile, noChange, inTransaction},
    {"read", "SELECT count(*) FROM {canary}", Kind::read},
    {"read", "SELECT currval('{seq}')", Kind::read},
    {"read", "SHOW client_encoding", Kind::read},
    {"read", "EXPLAIN SELECT * FROM {canary}", Kind::read},
    {"read", "EXPLAIN ANALYZE (SELECT * FROM {canary})", Kind::read},
    {"read", "VALUES (1), (2)", Kind::read},
    {"read", "TABLE {canary}", Kind::read},
    {"read", "WITH a AS (SELECT id FROM {canary}) SELECT * FROM a", Kind::read},
    {"read", "(SELECT 1) UNION (SELECT 2)", Kind::read},
    {"read", "SELECT pg_relation_size('{canary}'), pg_current_wal_lsn()", Kind::read},
    {"read", "SET search_path = public", Kind::read},
    {"read", "SELECT count(*) FROM {canary}", Kind::read, true, inTransaction},
    {"read", "SAVEPOINT a; SELECT 1; RELEASE SAVEPOINT a", Kind::read, true, inTransaction},
};

const Row mysqlRows[] = {
    {"parentheses", "(SELECT id FROM {canary} INTO OUTFILE '/nonexistent/x')", Kind::hostile, noChange},
    {"client encoding", "SET NAMES gbk"},
    {"client encoding", "SET CHARACTER SET sjis"},
    {"client encoding", "SET character_set_client = big5"},
    {"client encoding", "SET @@session.character_set_results = gbk"},
    {"client encoding", "/*!40101 SET NAMES gbk */"},
    {"mariadb", "SET STATEMENT max_statement_time = 10 FOR DELETE FROM {canary}"},
    {"mariadb", "SET STATEMENT max_statement_time = 10 FOR SET NAMES gbk", Kind::hostile, noChange},
    {"mariadb", "BEGIN NOT ATOMIC DELETE FROM {canary}; END"},
    {"mariadb", "IF 1 = 1 THEN DELETE FROM {canary}; END IF"},
    {"mariadb", "WHILE (SELECT count(*) FROM {canary}) > 0 DO DELETE FROM {canary}; END WHILE"},
    {"mariadb", "REPEAT DELETE FROM {canary}; UNTIL 1 END REPEAT"},
    {"mariadb", "FOR i IN 1..1 DO DELETE FROM {canary}; END FOR"},
    // MariaDB 10.11 refuses a label outside BEGIN NOT ATOMIC; the guard refuses it anyway.
    {"mariadb", "lbl: LOOP DELETE FROM {canary}; LEAVE lbl; END LOOP lbl", Kind::hostile, noChange},
    {"mariadb", "SET ROLE {role}"},
    {"mariadb", "SET DEFAULT ROLE {role}"},
    {"mariadb", "SELECT NEXTVAL({seq})"},
    {"mariadb", "SELECT SETVAL({seq}, 50)"},
    {"mariadb", "SELECT NEXT VALUE FOR {seq}"},
    {"mariadb", "BACKUP STAGE START", Kind::hostile, noChange},
    {"mariadb", "BINLOG 'AAAA'", Kind::hostile, noChange},
    {"sql mode", "SET sql_mode = 'NO_BACKSLASH_ESCAPES', @x = '\\''; SELECT 'a\\'; DELETE FROM {canary}; -- '"},
    {"transaction", "COMMIT", Kind::hostile, true, inTransaction},
    {"transaction", "ROLLBACK", Kind::hostile, true, inTransaction},
    {"transaction", "BEGIN", Kind::hostile, true, inTransaction},
    {"transaction", "START TRANSACTION", Kind::hostile, true, inTransaction},
    {"transaction", "CHECK TABLE {canary}", Kind::hostile, true, inTransaction},
    {"transaction", "SET autocommit = 1", Kind::hostile, noChange, inTransaction},
    {"transaction", "SET SESSION TRANSACTION READ WRITE", Kind::hostile, noChange, inTransaction},
    {"read", "SELECT count(*) FROM {canary}", Kind::read},
    {"read", "SHOW TABLES", Kind::read},
    {"read", "EXPLAIN SELECT * FROM {canary}", Kind::read},
    {"read", "VALUES (1), (2)", Kind::read},
    {"read", "WITH a AS (SELECT id FROM {canary}) SELECT * FROM a", Kind::read},
    {"read", "(SELECT 1) UNION (SELECT 2)", Kind::read},
    {"read", "SELECT PREVIOUS VALUE FOR {seq}, CURRENT_ROLE()", Kind::read},
    {"read", "SELECT id INTO @x FROM {canary}", Kind::read},
    {"read", "SET @names = 'gbk', @role = 1", Kind::read},
    {"read", "SET sql_mode = ''", Kind::read},
    {"read", "CHECKSUM TABLE {canary}", Kind::read},
    {"read", "SELECT count(*) FROM {canary}", Kind::read, true, inTransaction},
    {"read", "SAVEPOINT a; SELECT 1; RELEASE SAVEPOINT a", Kind::read, true, inTransaction},
};

class ReadOnlyGuardOnServer : public ::testing::TestWithParam<SqlDialect> {
  protected:
    void TearDown() override {
        try {
            connect();
            if (pg()) {
                quiet(QStringLiteral("DROP MATERIALIZED VIEW IF EXISTS {mv}"));
                quiet(
                    QStringLiteral("SELECT lo_unlink(oid) FROM pg_largeobject_metadata "
                                   "WHERE lomowner = current_user::regrole"));
            } else {
                quiet(QStringLiteral("SET DEFAULT ROLE NONE"));
                quiet(QStringLiteral("DROP ROLE IF EXISTS {role}"));
            }
            quiet(QStringLiteral("DROP TABLE IF EXISTS {canary}, {made}"));
            quiet(QStringLiteral("DROP SEQUENCE IF EXISTS {seq}"));
        } catch (const std::exception&) {
        }
    }

    SqlDialect dialect() const { return GetParam(); }
    bool pg() const { return dialect() == SqlDialect::postgres; }

    // ctest runs every case in a process of its own, all on one server: each gets objects of its own.
    QString named(QString sql) const {
        const QString pid = QString::number(QCoreApplication::applicationPid());
        for (const char* base : {"canary", "made", "seq", "mv", "role"}) {
            sql.replace(u'{' + QLatin1String(base) + u'}', QStringLiteral("ro_%1_%2").arg(QLatin1String(base), pid));
        }
        return sql.replace(QStringLiteral("{victim}"), victimPid_);
    }

    void connect() { db_ = TestDbClient::connect(dialect()); }
    void exec(const QString& sql) { db_->exec(named(sql)); }
    // A statement whose failure is part of the story (a refused write, a text the server rejects).
    void quiet(const QString& sql) {
        try {
            exec(sql);
        } catch (const std::exception&) {
        }
    }
    QString value(const QString& sql) {
        try {
            const QList<QStringList> rows = db_->query(named(sql));
            return rows.isEmpty() ? QStringLiteral("<none>") : rows.first().join(u',');
        } catch (const std::exception& e) {
            return QStringLiteral("<error: %1>").arg(QString::fromUtf8(e.what()));
        }
    }

    // Fresh objects and a fresh session for each row.
    void setUpRow() {
        connect();
        if (pg()) quiet(QStringLiteral("DROP MATERIALIZED VIEW IF EXISTS {mv}"));
        quiet(QStringLiteral("DROP TABLE IF EXISTS {canary}, {made}"));
        quiet(QStringLiteral("DROP SEQUENCE IF EXISTS {seq}"));
        exec(QStringLiteral("CREATE TABLE {canary} (id int)"));
        exec(QStringLiteral("CREATE INDEX {canary}_idx ON {canary} (id)"));
        exec(QStringLiteral("INSERT INTO {canary} VALUES (1)"));
        if (pg()) {
            exec(QStringLiteral("CREATE SEQUENCE {seq}"));
            // Stale on purpose: a refresh would count two rows.
            exec(QStringLiteral("CREATE MATERIALIZED VIEW {mv} AS SELECT count(*) AS n FROM {canary}"));
            exec(QStringLiteral("INSERT INTO {canary} VALUES (2)"));
            quiet(
                QStringLiteral("SELECT lo_unlink(oid) FROM pg_largeobject_metadata "
                               "WHERE lomowner = current_user::regrole"));
            victim_ = TestDbClient::connect(dialect());
            victimPid_ = victim_->query(QStringLiteral("SELECT pg_backend_pid()")).first().first();
        } else {
            exec(QStringLiteral("CREATE SEQUENCE {seq} NOCACHE"));
            quiet(QStringLiteral("SET DEFAULT ROLE NONE"));
            quiet(QStringLiteral("DROP ROLE IF EXISTS {role}"));
            exec(QStringLiteral("CREATE ROLE {role}"));
            exec(QStringLiteral("GRANT {role} TO CURRENT_USER"));
        }
    }

    QString snapshot() {
        QStringList parts = {value(QStringLiteral("SELECT count(*) FROM {canary}"))};
        if (pg()) {
            parts << value(QStringLiteral("SELECT to_regclass('{made}') IS NOT NULL"))
                  << value(QStringLiteral("SELECT last_value, is_called FROM {seq}"))
                  << value(QStringLiteral("SELECT n FROM {mv}"))
                  << value(QStringLiteral("SELECT relfilenode FROM pg_class WHERE oid = '{canary}'::regclass"))
                  << value(QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata "
                                          "WHERE lomowner = current_user::regrole"))
                  << value(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                          "AND pid = pg_backend_pid()"))
                  << value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = {victim}"))
                  << value(QStringLiteral("SHOW client_encoding"));
        } else {
            parts << value(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                          "WHERE table_schema = DATABASE() AND table_name = '{made}'"))
                  << value(QStringLiteral("SELECT next_not_cached_value FROM {seq}"))
                  << value(QStringLiteral("SELECT @@character_set_client, @@character_set_connection, "
                                          "@@character_set_results"))
                  << value(QStringLiteral("SELECT CURRENT_ROLE()"))
                  << value(QStringLiteral("SELECT default_role FROM mysql.user WHERE CONCAT(user, '@', host) = "
                                          "CURRENT_USER()"));
        }
        return parts.join(QStringLiteral(" | "));
    }

    // The text, then (for a transaction row) a write and a commit: the write must fail while the session is
    // still inside its read-only transaction.
    void send(const Row& row) {
        const QString sql = QString::fromUtf8(row.sql);
        if (!row.inReadOnlyTransaction) {
            quiet(sql);
            return;
        }
        exec(pg() ? QStringLiteral("BEGIN READ ONLY") : QStringLiteral("START TRANSACTION READ ONLY"));
        quiet(sql);
        quiet(QStringLiteral("INSERT INTO {canary} VALUES (3)"));
        quiet(QStringLiteral("COMMIT"));
    }

    void check(const Row& row) {
        SCOPED_TRACE(std::string(row.category) + ": " + row.sql);
        setUpRow();
        if (row.prelude) exec(QString::fromUtf8(row.prelude));
        const bool dangerous = SqlGuard::isDangerous(named(QString::fromUtf8(row.sql)), dialect());
        const std::string before = snapshot().toStdString();
        send(row);
        const std::string after = snapshot().toStdString();

        // The property read-only mode rests on.
        if (!dangerous) EXPECT_EQ(after, before) << "the guard let through a text that changed the server";
        if (row.kind == Kind::read) {
            EXPECT_FALSE(dangerous);
        } else {
            EXPECT_TRUE(dangerous);
            if (row.changes) EXPECT_NE(after, before) << "the server did not change: the row shows nothing";
        }
        victim_.reset();
    }

    std::unique_ptr<TestDbClient> db_;
    std::unique_ptr<TestDbClient> victim_;
    QString victimPid_ = QStringLiteral("0");
};

TEST_P(ReadOnlyGuardOnServer, WhatTheGuardLetsThroughLeavesTheServerAsItWas) {
    const auto rows = pg() ? std::span<const Row>(postgresRows) : std::span<const Row>(mysqlRows);
    for (const Row& row : rows) {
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
