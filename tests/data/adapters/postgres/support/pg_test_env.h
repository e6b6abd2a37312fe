#pragma once

#include "app/data/adapters/postgres/postgres_adapter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace virel::test {

// One of the two clusters scripts/test starts (scripts/lib/servers/postgres.sh). A missing variable fails the
// test.
struct PgServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database;

    // ssl=on, password logins only over TLS.
    static PgServer tls();
    // ssl=off.
    static PgServer plain();
};

// A bare libpq session, for setting up what a test needs and for watching the server from outside the
// adapter. Failures throw std::runtime_error with the server's message.
class BarePg {
  public:
    // sslmode "require" with no root certificate file on the TLS cluster, "disable" on the plain one.
    explicit BarePg(const PgServer& server, const QString& database = {});
    ~BarePg();
    BarePg(const BarePg&) = delete;
    BarePg& operator=(const BarePg&) = delete;

    // Every statement of the text, results dropped.
    void exec(const QString& sql);
    // One statement with $n text parameters; cells as text, NULL as a null QString.
    QList<QStringList> rows(const QString& sql, const QStringList& params = {});
    // The first cell of the first row.
    QString value(const QString& sql, const QStringList& params = {});
    QString literal(const QString& text);
    QString identifier(const QString& text);

  private:
    PGconn* conn_ = nullptr;
};

// A schema of the test's own on the TLS cluster (dropped afterwards, with whatever the test made in it), the
// bare session that made it, and an adapter connected to the cluster.
class PostgresAdapterTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The adapter's limits; tests of time limits shorten them.
    virtual PostgresLimits limits() const { return {}; }

    // A new adapter connected to the TLS cluster as the test user.
    std::unique_ptr<PostgresAdapter> connectedAdapter();
    // schema + "." + name
    QString q(const QString& name) const { return schema + QLatin1Char('.') + name; }
    // Waits (for the server, not for a time) until the bare session sees exactly n sessions running a
    // statement that contains marker; fails the test after a generous bound.
    void waitForRunning(const QString& marker, int n);
    int running(const QString& marker);
    // A statement, holding marker, that runs until releaseHeld(): it waits for a lock on a table of the test's
    // schema that a session of the test's own holds, so that a check made while it runs never depends on how
    // long it would take by itself.
    QString heldStatement(const QString& marker);
    void releaseHeld();

    PgServer server;
    std::unique_ptr<BarePg> admin;
    std::unique_ptr<BarePg> holder;
    QString schema;
    std::unique_ptr<PostgresAdapter> adapter;
};

// The message of the ArgumentError the call fails with, or a text saying there was none.
QString argumentMessage(const std::function<void()>& call);

// A name no other test process picks: prefix + 16 random hex digits (names are cut at 63 bytes).
QString uniqueName(const QString& prefix);

}  // namespace virel::test
