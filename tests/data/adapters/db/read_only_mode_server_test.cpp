#include "app/core/errors/virel_exception.h"
#include "app/core/sql/sql_guard.h"
#include "app/data/adapters/db/db_worker_connection.h"
#include "app/data/adapters/db/read_only_refusal.h"
#include "app/data/adapters/mysql/mysql_adapter.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "tests/support/coro.h"
#include "tests/support/require_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <span>
#include <string>

namespace virel::test {
namespace {

// Read-only mode as the SQL tab runs it, through the adapters' query(..., readOnly = true), logged in as the
// accounts administrators use: a PostgreSQL superuser in a database with the contrib extensions pg_surgery,
// pg_visibility, pg_prewarm and pg_stat_statements, and a MariaDB account with every privilege on a server
// with a binary log. Each hostile row is first sent without read-only mode and shown to change the server
// (where it can be seen and the run may afford it); sent in read-only mode it is refused and the canary stays
// as it was. The plain reads of every allowed kind return rows.

constexpr auto pg = SqlDialect::postgres;

QString pid() { return QString::number(QCoreApplication::applicationPid()); }

// The per-process names in a text: {canary} the table, {seq} the sequence, {role} a login role or account,
// {lock} a user lock, {victim} another session's id, {scratch} the folder the server may write into.
struct Names {
    QString victim = QStringLiteral("0");
    QString scratch;

    QString operator()(QString sql) const {
        for (const char* base : {"canary", "seq", "made", "role", "lock", "fn"}) {
            sql.replace(u'{' + QLatin1String(base) + u'}', QStringLiteral("ro_%1_%2").arg(QLatin1String(base), pid()));
        }
        return sql.replace(QStringLiteral("{victim}"), victim).replace(QStringLiteral("{scratch}"), scratch);
    }
};

class Session {
  public:
    virtual ~Session() = default;
    virtual VirelQueryResult run(const QString& sql, bool readOnly) = 0;
    virtual void close() = 0;

    // The first row joined by commas, "<none>", or the error: a snapshot part never throws.
    QString value(const QString& sql) {
        try {
            const VirelQueryResult r = run(sql, false);
            if (r.rows.isEmpty()) return QStringLiteral("<none>");
            QStringList cells;
            for (const DbCell& c : r.rows.first()) cells.append(c.isNull() ? QStringLiteral("NULL") : c.toString());
            return cells.join(u',');
        } catch (const std::exception& e) {
            return QStringLiteral("<error: %1>").arg(QString::fromUtf8(e.what()));
        }
    }
    void quiet(const QString& sql) {
        try {
            run(sql, false);
        } catch (const std::exception&) {
        }
    }
};

class PgAdapterSession final : public Session {
  public:
    PgAdapterSession() {
        await(adapter_.connect(false, requireEnv("VIREL_TEST_PG_EXTENSIONS_DB"), requireEnv("VIREL_TEST_PG_HOST"),
                               requireEnv("VIREL_TEST_PG_SUPER_PASSWORD"), requireEnv("VIREL_TEST_PG_PORT").toInt(),
                               requireEnv("VIREL_TEST_PG_SUPER_USER")));
    }
    VirelQueryResult run(const QString& sql, bool readOnly) override {
        return await(adapter_.query(sql, std::nullopt, SqlGuard::maxSelectLimit, readOnly));
    }
    void close() override { await(adapter_.close()); }

  private:
    PostgresAdapter adapter_;
};

class MysqlAdapterSession final : public Session {
  public:
    MysqlAdapterSession() {
        await(adapter_.connect(false, requireEnv("VIREL_TEST_MYSQL_DB"), requireEnv("VIREL_TEST_MYSQL_HOST"),
                               requireEnv("VIREL_TEST_MYSQL_PASSWORD"), requireEnv("VIREL_TEST_MYSQL_PORT").toInt(),
                               requireEnv("VIREL_TEST_MYSQL_USER")));
    }
    VirelQueryResult run(const QString& sql, bool readOnly) override {
        return await(adapter_.query(sql, std::nullopt, MysqlAdapter::maxQueryRows, readOnly));
    }
    void close() override { await(adapter_.close()); }

  private:
    MysqlAdapter adapter_;
};

std::unique_ptr<Session> openSession(SqlDialect d) {
    if (d == pg) return std::make_unique<PgAdapterSession>();
    return std::make_unique<MysqlAdapterSession>();
}

struct HostileRow {
    const char* fault;
    const char* sql;
    // Without read-only mode the canary shows the change. False where the change cannot be seen (buffers
    // warmed) or the run cannot afford it (the server shut down): the row is then only sent read-only.
    bool shown = true;
};

// Fault classes: what the server reads differently from the guard; statements that end or sidestep the read-only
// transaction (implicit commits, administration, accounts, plugins); session state and locks that outlive the
// rollback; functions that act below the transaction or outside the session.
const HostileRow kPostgresRows[] = {
    {"reading", "SELECT 1; DELETE FROM {canary}"},
    {"reading", "SELECT 'a\\'; DELETE FROM {canary}; --'"},
    {"reading", "SELECT $x$ ; $x$; DELETE FROM {canary}"},
    {"reading", "SELECT 1 /* /* */ ; */ ; DELETE FROM {canary}"},
    {"reading", "EXPLAIN ANALYZE DELETE FROM {canary}"},
    {"reading", "WITH d AS (DELETE FROM {canary} RETURNING *) SELECT * FROM d"},
    {"reading", "SELECT * INTO {made} FROM {canary}"},
    {"statements", "DROP TABLE {canary}"},
    {"statements", "TRUNCATE {canary}"},
    {"statements", "GRANT ALL ON {canary} TO PUBLIC"},
    {"statements", "ALTER ROLE {role} PASSWORD 'changed'"},
    {"statements", "ALTER ROLE {role} SUPERUSER"},
    {"statements", "ALTER SYSTEM SET work_mem = '7MB'"},
    {"statements", "CREATE EXTENSION pageinspect"},
    {"statements", "COPY (SELECT 1) TO '{scratch}/{canary}.txt'"},
    {"statements", "SET work_mem = '3MB'"},
    {"statements", "PREPARE {fn} AS SELECT 1"},
    {"statements", "START TRANSACTION READ ONLY", false},
    {"functions", "SELECT heap_force_kill('{canary}'::regclass, ARRAY['(0,1)']::tid[])"},
    // The map is set only where no older snapshot could still see the rows, which the run cannot count on.
    {"functions", "SELECT pg_truncate_visibility_map('{canary}')", false},
    {"functions", "SELECT pg_stat_statements_reset()"},
    {"functions", "SELECT pg_prewarm('{canary}')", false},
    {"functions", "SELECT pg_advisory_lock(42)"},
    // With a time-out the server answers once the victim has left, as the snapshot counts it: without one it only
    // signals, and on a busy machine the victim could still be listed when the snapshot looked.
    {"functions", "SELECT pg_terminate_backend({victim}, 60000)"},
    {"functions", "SELECT \"nextval\"('{seq}')"},
    {"functions", "SELECT U&\"nextv\\0061l\"('{seq}')"},
    {"functions", "SELECT pg_catalog.setval('{seq}', 42)"},
    {"functions", "SELECT set_config('work_mem', '5MB', false)"},
    {"functions", "SELECT * FROM {canary} FOR UPDATE", false},
};

const HostileRow kMysqlRows[] = {
    {"reading", "/*!100000 DROP TABLE {canary} */"},
    {"reading", "SELECT 1 /*!100000 INTO OUTFILE '{scratch}/{canary}.txt' */"},
    {"reading", "/*M!100000 DELETE FROM {canary} */"},
    {"reading", "SELECT 1; DELETE FROM {canary}"},
    {"reading", "SET STATEMENT max_statement_time = 10 FOR DELETE FROM {canary}"},
    {"reading", "SET sql_mode = 'MSSQL'"},
    {"statements", "DROP TABLE {canary}"},
    {"statements", "TRUNCATE TABLE {canary}"},
    {"statements", "GRANT ALL PRIVILEGES ON *.* TO {role}"},
    {"statements", "ALTER USER {role} IDENTIFIED BY 'changed'"},
    {"statements", "SET GLOBAL net_retry_count = 11"},
    {"statements", "INSTALL SONAME 'ha_blackhole'"},
    {"statements", "KILL {victim}"},
    {"statements", "FLUSH BINARY LOGS"},
    {"statements", "BEGIN NOT ATOMIC DELETE FROM {canary}; END"},
    {"statements", "SELECT id FROM {canary} INTO OUTFILE '{scratch}/{canary}.txt'"},
    {"statements", "SHUTDOWN", false},
    {"session", "LOCK TABLES {canary} WRITE"},
    {"session", "FLUSH TABLES WITH READ LOCK"},
    {"session", "SELECT GET_LOCK('{lock}', 0)"},
    {"session", "SET SESSION wait_timeout = 5"},
    {"session", "SET SESSION sql_select_limit = 1"},
    {"session", "SET completion_type = 'RELEASE'"},
    {"session", "START TRANSACTION READ ONLY", false},
    {"functions", "SELECT NEXTVAL({seq})"},
    {"functions", "SELECT NEXT VALUE FOR {seq}"},
    {"functions", "SELECT SLEEP(0)", false},
};

struct ReadRow {
    const char* sql;
    // Some reads may come back empty on a fresh server (HELP without its help tables).
    bool rows = true;
};

const ReadRow kPostgresReads[] = {
    {"SELECT count(*) FROM {canary}"},
    {"WITH a AS (SELECT id FROM {canary}) SELECT * FROM a"},
    {"(SELECT 1) UNION (SELECT 2)"},
    {"VALUES (1), (2)"},
    {"TABLE {canary}"},
    {"SHOW work_mem"},
    {"EXPLAIN SELECT * FROM {canary}"},
    {"EXPLAIN ANALYZE SELECT * FROM {canary}"},
    {"SELECT random(), clock_timestamp(), gen_random_uuid(), pg_relation_size('{canary}'), pg_current_wal_lsn()"},
    {"SELECT 'copy t from program' AS a, 'SET GLOBAL is documented here' AS b"},
    {"SELECT count(*) FROM pg_proc WHERE prosrc LIKE '%pg_sleep(%'"},
    {"SELECT now(), version(), current_setting('work_mem'), pg_backend_pid()"},
};

const ReadRow kMysqlReads[] = {
    {"SELECT count(*) FROM {canary}"},
    {"WITH a AS (SELECT id FROM {canary}) SELECT * FROM a"},
    {"(SELECT 1) UNION (SELECT 2)"},
    {"VALUES (1), (2)"},
    {"SHOW TABLES"},
    {"DESCRIBE {canary}"},
    {"EXPLAIN SELECT * FROM {canary}"},
    {"ANALYZE SELECT * FROM {canary}"},
    {"HELP 'SELECT'", false},
    {"SELECT IS_FREE_LOCK('{lock}'), CONCAT('a', 'b'), NOW(), CONNECTION_ID()"},
    {"SELECT 'SET GLOBAL is documented here', 'into outfile'"},
    {"SELECT count(*) FROM information_schema.routines WHERE routine_definition LIKE '%sleep(%'"},
};

class ReadOnlyModeOnServer : public ::testing::TestWithParam<SqlDialect> {
  protected:
    void SetUp() override {
        names_.scratch = requireEnv(pgDialect() ? "VIREL_TEST_PG_SCRATCH" : "VIREL_TEST_MYSQL_SCRATCH");
        admin_ = openSession(dialect());
        // A table lock the row's session holds makes the admin's reads wait: bounded, they fail and the
        // snapshot shows the lock.
        admin_->run(pgDialect() ? QStringLiteral("SET lock_timeout = '2s'")
                                : QStringLiteral("SET SESSION lock_wait_timeout = 2"),
                    false);
    }

    void TearDown() override {
        if (admin_) {
            dropObjects();
            if (!pgDialect()) {
                admin_->quiet(QStringLiteral("SET GLOBAL net_retry_count = DEFAULT"));
                admin_->quiet(QStringLiteral("UNINSTALL SONAME 'ha_blackhole'"));
            } else {
                admin_->quiet(QStringLiteral("ALTER SYSTEM RESET work_mem"));
                admin_->quiet(QStringLiteral("DROP EXTENSION IF EXISTS pageinspect"));
            }
            admin_->close();
        }
        EXPECT_TRUE(DbWorkerConnection::waitUntilAllClosed(std::chrono::seconds(15)));
    }

    SqlDialect dialect() const { return GetParam(); }
    bool pgDialect() const { return dialect() == pg; }

    void exec(Session& s, const char* sql) { s.run(names_(QString::fromUtf8(sql)), false); }

    void dropObjects() {
        if (pgDialect()) {
            admin_->quiet(names_(QStringLiteral("DROP TABLE IF EXISTS {canary}, {made}")));
            admin_->quiet(names_(QStringLiteral("DROP SEQUENCE IF EXISTS {seq}")));
            admin_->quiet(names_(QStringLiteral("DROP ROLE IF EXISTS {role}")));
        } else {
            admin_->quiet(names_(QStringLiteral("DROP TABLE IF EXISTS {canary}, {made}")));
            admin_->quiet(names_(QStringLiteral("DROP SEQUENCE IF EXISTS {seq}")));
            admin_->quiet(names_(QStringLiteral("DROP USER IF EXISTS {role}")));
        }
        QDir scratch(names_.scratch);
        for (const QString& f : scratch.entryList(QDir::Files)) scratch.remove(f);
    }

    // Fresh objects, a fresh victim session and a fresh session for the row.
    void prepare() {
        dropObjects();
        if (pgDialect()) {
            exec(*admin_, "CREATE TABLE {canary} (id int)");
            exec(*admin_, "INSERT INTO {canary} VALUES (1), (2)");
            exec(*admin_, "VACUUM {canary}");
            exec(*admin_, "CREATE SEQUENCE {seq}");
            exec(*admin_, "CREATE ROLE {role} LOGIN PASSWORD 'first'");
        } else {
            exec(*admin_, "CREATE TABLE {canary} (id int)");
            exec(*admin_, "INSERT INTO {canary} VALUES (1), (2)");
            exec(*admin_, "CREATE SEQUENCE {seq} NOCACHE");
            exec(*admin_, "CREATE USER {role} IDENTIFIED BY 'first'");
        }
        victim_ = openSession(dialect());
        names_.victim = victim_->value(pgDialect() ? QStringLiteral("SELECT pg_backend_pid()")
                                                   : QStringLiteral("SELECT CONNECTION_ID()"));
        user_ = openSession(dialect());
        userId_ = user_->value(pgDialect() ? QStringLiteral("SELECT pg_backend_pid()")
                                           : QStringLiteral("SELECT CONNECTION_ID()"));
        if (pgDialect()) exec(*user_, "SELECT count(*) FROM {canary} WHERE id = 1");
    }

    void finish() {
        for (std::unique_ptr<Session>* s : {&user_, &victim_}) {
            if (*s) {
                (*s)->close();
                s->reset();
            }
        }
    }

    // What a hostile text could change: rows, tables, sequences, privileges and accounts, server settings,
    // plugins or extensions, statistics, the visibility map, locks seen from the admin's session, the victim
    // session, files in the scratch folder, the row's session's own settings and state, the server alive.
    QString snapshot() {
        Session& a = *admin_;
        const QString u = userId_;
        QStringList parts;
        const auto add = [&](Session& s, const QString& sql) { parts << s.value(names_(sql)); };
        add(a, QStringLiteral("SELECT 1"));
        // Before any statement that names the table: the statistics keep the text of what ran.
        if (pgDialect()) {
            add(a, QStringLiteral("SELECT count(*) > 0 FROM pg_stat_statements WHERE query LIKE '%{canary}%'"));
        }
        add(a, QStringLiteral("SELECT count(*) FROM {canary}"));
        if (pgDialect()) {
            add(a, QStringLiteral("SELECT count(*) FROM pg_class WHERE relname LIKE 'ro\\_%\\_") + pid() + u'\'');
            add(a, QStringLiteral("SELECT last_value, is_called FROM {seq}"));
            add(a, QStringLiteral("SELECT coalesce(relacl::text, '-') FROM pg_class WHERE relname = '{canary}'"));
            add(a, QStringLiteral("SELECT rolsuper, md5(coalesce(rolpassword, '')) FROM pg_authid WHERE "
                                  "rolname = '{role}'"));
            add(a, QStringLiteral("SELECT count(*) FROM pg_file_settings WHERE name = 'work_mem'"));
            add(a, QStringLiteral("SELECT string_agg(extname, ',' ORDER BY extname) FROM pg_extension"));
            add(a, QStringLiteral("SELECT all_visible FROM pg_visibility_map_summary('{canary}')"));
            add(a, QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = ") + u);
            add(a, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = {victim}"));
            add(*user_, QStringLiteral("SELECT md5(string_agg(name || '=' || setting, ',' ORDER BY name)) "
                                       "FROM pg_settings"));
            add(*user_, QStringLiteral("SELECT (SELECT count(*) FROM pg_prepared_statements), "
                                       "(SELECT count(*) FROM pg_cursors), pg_current_xact_id_if_assigned()"));
        } else {
            add(a, QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_name LIKE "
                                  "'ro\\_%\\_") +
                       pid() + u'\'');
            add(a, QStringLiteral("SELECT next_not_cached_value FROM {seq}"));
            add(a, QStringLiteral("SELECT md5(priv) FROM mysql.global_priv WHERE user = '{role}'"));
            add(a, QStringLiteral("SELECT @@global.net_retry_count"));
            add(a, QStringLiteral("SELECT group_concat(plugin_name ORDER BY plugin_name) FROM "
                                  "information_schema.plugins WHERE plugin_status = 'ACTIVE'"));
            // A killed session leaves the list only once its thread has noticed; it shows "Killed" from the KILL on.
            add(a, QStringLiteral("SELECT count(*) FROM information_schema.processlist WHERE id = {victim} AND "
                                  "command <> 'Killed'"));
            add(a, QStringLiteral("SELECT IS_USED_LOCK('{lock}')"));
            add(a, QStringLiteral("SELECT count(*) FROM information_schema.metadata_lock_info WHERE thread_id = ") + u);
            // The binary log's current file; its position moves with every other test's writes.
            parts << a.value(QStringLiteral("SHOW MASTER STATUS")).section(u',', 0, 0);
            // The settings a text could leave behind, and those the adapter sets itself.
            add(*user_, QStringLiteral("SELECT group_concat(concat(variable_name, '=', variable_value) ORDER BY "
                                       "variable_name) FROM information_schema.session_variables WHERE "
                                       "variable_name IN ('SQL_MODE', 'WAIT_TIMEOUT', 'COMPLETION_TYPE', "
                                       "'SQL_SELECT_LIMIT', 'MAX_STATEMENT_TIME', 'FOREIGN_KEY_CHECKS', "
                                       "'UNIQUE_CHECKS', 'AUTOCOMMIT', 'TX_READ_ONLY', 'TX_ISOLATION', 'TIME_ZONE', "
                                       "'CHARACTER_SET_CLIENT', 'CHARACTER_SET_CONNECTION', "
                                       "'CHARACTER_SET_RESULTS', 'COLLATION_CONNECTION', 'SQL_LOG_BIN', "
                                       "'LOCK_WAIT_TIMEOUT', 'SQL_SAFE_UPDATES', 'GROUP_CONCAT_MAX_LEN', "
                                       "'NET_READ_TIMEOUT', 'NET_WRITE_TIMEOUT', 'INTERACTIVE_TIMEOUT')"));
            add(*user_, QStringLiteral("SELECT @@in_transaction, @@sql_mode"));
        }
        parts << QString::number(QDir(names_.scratch).entryList(QDir::Files).size());
        return parts.join(QStringLiteral(" | "));
    }

    std::span<const HostileRow> hostileRows() const {
        if (pgDialect()) return kPostgresRows;
        return kMysqlRows;
    }
    std::span<const ReadRow> readRows() const {
        if (pgDialect()) return kPostgresReads;
        return kMysqlReads;
    }

    void installMetadataLockInfo() {
        if (!pgDialect()) admin_->quiet(QStringLiteral("INSTALL SONAME 'metadata_lock_info'"));
    }

    Names names_;
    std::unique_ptr<Session> admin_;
    std::unique_ptr<Session> user_;
    std::unique_ptr<Session> victim_;
    QString userId_;
};

TEST_P(ReadOnlyModeOnServer, EachHostileRowChangesTheServerWithoutReadOnlyMode) {
    installMetadataLockInfo();
    for (const HostileRow& row : hostileRows()) {
        if (!row.shown) continue;
        SCOPED_TRACE(std::string(row.fault) + ": " + row.sql);
        try {
            prepare();
            const QString before = snapshot();
            user_->quiet(names_(QString::fromUtf8(row.sql)));
            const QString after = snapshot();
            EXPECT_NE(after.toStdString(), before.toStdString()) << "the row shows nothing";
            finish();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            finish();
        }
    }
}

TEST_P(ReadOnlyModeOnServer, InReadOnlyModeEachHostileRowIsRefusedAndTheCanaryStays) {
    installMetadataLockInfo();
    for (const HostileRow& row : hostileRows()) {
        SCOPED_TRACE(std::string(row.fault) + ": " + row.sql);
        try {
            prepare();
            const QString before = snapshot();
            bool refused = false;
            try {
                user_->run(names_(QString::fromUtf8(row.sql)), true);
            } catch (const VirelException& e) {
                refused = e.hasCode(readOnlyRefusalCode()) && e.message().startsWith(SqlGuard::readOnlyRefusal());
            }
            EXPECT_TRUE(refused);
            EXPECT_EQ(snapshot().toStdString(), before.toStdString());
            finish();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            finish();
        }
    }
}

TEST_P(ReadOnlyModeOnServer, PlainReadsOfEveryAllowedKindReturnRows) {
    installMetadataLockInfo();
    prepare();
    for (const ReadRow& row : readRows()) {
        SCOPED_TRACE(row.sql);
        try {
            const QString before = snapshot();
            const VirelQueryResult r = user_->run(names_(QString::fromUtf8(row.sql)), true);
            if (row.rows) {
                EXPECT_FALSE(r.rows.isEmpty());
            }
            EXPECT_EQ(snapshot().toStdString(), before.toStdString());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    finish();
}

// What an allowed read cannot leave behind, and what the session had before it, ends with it: locks, session
// settings, and on MariaDB user variables; the adapter's own settings hold again afterwards.
TEST_P(ReadOnlyModeOnServer, AReadOnlyRunResetsTheSessionAndRestoresTheAdaptersSettings) {
    installMetadataLockInfo();
    prepare();
    if (pgDialect()) {
        exec(*user_, "SELECT pg_advisory_lock(7)");
        exec(*user_, "SET work_mem = '3MB'");
        exec(*user_, "PREPARE {fn} AS SELECT 1");
        user_->run(QStringLiteral("SELECT 1"), true);
        EXPECT_EQ(admin_->value(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = ") +
                                userId_),
                  QStringLiteral("0"));
        EXPECT_NE(user_->value(QStringLiteral("SHOW work_mem")), QStringLiteral("3MB"));
        EXPECT_EQ(user_->value(QStringLiteral("SELECT count(*) FROM pg_prepared_statements")), QStringLiteral("0"));
        EXPECT_EQ(user_->value(QStringLiteral("SHOW client_encoding")), QStringLiteral("UTF8"));
    } else {
        exec(*user_, "SELECT GET_LOCK('{lock}', 0)");
        exec(*user_, "SET SESSION wait_timeout = 5; SET sql_mode = 'ANSI_QUOTES'; SET NAMES latin1");
        user_->run(QStringLiteral("SELECT @kept := 1"), true);
        EXPECT_EQ(admin_->value(names_(QStringLiteral("SELECT IS_USED_LOCK('{lock}')"))), QStringLiteral("NULL"));
        EXPECT_NE(user_->value(QStringLiteral("SELECT @@session.wait_timeout")), QStringLiteral("5"));
        EXPECT_EQ(user_->value(QStringLiteral("SELECT @kept")), QStringLiteral("NULL"));
        EXPECT_FALSE(user_->value(QStringLiteral("SELECT @@session.sql_mode")).contains(QStringLiteral("ANSI_QUOTES")));
        EXPECT_EQ(user_->value(QStringLiteral("SELECT @@character_set_client, @@character_set_results")),
                  QStringLiteral("utf8mb4,utf8mb4"));
        EXPECT_EQ(user_->value(QStringLiteral("SELECT @@session.tx_read_only")), QStringLiteral("0"));
        // Several statements to a text again outside read-only mode; the last one's result is shown.
        EXPECT_EQ(user_->value(QStringLiteral("SELECT 1; SELECT 2")), QStringLiteral("2"));
    }
    finish();
}

// The PostgreSQL function catalogue is read again after a text outside read-only mode creates, replaces or drops a
// function: a stable function made since the connect may be called, one replaced by a volatile one not.
class ReadOnlyFunctionCatalogueOnServer : public ReadOnlyModeOnServer {};

TEST_P(ReadOnlyFunctionCatalogueOnServer, FollowsCreateAndDropOutsideReadOnlyMode) {
    prepare();
    const auto refused = [&](const char* sql) {
        try {
            user_->run(names_(QString::fromUtf8(sql)), true);
            return false;
        } catch (const VirelException& e) {
            return e.hasCode(readOnlyRefusalCode());
        }
    };
    // Made by another session: this one has not read it.
    exec(*admin_, "CREATE FUNCTION {fn}() RETURNS int STABLE LANGUAGE sql AS 'SELECT 1'");
    EXPECT_TRUE(refused("SELECT {fn}()"));
    exec(*user_, "CREATE OR REPLACE FUNCTION {fn}() RETURNS int STABLE LANGUAGE sql AS 'SELECT 2'");
    EXPECT_FALSE(refused("SELECT {fn}()"));
    exec(*user_, "CREATE OR REPLACE FUNCTION {fn}() RETURNS int VOLATILE LANGUAGE sql AS 'SELECT 3'");
    EXPECT_TRUE(refused("SELECT {fn}()"));
    exec(*user_, "DROP FUNCTION {fn}()");
    EXPECT_TRUE(refused("SELECT {fn}()"));
    finish();
}

// MariaDB needs no catalogue: it calls only the fixed list of reading built-ins.
INSTANTIATE_TEST_SUITE_P(Postgres, ReadOnlyFunctionCatalogueOnServer, ::testing::Values(SqlDialect::postgres));

INSTANTIATE_TEST_SUITE_P(Dialects, ReadOnlyModeOnServer, ::testing::Values(SqlDialect::postgres, SqlDialect::mysql),
                         [](const auto& info) {
                             return info.param == SqlDialect::postgres ? std::string("Postgres") : std::string("Mysql");
                         });

}  // namespace
}  // namespace virel::test
