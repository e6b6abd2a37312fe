/*
 * Supplies the PostgreSQL tests with server settings from the environment, a thin libpq connection
 * that does not depend on the adapter, and the fixture that ties them together. SetUp opens the
 * admin connection, creates a schema with a random name and connects an adapter; TearDown undoes
 * this in an order that avoids waiting on locks. For tests of running statements, a further
 * session holds a table lock while admin watches the server's activity view.
 */
#include "tests/data/adapters/postgres/support/pg_test_env.h"

#include "app/core/errors/virel_exception.h"
#include "tests/support/coro.h"
#include "tests/support/require_env.h"

#include <QRandomGenerator>

#include <stdexcept>
#include <string>
#include <vector>

namespace virel::test {

PgServer PgServer::tls() {
    return {requireEnv("VIREL_TEST_PG_HOST"), requireEnv("VIREL_TEST_PG_PORT").toInt(),
            requireEnv("VIREL_TEST_PG_USER"), requireEnv("VIREL_TEST_PG_PASSWORD"), requireEnv("VIREL_TEST_PG_DB")};
}

PgServer PgServer::plain() {
    return {requireEnv("VIREL_TEST_PG_PLAIN_HOST"), requireEnv("VIREL_TEST_PG_PLAIN_PORT").toInt(),
            requireEnv("VIREL_TEST_PG_PLAIN_USER"), requireEnv("VIREL_TEST_PG_PLAIN_PASSWORD"),
            requireEnv("VIREL_TEST_PG_PLAIN_DB")};
}

QString argumentMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const ArgumentError& e) {
        return e.message();
    }
    return QStringLiteral("<no argument error>");
}

// The digits come out in lower case, so a name with a lower-case prefix can stand in SQL without
// quotes, as the schema name does.
QString uniqueName(const QString& prefix) {
    return prefix + QString::number(QRandomGenerator::global()->generate64(), 16);
}

// The port alone tells the two servers apart, so they must not share one, even on different hosts.
BarePg::BarePg(const PgServer& server, const QString& database) {
    const bool tls = server.port == PgServer::tls().port;
    const QByteArray host = server.host.toUtf8(), port = QByteArray::number(server.port), user = server.user.toUtf8(),
                     password = server.password.toUtf8(),
                     db = (database.isEmpty() ? server.database : database).toUtf8();
    const char* keys[] = {"host", "port", "user", "password", "dbname", "sslmode", "sslrootcert", nullptr};
    // Runs parallel to keys, and both end in a null. The certificate path cannot exist, which
    // keeps libpq from picking up a root certificate in the user's home and checking the server
    // against it.
    const char* values[] = {host.constData(),     port.constData(), user.constData(),
                            password.constData(), db.constData(),   tls ? "require" : "disable",
                            "/dev/null/none",     nullptr};
    conn_ = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn_) != CONNECTION_OK) {
        // Copied first, because PQfinish frees the text. The connection is closed here since a
        // constructor that throws gets no destructor call.
        const std::string message = PQerrorMessage(conn_);
        PQfinish(conn_);
        throw std::runtime_error(message);
    }
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
}

BarePg::~BarePg() { PQfinish(conn_); }

namespace {

// Frees a failed result before throwing; a good one stays with the caller, who has to clear it.
// COPY states count as failures.
void check(PGresult* r) {
    const ExecStatusType s = PQresultStatus(r);
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return;
    const std::string message = PQresultErrorMessage(r);
    PQclear(r);
    throw std::runtime_error(message);
}

}  // namespace

void BarePg::exec(const QString& sql) {
    PGresult* r = PQexec(conn_, sql.toUtf8().constData());
    check(r);
    PQclear(r);
}

QList<QStringList> BarePg::rows(const QString& sql, const QStringList& params) {
    // Owns the UTF-8 bytes that values points into, so it must live until PQexecParams returns.
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    for (const QString& p : params) texts.push_back(p.toUtf8());
    for (const QByteArray& t : texts) values.push_back(t.constData());
    PGresult* r =
        PQexecParams(conn_, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    check(r);
    QList<QStringList> out;
    for (int i = 0; i < PQntuples(r); ++i) {
        QStringList row;
        for (int c = 0; c < PQnfields(r); ++c) {
            row.append(PQgetisnull(r, i, c) ? QString() : QString::fromUtf8(PQgetvalue(r, i, c)));
        }
        out.append(row);
    }
    PQclear(r);
    return out;
}

QString BarePg::value(const QString& sql, const QStringList& params) {
    const QList<QStringList> r = rows(sql, params);
    if (r.isEmpty() || r[0].isEmpty()) throw std::runtime_error("no value from " + sql.toStdString());
    return r[0][0];
}

QString BarePg::literal(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    char* quoted = PQescapeLiteral(conn_, bytes.constData(), size_t(bytes.size()));
    const QString out = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return out;
}

QString BarePg::identifier(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    char* quoted = PQescapeIdentifier(conn_, bytes.constData(), size_t(bytes.size()));
    const QString out = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return out;
}

void PostgresAdapterTest::SetUp() {
    server = PgServer::tls();
    admin = std::make_unique<BarePg>(server);
    schema = uniqueName(QStringLiteral("t_"));
    admin->exec(QStringLiteral("CREATE SCHEMA ") + schema);
    adapter = connectedAdapter();
}

// Runs even when SetUp threw halfway, hence the tests for null.
void PostgresAdapterTest::TearDown() {
    // First, so that nothing below waits behind a statement still held.
    releaseHeld();
    // Closing the session ends any transaction a test left open, whose locks could otherwise block
    // the DROP SCHEMA.
    if (adapter) await(adapter->close());
    adapter.reset();
    if (admin) admin->exec(QStringLiteral("DROP SCHEMA IF EXISTS ") + schema + QStringLiteral(" CASCADE"));
}

std::unique_ptr<PostgresAdapter> PostgresAdapterTest::connectedAdapter() {
    auto a = std::make_unique<PostgresAdapter>(limits());
    await(a->connect(false, server.database, server.host, server.password, server.port, server.user));
    return a;
}

// Counts the other sessions whose current statement contains the marker. A statement waiting for a
// lock is still active, so held ones count too. The server keeps only the start of long texts, so
// the marker belongs near the front.
int PostgresAdapterTest::running(const QString& marker) {
    return admin
        ->value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND pid <> "
                               "pg_backend_pid() AND strpos(query, $1) > 0"),
                {marker})
        .toInt();
}

// Returns a SELECT that blocks until releaseHeld(): the exclusive lock conflicts even with plain
// reads. The first call creates the table and takes the lock; later calls reuse both. The marker
// is selected as a literal so that running() finds the text.
QString PostgresAdapterTest::heldStatement(const QString& marker) {
    const QString table = q(QStringLiteral("held"));
    if (!holder) {
        admin->exec(QStringLiteral("CREATE TABLE %1 (a int)").arg(table));
        holder = std::make_unique<BarePg>(server);
        holder->exec(QStringLiteral("BEGIN; LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
    }
    return QStringLiteral("SELECT count(*), '%1' FROM %2").arg(marker, table);
}

// The session's end ends its transaction and lets go of the lock.
void PostgresAdapterTest::releaseHeld() { holder.reset(); }

// A failed ASSERT leaves just this function; the calling test goes on with its next line.
void PostgresAdapterTest::waitForRunning(const QString& marker, int n) {
    ASSERT_TRUE(waitUntil([&] { return running(marker) == n; }, 60000))
        << n << " sessions running " << marker.toStdString() << " never seen; saw " << running(marker);
}

}  // namespace virel::test
