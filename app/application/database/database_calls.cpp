/*
 * Sends each database operation to the adapter that the session handle holds. Every coroutine
 * tries the handle as one adapter type after another, awaits the matching call and returns its
 * result; a handle that fits none of them ends in a StateError. There is no state here between
 * calls: the handle and arguments are taken by value and live in the coroutine until it finishes.
 * The adapters order their parameters differently, so each branch must be matched against its own
 * adapter.
 */
#include "app/application/database/database_calls.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/sql/sql_guard.h"
#include "app/data/adapters/mysql/mysql_adapter.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "app/data/adapters/redis/redis_adapter.h"

namespace virel {
namespace {

// Thrown inside coroutines, so the caller meets it when awaiting the task, not when making the
// call.
StateError notReady() { return StateError(QStringLiteral("会话尚未就绪")); }

// Null when the handle holds another alternative, and also when it holds a null PostgreSQL
// pointer, so callers need a single test for both. The returned copy shares ownership and keeps
// the adapter alive during an await.
std::shared_ptr<PostgresAdapter> postgresOf(const SessionHandle& handle) {
    const auto* pg = std::get_if<std::shared_ptr<PostgresAdapter>>(&handle);
    return pg ? *pg : nullptr;
}

std::shared_ptr<MysqlAdapter> mysqlOf(const SessionHandle& handle) {
    const auto* my = std::get_if<std::shared_ptr<MysqlAdapter>>(&handle);
    return my ? *my : nullptr;
}

std::shared_ptr<RedisAdapter> redisOf(const SessionHandle& handle) {
    const auto* redis = std::get_if<std::shared_ptr<RedisAdapter>>(&handle);
    return redis ? *redis : nullptr;
}

}  // namespace

// A handle whose adapter pointer is null counts as none, because the helpers return null for it.
DatabaseKind databaseKindOf(const SessionHandle& handle) {
    if (postgresOf(handle)) return DatabaseKind::postgres;
    if (mysqlOf(handle)) return DatabaseKind::mysql;
    if (redisOf(handle)) return DatabaseKind::redis;
    return DatabaseKind::none;
}

// What a root is depends on the kind: a schema for PostgreSQL, a database for MySQL, a key for
// Redis. The other calls take such a PostgreSQL or MySQL root back as their root argument.
QCoro::Task<QStringList> databaseListRoots(SessionHandle handle, QueryCancelToken token) {
    if (std::shared_ptr<PostgresAdapter> pg = postgresOf(handle)) {
        QCoro::Task<QStringList> listing = pg->listSchemas(token);
        co_return co_await std::move(listing);
    }
    if (std::shared_ptr<MysqlAdapter> my = mysqlOf(handle)) {
        QCoro::Task<QStringList> listing = my->listDatabases(token);
        co_return co_await std::move(listing);
    }
    if (std::shared_ptr<RedisAdapter> redis = redisOf(handle)) {
        QCoro::Task<QStringList> listing = redis->scanKeys(token);
        co_return co_await std::move(listing);
    }
    throw notReady();
}

QCoro::Task<QStringList> databaseListTables(SessionHandle handle, QString root, QueryCancelToken token) {
    if (std::shared_ptr<PostgresAdapter> pg = postgresOf(handle)) {
        QCoro::Task<QStringList> listing = pg->listTables(token, root);
        co_return co_await std::move(listing);
    }
    if (std::shared_ptr<MysqlAdapter> my = mysqlOf(handle)) {
        QCoro::Task<QStringList> listing = my->listTables(root, token);
        co_return co_await std::move(listing);
    }
    // Redis keys have no tables beneath them, so the answer is an empty list rather than an error,
    // and a tree over the roots can expand any kind in the same way.
    if (redisOf(handle)) co_return QStringList();
    throw notReady();
}

QCoro::Task<QList<DbColumnMeta>> databaseListColumns(SessionHandle handle, QString root, QString table,
                                                     QueryCancelToken token) {
    if (std::shared_ptr<PostgresAdapter> pg = postgresOf(handle)) {
        QCoro::Task<QList<DbColumnMeta>> listing = pg->listColumns(root, table, token);
        co_return co_await std::move(listing);
    }
    if (std::shared_ptr<MysqlAdapter> my = mysqlOf(handle)) {
        QCoro::Task<QList<DbColumnMeta>> listing = my->listColumns(root, table, token);
        co_return co_await std::move(listing);
    }
    // A Redis handle ends here too, since columns exist for the two SQL kinds alone.
    throw notReady();
}

QCoro::Task<DbTableMeta> databaseTableMeta(SessionHandle handle, QString root, QString table, QueryCancelToken token) {
    if (std::shared_ptr<PostgresAdapter> pg = postgresOf(handle)) {
        QCoro::Task<DbTableMeta> reading = pg->tableMeta(root, table, token);
        co_return co_await std::move(reading);
    }
    if (std::shared_ptr<MysqlAdapter> my = mysqlOf(handle)) {
        QCoro::Task<DbTableMeta> reading = my->tableMeta(root, table, token);
        co_return co_await std::move(reading);
    }
    throw notReady();
}

// The moves in the first branch cannot harm the second, because each branch returns once entered.
// Take care with the order: root comes after offset for PostgreSQL but before the filters for
// MySQL, and swapping limit and offset, both int, would still compile.
QCoro::Task<DbBrowsePage> databaseBrowseTable(SessionHandle handle, QStringList knownColumns, QueryCancelToken token,
                                              bool withCount, QString root, QList<SqlColumnFilter> filters, int limit,
                                              int offset, QString table) {
    if (std::shared_ptr<PostgresAdapter> pg = postgresOf(handle)) {
        QCoro::Task<DbBrowsePage> browsing =
            pg->browseTable(std::move(knownColumns), token, withCount, std::move(filters), limit, offset, root, table);
        co_return co_await std::move(browsing);
    }
    if (std::shared_ptr<MysqlAdapter> my = mysqlOf(handle)) {
        QCoro::Task<DbBrowsePage> browsing =
            my->browseTable(std::move(knownColumns), token, withCount, root, std::move(filters), limit, offset, table);
        co_return co_await std::move(browsing);
    }
    throw notReady();
}

// The reverse of the table calls: Redis alone is accepted. Both permissions go on to the adapter's
// guarded command unchanged; they are neighbouring bools, so a swap would compile and exchange
// their meaning.
QCoro::Task<QVariant> databaseRedisCommand(SessionHandle handle, QStringList arguments, bool allowDangerous,
                                           bool allowWrite, QueryCancelToken token) {
    if (std::shared_ptr<RedisAdapter> redis = redisOf(handle)) {
        QCoro::Task<QVariant> sending = redis->commandGuarded(std::move(arguments), allowDangerous, allowWrite, token);
        co_return co_await std::move(sending);
    }
    throw notReady();
}

// Keys pick the row and changes hold the new values. Both are QVariantMap, so the compiler would
// not notice them exchanged; PostgreSQL takes keys first, MySQL takes root first.
QCoro::Task<qint64> databaseUpdateRow(SessionHandle handle, QString root, QString table, QVariantMap keys,
                                      QVariantMap changes) {
    if (std::shared_ptr<PostgresAdapter> pg = postgresOf(handle)) {
        QCoro::Task<qint64> writing = pg->updateRow(std::move(keys), root, table, std::move(changes));
        co_return co_await std::move(writing);
    }
    if (std::shared_ptr<MysqlAdapter> my = mysqlOf(handle)) {
        QCoro::Task<qint64> writing = my->updateRow(root, std::move(keys), table, std::move(changes));
        co_return co_await std::move(writing);
    }
    throw notReady();
}

// The count comes straight from the adapter and is not checked here, so a caller that expects
// exactly one row must compare it itself.
QCoro::Task<qint64> databaseDeleteRow(SessionHandle handle, QString root, QString table, QVariantMap keys) {
    if (std::shared_ptr<PostgresAdapter> pg = postgresOf(handle)) {
        QCoro::Task<qint64> writing = pg->deleteRow(std::move(keys), root, table);
        co_return co_await std::move(writing);
    }
    if (std::shared_ptr<MysqlAdapter> my = mysqlOf(handle)) {
        QCoro::Task<qint64> writing = my->deleteRow(root, std::move(keys), table);
        co_return co_await std::move(writing);
    }
    throw notReady();
}

QCoro::Task<qint64> databaseInsertRow(SessionHandle handle, QString root, QString table, QVariantMap values) {
    if (std::shared_ptr<PostgresAdapter> pg = postgresOf(handle)) {
        QCoro::Task<qint64> writing = pg->insertRow(root, table, std::move(values));
        co_return co_await std::move(writing);
    }
    if (std::shared_ptr<MysqlAdapter> my = mysqlOf(handle)) {
        QCoro::Task<qint64> writing = my->insertRow(root, table, std::move(values));
        co_return co_await std::move(writing);
    }
    throw notReady();
}

// The row limit and the read-only flag are passed on as given; this layer neither inspects the SQL
// nor trims the result.
QCoro::Task<VirelQueryResult> databaseQuery(SessionHandle handle, QString sql, QueryCancelToken token, int maxRows,
                                            bool readOnly) {
    if (std::shared_ptr<PostgresAdapter> pg = postgresOf(handle)) {
        QCoro::Task<VirelQueryResult> running = pg->query(std::move(sql), token, maxRows, readOnly);
        co_return co_await std::move(running);
    }
    if (std::shared_ptr<MysqlAdapter> my = mysqlOf(handle)) {
        QCoro::Task<VirelQueryResult> running = my->query(std::move(sql), token, maxRows, readOnly);
        co_return co_await std::move(running);
    }
    throw notReady();
}

// Each part is quoted by itself and the dot is put between them; quoting the joined text would
// turn it into one single name. Any kind other than postgres takes the MySQL form, redis and none
// included.
QString databaseQualifiedName(DatabaseKind kind, const QString& root, const QString& table) {
    if (kind == DatabaseKind::postgres) return SqlGuard::quotePgName(root) + u'.' + SqlGuard::quotePgName(table);
    return SqlGuard::quoteMysqlName(root) + u'.' + SqlGuard::quoteMysqlName(table);
}

}  // namespace virel
