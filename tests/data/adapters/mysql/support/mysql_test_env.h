#pragma once

#include "app/data/adapters/mysql/mysql_adapter.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace virel::test {

// The MariaDB servers that scripts/test starts (scripts/lib/servers/mariadb.sh): the main one accepts TCP clients
// only over TLS, the plain one has no TLS at all. A missing variable fails the test.
struct MysqlServerEnv {
    QString host;
    int port = 0;
    int plainPort = 0;
    QString user;
    QString password;
    // A database that both servers have.
    QString sharedDatabase;

    static MysqlServerEnv load();
};

// A database of the test's own on the main server, dropped afterwards (tests run in parallel), an adapter
// connected to it and an admin adapter for setting up and looking on from a second session.
class MysqlAdapterTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Connects a new adapter to the test's database; port 0 is the main server.
    std::unique_ptr<MysqlAdapter> connectAdapter(bool allowInsecureFallback = false, int port = 0,
                                                 const QString& user = {}, const QString& password = {});
    // Runs SQL text through the admin adapter (in the test's database) and returns its result.
    VirelQueryResult admin(const QString& sql, int maxRows = MysqlAdapter::maxQueryRows);
    // The first cell of the admin query's first row as text.
    QString adminValue(const QString& sql);
    // The server's id of the adapter's session.
    qint64 connectionId(MysqlAdapter& a);
    // Waits until the server shows a statement running whose text starts with the given one.
    bool waitForRunning(const QString& statementStart);
    // A statement that runs until releaseHeld(): it waits for a lock that a session of the test's own holds
    // (named after the test's database, so no other test waits for it), so that a check made while it runs
    // never depends on how long it would take by itself. It starts with kHeldStatementStart.
    QString heldStatement();
    void releaseHeld();
    static inline const QString kHeldStatementStart = QStringLiteral("SELECT GET_LOCK(");

    MysqlServerEnv env;
    QString database;
    std::unique_ptr<MysqlAdapter> adminAdapter;
    std::unique_ptr<MysqlAdapter> adapter;
    std::unique_ptr<MysqlAdapter> holder;
};

// The rows of a result as lists of text, for comparing.
QList<QStringList> rowTexts(const DbCellRows& rows);

}  // namespace virel::test
