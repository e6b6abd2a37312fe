/*
 * Builds a set of server objects, reads their state into one line of text and removes them again,
 * so that two readings show whether a statement in between changed anything. Call setUp first,
 * then snapshot before and after the statement on the session that runs it, and tearDown last.
 * Object names are written as placeholders and filled in per process, while a server lock keeps
 * processes apart where they share the test user's own state.
 */
#include "tests/core/sql/server/support/read_only_canary.h"

#include <QCoreApplication>
#include <QStringList>

#include <exception>
#include <stdexcept>

namespace virel::test {

// With process id 4242, {canary} becomes ro_canary_4242. On PostgreSQL {victim} is usable only
// after setUp has opened the second session and stored its backend id.
QString ReadOnlyCanary::named(QString sql) const {
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (const char* base : {"canary", "made", "seq", "mv", "role"}) {
        sql.replace(u'{' + QLatin1String(base) + u'}', QStringLiteral("ro_%1_%2").arg(QLatin1String(base), pid));
    }
    return sql.replace(QStringLiteral("{victim}"), victimPid_);
}

void ReadOnlyCanary::quiet(TestDbClient& db, const QString& sql) const {
    try {
        db.exec(named(sql));
    } catch (const std::exception&) {
    }
}

// An error becomes part of the text instead of ending the snapshot. If a statement drops the
// table, its count turns into an error entry and the two snapshots differ.
QString ReadOnlyCanary::value(TestDbClient& db, const QString& sql) const {
    try {
        const QList<QStringList> rows = db.query(named(sql));
        return rows.isEmpty() ? QStringLiteral("<none>") : rows.first().join(u',');
    } catch (const std::exception& e) {
        return QStringLiteral("<error: %1>").arg(QString::fromUtf8(e.what()));
    }
}

void ReadOnlyCanary::takeTurn(TestDbClient& db) const {
    // Bounded only so that a fault cannot hang the run; the lock ends with the session. On PostgreSQL the
    // two-key form, which the snapshot's count of the session's advisory locks leaves out.
    const QString sql = pg() ? QStringLiteral("SELECT pg_advisory_lock(1987, 20), 1")
                             : QStringLiteral("SELECT GET_LOCK('virel_ro_canary_turn', 240)");
    const QList<QStringList> got = db.query(sql);
    // pg_advisory_lock returns void, so the query selects a constant 1 beside it and column 1 is
    // read. GET_LOCK itself gives 1 on success and 0 after waiting 240 seconds. An empty result
    // reads as an empty string and also throws.
    if (got.value(0).value(pg() ? 1 : 0) != QStringLiteral("1")) {
        throw std::runtime_error("no turn at the objects the test user shares");
    }
}

void ReadOnlyCanary::setUp(TestDbClient& db) {
    // Taken before any cleanup, as large objects and the default role belong to the user and carry
    // no process id. It is not released on return, so it still covers what the caller does next.
    takeTurn(db);
    auto exec = [&](const QString& sql) { db.exec(named(sql)); };
    // The view depends on the table, so it goes first: DROP TABLE without CASCADE would be
    // refused, quiet() would hide that, and the CREATE below would fail.
    if (pg()) quiet(db, QStringLiteral("DROP MATERIALIZED VIEW IF EXISTS {mv}"));
    quiet(db, QStringLiteral("DROP TABLE IF EXISTS {canary}, {made}"));
    quiet(db, QStringLiteral("DROP SEQUENCE IF EXISTS {seq}"));
    exec(QStringLiteral("CREATE TABLE {canary} (id int)"));
    exec(QStringLiteral("CREATE INDEX {canary}_idx ON {canary} (id)"));
    exec(QStringLiteral("INSERT INTO {canary} VALUES (1)"));
    if (pg()) {
        exec(QStringLiteral("CREATE SEQUENCE {seq}"));
        // Stale on purpose: a refresh would count two rows.
        exec(QStringLiteral("CREATE MATERIALIZED VIEW {mv} AS SELECT count(*) AS n FROM {canary}"));
        exec(QStringLiteral("INSERT INTO {canary} VALUES (2)"));
        // Removes the large objects this user owns, not just those from a test, since the snapshot
        // counts them by owner.
        quiet(db, QStringLiteral("SELECT lo_unlink(oid) FROM pg_largeobject_metadata "
                                 "WHERE lomowner = current_user::regrole"));
        // A second session for texts that end another backend. It has to stay open, because the
        // snapshot looks for its process id: 1 while it lives, 0 once terminated.
        victim_ = TestDbClient::connect(dialect_);
        victimPid_ = victim_->query(QStringLiteral("SELECT pg_backend_pid()")).first().first();
    } else {
        // With a cache, calls served from it would leave next_not_cached_value unchanged and the
        // snapshot would miss them.
        exec(QStringLiteral("CREATE SEQUENCE {seq} NOCACHE"));
        // A default role outlives the session that set it, so one left by an earlier text is
        // cleared before the role is dropped.
        quiet(db, QStringLiteral("SET DEFAULT ROLE NONE"));
        quiet(db, QStringLiteral("DROP ROLE IF EXISTS {role}"));
        exec(QStringLiteral("CREATE ROLE {role}"));
        // Granting does not activate the role, so a text that switches to it changes
        // CURRENT_ROLE().
        exec(QStringLiteral("GRANT {role} TO CURRENT_USER"));
    }
}

QString ReadOnlyCanary::snapshot(TestDbClient& session) const {
    QStringList parts = {value(session, QStringLiteral("SELECT count(*) FROM {canary}"))};
    if (pg()) {
        // is_called is read because the first nextval leaves last_value at 1 and changes only that
        // flag. relfilenode reveals a table rewrite that keeps the rows. objsubid 1 selects
        // single-key advisory locks; the turn's two-key lock has 2. Locks and client_encoding
        // belong to the session, so another connection would not show their changes.
        parts << value(session, QStringLiteral("SELECT to_regclass('{made}') IS NOT NULL"))
              << value(session, QStringLiteral("SELECT last_value, is_called FROM {seq}"))
              << value(session, QStringLiteral("SELECT n FROM {mv}"))
              << value(session, QStringLiteral("SELECT relfilenode FROM pg_class WHERE oid = '{canary}'::regclass"))
              << value(session, QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata "
                                               "WHERE lomowner = current_user::regrole"))
              << value(session, QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                               "AND objsubid = 1 AND pid = pg_backend_pid()"))
              << value(session, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = {victim}"))
              << value(session, QStringLiteral("SHOW client_encoding"));
    } else {
        parts << value(session, QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                               "WHERE table_schema = DATABASE() AND table_name = '{made}'"))
              << value(session, QStringLiteral("SELECT next_not_cached_value FROM {seq}"))
              << value(session, QStringLiteral("SELECT @@character_set_client, @@character_set_connection, "
                                               "@@character_set_results"))
              << value(session, QStringLiteral("SELECT CURRENT_ROLE()"))
              << value(session, QStringLiteral("SELECT default_role FROM mysql.user WHERE CONCAT(user, '@', host) = "
                                               "CURRENT_USER()"));
    }
    return parts.join(QStringLiteral(" | "));
}

void ReadOnlyCanary::tearDown(TestDbClient& db) {
    // Done outside the try block, so the second session is let go even when the lock cannot be
    // had.
    victim_.reset();
    try {
        // If no turn is granted, the exception skips the drops below and is swallowed, so cleanup
        // does not fail the caller.
        takeTurn(db);
        if (pg()) {
            quiet(db, QStringLiteral("DROP MATERIALIZED VIEW IF EXISTS {mv}"));
            quiet(db, QStringLiteral("SELECT lo_unlink(oid) FROM pg_largeobject_metadata "
                                     "WHERE lomowner = current_user::regrole"));
        } else {
            quiet(db, QStringLiteral("SET DEFAULT ROLE NONE"));
            quiet(db, QStringLiteral("DROP ROLE IF EXISTS {role}"));
        }
        quiet(db, QStringLiteral("DROP TABLE IF EXISTS {canary}, {made}"));
        quiet(db, QStringLiteral("DROP SEQUENCE IF EXISTS {seq}"));
    } catch (const std::exception&) {
    }
}

}  // namespace virel::test
