#pragma once

#include "app/core/async/query_cancel_token.h"
#include "app/core/sql/filter/sql_column_filter.h"
#include "app/data/adapters/db/db_browse_page.h"
#include "app/data/adapters/db/db_column_meta.h"
#include "app/data/adapters/db/db_connection_slot.h"
#include "app/data/adapters/db/db_endpoint.h"
#include "app/data/adapters/db/db_table_meta.h"
#include "app/data/adapters/db/virel_query_result.h"
#include "app/data/adapters/mysql/mysql_session.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace virel {

// One live MySQL (or MariaDB) connection, and at the same time the handle of a MySQL session: the database screen
// calls it directly. It connects with TLS and falls back to plaintext only when the user allowed it; runs the
// user's SQL unchanged and row-capped; reads the catalogue; browses a table page by page with filters; and edits
// single rows. Every statement it builds itself binds its values as parameters, and every name it puts into SQL
// is checked and quoted with backticks. The database plays the part of PostgreSQL's schema.
//
// All operations are called on the UI thread and awaited there; the blocking client work runs on the
// connection's own thread. Without a connection (before connect, after close, during the reconnect of an
// interrupt) they fail with the state error "MySQL not connected". A missing token means the operation makes its
// own, which nobody can cancel.
class MysqlAdapter {
  public:
    static constexpr int defaultMaxRows = 1000;
    static constexpr int maxQueryRows = 5000;
    static constexpr int maxPageRows = 500;

    // loginLimit bounds each connect on its own socket, the login after the server's greeting included (tests
    // shorten it).
    explicit MysqlAdapter(std::chrono::milliseconds loginLimit = MysqlConnection::defaultLoginLimit);
    ~MysqlAdapter();
    MysqlAdapter(const MysqlAdapter&) = delete;
    MysqlAdapter& operator=(const MysqlAdapter&) = delete;

    // TLS (encrypted, the server's certificate unchecked) first; plaintext only with allowInsecureFallback.
    QCoro::Task<void> connect(bool allowInsecureFallback, QString database, QString host, QString password, int port,
                              QString username);

    // The user's SQL text, unchanged but for the row limit of a single SELECT (SqlGuard::enforceSelectLimit), at
    // most maxRows (1..5000) rows kept. With readOnly the text must pass SqlGuard::readOnlyVerdict, or nothing is
    // sent and the query fails with VirelException("只读模式：" and the reason, "read_only"); a text that passes
    // runs alone (multi-statements off) in a session set to read-only transactions, inside START TRANSACTION
    // READ ONLY, rolled back afterwards whatever the outcome, and the session is then reset and given the
    // connect's settings again. Raced against the token and 60 s.
    QCoro::Task<VirelQueryResult> query(QString sql, std::optional<QueryCancelToken> token,
                                        int maxRows = defaultMaxRows, bool readOnly = false);

    // SHOW DATABASES: every name, each later quoted whole where it is put into SQL text.
    QCoro::Task<QStringList> listDatabases(std::optional<QueryCancelToken> token);
    // The database's base tables, every name; ArgumentError "非法数据库名" for a name that cannot be one
    // (empty, over 128 characters, a NUL).
    QCoro::Task<QStringList> listTables(QString database, std::optional<QueryCancelToken> token);
    QCoro::Task<QList<DbColumnMeta>> listColumns(QString database, QString table,
                                                 std::optional<QueryCancelToken> token = std::nullopt);
    QCoro::Task<DbTableMeta> tableMeta(QString database, QString table, std::optional<QueryCancelToken> token);
    // The server's SHOW CREATE TABLE text; StateError "无法获取建表语句" when it gives no row.
    QCoro::Task<QString> createTableSql(QString database, QString table);

    // One page: limit clamped to 1..500, offset at least 0; the filters' columns must be among allowedColumns.
    // With countWanted the page carries the filtered row count.
    QCoro::Task<DbBrowsePage> browseTable(QStringList allowedColumns, std::optional<QueryCancelToken> token,
                                          bool countWanted, QString database, QList<SqlColumnFilter> filters, int limit,
                                          int offset, QString table);

    // Single-row edits (at most one row changes); each returns the affected-row count.
    QCoro::Task<qint64> updateRow(QString database, QVariantMap keys, QString table, QVariantMap changes);
    QCoro::Task<qint64> deleteRow(QString database, QVariantMap keys, QString table);
    QCoro::Task<qint64> insertRow(QString database, QString table, QVariantMap values);

    // Drops the connection at once (a statement still running on it fails), then opens the same endpoint once
    // more. Never fails; a failed reconnect is only logged.
    QCoro::Task<void> interrupt();
    // Whether the session is alive: true while an interrupt reconnects and while the connection is busy; light
    // answers without asking the server, otherwise "SELECT 1" must return within 3 s.
    QCoro::Task<bool> ping(bool light);
    // Closes the connection and waits until it is freed. The endpoint stays.
    QCoro::Task<void> close();
    // Whether an interrupt is reconnecting right now.
    bool isReconnecting() const;

  private:
    using Slot = DbConnectionSlot<MysqlSession>;

    std::shared_ptr<Slot> slot_;
    std::optional<DbEndpoint> endpoint_;
    std::chrono::milliseconds loginLimit_;
};

}  // namespace virel
