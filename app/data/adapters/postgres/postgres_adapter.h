#pragma once

#include "app/core/async/query_cancel_token.h"
#include "app/core/sql/filter/sql_column_filter.h"
#include "app/data/adapters/db/db_browse_page.h"
#include "app/data/adapters/db/db_column_meta.h"
#include "app/data/adapters/db/db_table_meta.h"
#include "app/data/adapters/db/virel_query_result.h"
#include "app/data/adapters/postgres/postgres_limits.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace virel {

struct PostgresAdapterState;

// One live PostgreSQL connection, and the handle of a PostgreSQL session: the database screen calls it
// directly. Connects with TLS (encryption without a certificate check) and falls back to plaintext only when
// the user allowed it; runs the SQL tab's text guarded by row, cell and length caps; reads the catalogue;
// browses a table page by page; edits single rows. Every statement it builds binds its values as parameters,
// and every name it puts into SQL text is checked and quoted first.
//
// Call from the UI thread only. The connection's blocking work runs on a thread of its own, one statement at a
// time in call order. The adapter may be destroyed while operations are still on their way: they keep what
// they need alive and end with the connection's error.
//
// Operations that need a connection fail with StateError "PostgreSQL not connected" when there is none: before
// connect, after close or a failed connect, and while an interrupt reconnects. A missing token means the
// operation makes its own, which nobody can cancel; a cancelled token fails the operation with
// VirelException("已取消", "cancelled"), though the statement itself goes on (interrupt stops it). Server and
// client errors arrive as PostgresError.
class PostgresAdapter {
  public:
    explicit PostgresAdapter(PostgresLimits limits = {});
    ~PostgresAdapter();
    PostgresAdapter(const PostgresAdapter&) = delete;
    PostgresAdapter& operator=(const PostgresAdapter&) = delete;

    // Fails with StateError "PostgreSQL TLS 连接失败。可在设置中开启「允许数据库明文 TLS 回退」后重试。", a line
    // feed and the cause when TLS fails and the fallback is not allowed; with it, a failure of the plaintext
    // attempt arrives as it is. A connection the adapter already held is closed.
    QCoro::Task<void> connect(bool allowInsecureFallback, QString database, QString host, QString password, int port,
                              QString username);

    // The user's text, unchanged but for the row limit of a single SELECT (SqlGuard::enforceSelectLimit),
    // through the simple protocol. rowLimit is clamped to 1..5000 and holds however the text asks for rows.
    // Texts over 262144 characters fail with ArgumentError "SQL 过长，已拒绝执行". With readOnly the text must
    // pass SqlGuard::readOnlyVerdict under the database's function catalogue (read at connect, and again after
    // a text outside read-only mode that creates, drops or alters something); otherwise nothing is sent and
    // the query fails with VirelException("只读模式：" and the reason, "read_only"). A text that passes runs
    // inside BEGIN READ ONLY, rolled back afterwards whatever the outcome, and the session is then reset
    // (DISCARD ALL) and given its own settings again; in an open transaction of the session that cannot be,
    // and the query fails with a StateError saying so.
    QCoro::Task<VirelQueryResult> query(QString sql, std::optional<QueryCancelToken> token, int rowLimit,
                                        bool readOnly = false);

    // Every schema and table name as the server keeps it (each later quoted whole where it is put into SQL).
    QCoro::Task<QStringList> listSchemas(std::optional<QueryCancelToken> token);
    QCoro::Task<QStringList> listTables(std::optional<QueryCancelToken> token, QString schema);
    QCoro::Task<QList<DbColumnMeta>> listColumns(QString schema, QString table,
                                                 std::optional<QueryCancelToken> cancel = std::nullopt);
    QCoro::Task<DbTableMeta> tableMeta(QString schema, QString table, std::optional<QueryCancelToken> token);
    QCoro::Task<QString> createTableSql(QString schema, QString table);

    // A page of at most 500 rows (limit clamped to 1..500, a negative offset taken as 0) under the filters, in
    // the server's order; with countWanted also the row count under the same filters. Filters may name only
    // allowedColumns.
    QCoro::Task<DbBrowsePage> browseTable(QStringList allowedColumns, std::optional<QueryCancelToken> token,
                                          bool countWanted, QList<SqlColumnFilter> filters, int limit, int offset,
                                          QString schema, QString table);

    // Each changes at most one row: the first the keys match. Maps are column name to value. Return the
    // number of rows changed.
    QCoro::Task<qint64> updateRow(QVariantMap keys, QString schema, QString table, QVariantMap changes);
    QCoro::Task<qint64> deleteRow(QVariantMap keys, QString schema, QString table);
    QCoro::Task<qint64> insertRow(QString schema, QString table, QVariantMap values);

    // Drops the connection at once (operations from now on fail with "PostgreSQL not connected", statements
    // still queued on it fail with "Connection closed", the running one is cancelled on the server), then
    // opens the last endpoint once more, unless a reconnect already runs. Never fails; a failed reconnect is
    // logged and leaves the adapter not connected.
    QCoro::Task<void> interrupt();

    // True while an interrupt reconnects; false without an open connection; with light true without asking
    // the server. Otherwise true when the connection is busy with another statement (alive, just busy) or
    // answers "SELECT 1" in time.
    QCoro::Task<bool> ping(bool light);

    // Closes the connection and waits until it is closed; the endpoint stays.
    QCoro::Task<void> close();

    // Whether the live connection is encrypted; false without one.
    bool usesTls() const;
    // Whether an interrupt is reconnecting right now.
    bool isReconnecting() const;

  private:
    std::shared_ptr<PostgresAdapterState> state_;
};

}  // namespace virel
