#pragma once

#include "app/core/sql/sql_dialect.h"
#include "tests/core/sql/server/test_db_client.h"

#include <QString>

#include <memory>

namespace virel::test {

// The objects a hostile text could change, made afresh for each row, and a snapshot of them: table rows, a table
// SELECT ... INTO would make, a sequence, a materialised view, a table's storage, large objects, advisory locks,
// another session, the client's character set, the current and default role.
//
// ctest runs every case in a process of its own, all on one server: each process gets objects of its own. What
// the test user's sessions share (its large objects on PostgreSQL, its default role on MariaDB) stays theirs
// only by taking turns: a row holds a lock on the server from setUp until the session that made its objects
// closes.
class ReadOnlyCanary {
  public:
    explicit ReadOnlyCanary(SqlDialect dialect) : dialect_(dialect) {}

    // The text with the objects' names of this process, and {victim} the server pid of the victim session.
    QString named(QString sql) const;

    // Waits for the row's turn on db, then fresh objects made through db, and (PostgreSQL) a fresh victim session for
    // pg_terminate_backend.
    void setUp(TestDbClient& db);
    // Read on session, the one that runs the row: some parts (advisory locks, the client's character set, the
    // current role) belong to it.
    QString snapshot(TestDbClient& session) const;
    // Closes the victim session.
    void endRow() { victim_.reset(); }
    // Drops what setUp made, in a turn of its own on db; never fails.
    void tearDown(TestDbClient& db);

  private:
    bool pg() const { return dialect_ == SqlDialect::postgres; }
    // Statements whose failure is part of the story (a refused write, a text the server rejects).
    void quiet(TestDbClient& db, const QString& sql) const;
    // The first row joined by commas, "<none>", or the error.
    QString value(TestDbClient& db, const QString& sql) const;
    void takeTurn(TestDbClient& db) const;

    SqlDialect dialect_;
    std::unique_ptr<TestDbClient> victim_;
    QString victimPid_ = QStringLiteral("0");
};

}  // namespace virel::test
