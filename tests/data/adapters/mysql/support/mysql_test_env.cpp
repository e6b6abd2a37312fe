#include "tests/data/adapters/mysql/support/mysql_test_env.h"

#include "app/data/adapters/db/db_worker_connection.h"
#include "tests/support/coro.h"
#include "tests/support/require_env.h"

#include <QUuid>

#include <chrono>

namespace virel::test {

MysqlServerEnv MysqlServerEnv::load() {
    MysqlServerEnv e;
    e.host = requireEnv("VIREL_TEST_MYSQL_HOST");
    e.port = requireEnv("VIREL_TEST_MYSQL_PORT").toInt();
    e.plainPort = requireEnv("VIREL_TEST_MYSQL_PLAIN_PORT").toInt();
    e.user = requireEnv("VIREL_TEST_MYSQL_USER");
    e.password = requireEnv("VIREL_TEST_MYSQL_PASSWORD");
    e.sharedDatabase = requireEnv("VIREL_TEST_MYSQL_DB");
    return e;
}

void MysqlAdapterTest::SetUp() {
    env = MysqlServerEnv::load();
    database = QStringLiteral("vt_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    adminAdapter = std::make_unique<MysqlAdapter>();
    await(adminAdapter->connect(false, QString(), env.host, env.password, env.port, env.user));
    await(adminAdapter->query(QStringLiteral("CREATE DATABASE ") + database + QStringLiteral(" CHARACTER SET utf8mb4"),
                              std::nullopt));
    await(adminAdapter->query(QStringLiteral("USE ") + database, std::nullopt));
    adapter = connectAdapter();
}

void MysqlAdapterTest::TearDown() {
    // First, so that nothing below waits behind a statement still held.
    releaseHeld();
    if (adapter) await(adapter->close());
    adapter.reset();
    if (adminAdapter) {
        await(adminAdapter->close());
        auto cleanup = std::make_unique<MysqlAdapter>();
        await(cleanup->connect(false, QString(), env.host, env.password, env.port, env.user));
        await(cleanup->query(QStringLiteral("DROP DATABASE IF EXISTS ") + database, std::nullopt));
        await(cleanup->close());
    }
    adminAdapter.reset();
    // Every connection a test opened is closed and freed before the process ends.
    EXPECT_TRUE(DbWorkerConnection::waitUntilAllClosed(std::chrono::seconds(15)));
}

std::unique_ptr<MysqlAdapter> MysqlAdapterTest::connectAdapter(bool allowInsecureFallback, int port,
                                                               const QString& user, const QString& password) {
    auto a = std::make_unique<MysqlAdapter>();
    await(a->connect(allowInsecureFallback, database, env.host, user.isEmpty() ? env.password : password,
                     port ? port : env.port, user.isEmpty() ? env.user : user));
    return a;
}

VirelQueryResult MysqlAdapterTest::admin(const QString& sql, int maxRows) {
    return await(adminAdapter->query(sql, std::nullopt, maxRows));
}

QString MysqlAdapterTest::adminValue(const QString& sql) {
    const VirelQueryResult r = admin(sql);
    if (r.rows.isEmpty() || r.rows.first().isEmpty()) return {};
    return r.rows.first().first().toString();
}

qint64 MysqlAdapterTest::connectionId(MysqlAdapter& a) {
    const VirelQueryResult r = await(a.query(QStringLiteral("SELECT CONNECTION_ID()"), std::nullopt));
    return r.rows.value(0).value(0).toLongLong();
}

bool MysqlAdapterTest::waitForRunning(const QString& statementStart) {
    // The processlist shows every session of the server, and tests running beside this one send the same
    // statements: only a session in this test's own database counts.
    const QString probe = QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist WHERE db = '") +
                          QString(database).replace(u'\'', QStringLiteral("''")) + QStringLiteral("' AND info LIKE '") +
                          QString(statementStart).replace(u'\'', QStringLiteral("''")) + QStringLiteral("%'");
    // Bounded only so that a fault cannot hang the run.
    return waitUntil([&] { return adminValue(probe).toInt() > 0; }, 60000);
}

QString MysqlAdapterTest::heldStatement() {
    const QString lock = QStringLiteral("'") + database + QStringLiteral("'");
    if (!holder) {
        holder = std::make_unique<MysqlAdapter>();
        await(holder->connect(false, QString(), env.host, env.password, env.port, env.user));
        const VirelQueryResult taken =
            await(holder->query(QStringLiteral("SELECT GET_LOCK(%1, 0)").arg(lock), std::nullopt));
        EXPECT_EQ(taken.rows.value(0).value(0).toString(), QStringLiteral("1")) << "the lock was not free";
    }
    // The wait's own bound is a year: it ends by the release, or by the statement being stopped.
    return kHeldStatementStart + lock + QStringLiteral(", 31536000)");
}

void MysqlAdapterTest::releaseHeld() {
    if (!holder) return;
    // The session's end lets go of its lock.
    await(holder->close());
    holder.reset();
}

QList<QStringList> rowTexts(const DbCellRows& rows) {
    QList<QStringList> out;
    for (const DbCellRow& row : rows) {
        QStringList texts;
        for (const DbCell& c : row) texts.append(c.isNull() ? QStringLiteral("<null>") : c.toString());
        out.append(texts);
    }
    return out;
}

}  // namespace virel::test
