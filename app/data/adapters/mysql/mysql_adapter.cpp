/*
 * Runs the adapter's MySQL operations: a statement is checked or built first, then queued as a job
 * on the session held by the shared slot, and its result is awaited. SQL from the caller goes
 * through the text path, with a row cap and an optional read-only check. The adapter's own
 * statements run as prepared jobs with named parameters; reads race against a limit and the token,
 * row edits and the CREATE text do not. Connect, close and the destructor each start a new slot
 * epoch, so a session opened for an older one is closed, not installed.
 */
#include "app/data/adapters/mysql/mysql_adapter.h"

#include "app/core/async/first_of.h"
#include "app/core/logging/virel_logger.h"
#include "app/core/sql/filter/sql_filter_builder.h"
#include "app/core/sql/sql_guard.h"
#include "app/core/sql/sql_param_translator.h"
#include "app/data/adapters/db/cancel_flag.h"
#include "app/data/adapters/db/db_statement_race.h"
#include "app/data/adapters/db/read_only_refusal.h"
#include "app/data/adapters/db/sql_text_limit.h"
#include "app/data/adapters/mysql/mysql_catalog_rows.h"
#include "app/data/adapters/mysql/mysql_row_statements.h"
#include "app/data/adapters/mysql/mysql_statement.h"
#include "app/data/adapters/mysql/mysql_text_query.h"

#include <QElapsedTimer>

#include <errmsg.h>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>

namespace virel {
namespace {

using namespace std::chrono_literals;
using Job = std::function<VirelQueryResult(MysqlConnection&)>;

const QString kTlsFailed = QStringLiteral("MySQL TLS 连接失败。可在设置中开启「允许数据库明文 TLS 回退」后重试。");
// Has to agree with the 60 s written into queryTimeoutMessage(), which is shown when this limit
// passes.
constexpr std::chrono::milliseconds kQueryLimit = 60s;
constexpr std::chrono::milliseconds kPingLimit = 3s;

// An invalid or null cell gives an empty string, so callers cannot tell NULL from empty text.
QString cellString(const DbCell& cell) {
    if (!cell.isValid() || cell.isNull()) return {};
    return cell.typeId() == QMetaType::QByteArray ? QString::fromUtf8(cell.toByteArray()) : cell.toString();
}

// The first cell of every row: every name the server keeps can be quoted whole, so all are listed.
QStringList catalogueNames(const VirelQueryResult& r) {
    QStringList out;
    for (const DbCellRow& row : r.rows) {
        const QString name = row.isEmpty() ? QString() : cellString(row.first());
        // A name that fails the check is left out without an error. listTables applies the same
        // check to its database, so every name listDatabases returns is accepted there.
        if (SqlGuard::isQuotableName(name)) out.append(name);
    }
    return out;
}

// Jobs are built outside the coroutines, and every awaited future or task is made in a statement of its own:
// g++ 12 destroys a capturing lambda (or another temporary) twice when it is part of a co_await expression.
Job textJob(const QString& sql, const MysqlTextOptions& options, std::shared_ptr<const std::atomic<bool>> cancel) {
    // The captured shared pointer keeps the flag alive for as long as the job exists, so the raw
    // pointer in the options stays valid even when the waiting caller has gone.
    return [sql, options, cancel](MysqlConnection& c) {
        MysqlTextOptions o = options;
        o.cancel = cancel.get();
        return runMysqlText(c, sql, o);
    };
}

Job preparedJob(const MysqlNamedSql& statement, bool capCells, qsizetype rowsExpected = 0) {
    // Translated before the job is queued, so the job carries finished SQL with its values and
    // needs nothing from the caller's objects.
    const PositionalSql positional =
        SqlParamTranslator::toPositional(statement.sql, SqlDialect::mysql, statement.params);
    return [positional, capCells, rowsExpected](MysqlConnection& c) {
        return runMysqlPrepared(c.handle(), positional, capCells, rowsExpected);
    };
}

// A real statement, so that success needs an answer from the server and not just an open socket.
std::function<void(MysqlConnection&)> pingJob() {
    return [](MysqlConnection& c) { c.run(QByteArrayLiteral("SELECT 1")); };
}

// A statement of the adapter's own, raced against the token and the catalogue limit of 60 s.
QCoro::Task<VirelQueryResult> runRaced(std::shared_ptr<MysqlSession> session, MysqlNamedSql statement,
                                       std::optional<QueryCancelToken> token, bool capCells,
                                       qsizetype rowsExpected = 0) {
    // A QCoro task starts at once, so the job is already queued when runRaced returns its task,
    // and time spent waiting behind other jobs counts against the limit.
    QFuture<VirelQueryResult> work = session->run(preparedJob(statement, capCells, rowsExpected));
    QCoro::Task<VirelQueryResult> raced = raceStatement(std::move(work), std::move(token));
    VirelQueryResult result = co_await std::move(raced);
    co_return result;
}

// A statement of the adapter's own without a time limit (row edits, the CREATE text).
QCoro::Task<VirelQueryResult> runUnbounded(std::shared_ptr<MysqlSession> session, MysqlNamedSql statement) {
    // A lost race only drops the result while the statement runs on. Under a limit, an edit
    // reported as timed out could still change the row afterwards.
    QFuture<VirelQueryResult> work = session->run(preparedJob(statement, false));
    VirelQueryResult result = co_await work;
    co_return result;
}

// The name becomes part of the SQL text, as an identifier cannot be bound as a parameter; callers
// pass the result of mysqlQualifiedName.
QCoro::Task<QString> createSqlOn(std::shared_ptr<MysqlSession> session, QString qualified) {
    QCoro::Task<VirelQueryResult> shown =
        runUnbounded(std::move(session), {QStringLiteral("SHOW CREATE TABLE ") + qualified, {}});
    const VirelQueryResult r = co_await std::move(shown);
    if (r.rows.isEmpty()) throw StateError(QStringLiteral("无法获取建表语句"));
    // The reply holds the table's name in column 0 and the CREATE text in column 1. value(1)
    // yields an invalid cell, and so an empty string, if the second column is absent.
    co_return cellString(r.rows.first().value(1));
}

// One connection attempt; a failed one is closed (and waited for) before its error passes on.
QCoro::Task<std::shared_ptr<MysqlSession>> openOnce(DbEndpoint endpoint, bool tls,
                                                    std::chrono::milliseconds loginLimit) {
    auto session = std::make_shared<MysqlSession>(QStringLiteral("mysql ") + endpoint.host);
    std::exception_ptr failure;
    try {
        QFuture<void> opened = session->open(endpoint, tls, loginLimit);
        co_await opened;
    } catch (...) {
        // Only stored here, because co_await is not allowed inside a catch block and the failed
        // session must still be waited for.
        failure = std::current_exception();
    }
    if (!failure) co_return session;
    session->close();
    QFuture<void> closed = session->closed();
    // With this wait, a plaintext retry starts only after the failed TLS session has finished
    // closing.
    co_await closed;
    std::rethrow_exception(failure);
}

// Tries TLS first and, if the endpoint allows it, once more without. Each attempt is given the
// whole loginLimit, so with 10 s the two together are allowed about 20 s.
QCoro::Task<std::shared_ptr<MysqlSession>> openEndpoint(DbEndpoint endpoint, std::chrono::milliseconds loginLimit) {
    logInfo(QStringLiteral("MySQL connecting %1@%2:%3").arg(endpoint.username, endpoint.host).arg(endpoint.port));
    std::exception_ptr tlsFailure;
    try {
        QCoro::Task<std::shared_ptr<MysqlSession>> encrypted = openOnce(endpoint, true, loginLimit);
        std::shared_ptr<MysqlSession> session = co_await std::move(encrypted);
        co_return session;
    } catch (const MysqlError& e) {
        // Only a failure of TLS itself (the server has none, the handshake failed) gets the TLS sentence and the
        // plaintext fallback; a refused login, an unknown database or an unreachable server keep their own text.
        if (e.number() != CR_SSL_CONNECTION_ERROR) throw;
        tlsFailure = std::current_exception();
    }
    // The advice comes first and the original error's text follows on a second line, so the cause
    // is not lost.
    if (!endpoint.allowInsecureFallback) throw StateError(kTlsFailed + u'\n' + errorText(tlsFailure));
    QCoro::Task<std::shared_ptr<MysqlSession>> plain = openOnce(endpoint, false, loginLimit);
    std::shared_ptr<MysqlSession> session = co_await std::move(plain);
    // Logged only once the plaintext session is open; a failed second attempt passes on its own
    // error instead.
    logWarn(QStringLiteral("MySQL connected WITHOUT TLS (explicit insecure fallback)"));
    co_return session;
}

}  // namespace

// Coroutines below copy what they need from the adapter before their first wait and touch nothing of it
// afterwards: the adapter may be gone by the time a wait ends.

MysqlAdapter::MysqlAdapter(std::chrono::milliseconds loginLimit)
    : slot_(std::make_shared<Slot>(MysqlSession::notConnected().message())), loginLimit_(loginLimit) {}

// The new epoch also covers a connect or reconnect still under way: it holds the slot itself, is
// refused by install() and closes its own session. Nothing is waited for here.
MysqlAdapter::~MysqlAdapter() {
    if (std::shared_ptr<MysqlSession> session = slot_->beginEpoch()) session->close();
}

QCoro::Task<void> MysqlAdapter::connect(bool allowInsecureFallback, QString database, QString host, QString password,
                                        int port, QString username) {
    const DbEndpoint endpoint{host, port, username, password, database, allowInsecureFallback};
    // Stored before the attempt, so interrupt() has an endpoint to open even when this connect
    // fails.
    endpoint_ = endpoint;
    std::shared_ptr<Slot> slot = slot_;
    // The old session leaves the slot before the new one is opened, so a failed connect leaves the
    // adapter not connected rather than on the previous server.
    if (std::shared_ptr<MysqlSession> previous = slot->beginEpoch()) previous->close();
    // Read after beginEpoch(), so it is this connect's own number. If it is 4 and a close during
    // the wait makes it 5, install(session, 4) returns false.
    const quint64 epoch = slot->epoch();
    QCoro::Task<std::shared_ptr<MysqlSession>> opening = openEndpoint(endpoint, loginLimit_);
    std::shared_ptr<MysqlSession> session = co_await std::move(opening);
    if (!slot->install(session, epoch)) {
        // A close or another connect came first.
        session->close();
        throw MysqlSession::notConnected();
    }
}

QCoro::Task<VirelQueryResult> MysqlAdapter::query(QString sql, std::optional<QueryCancelToken> token, int maxRows,
                                                  bool readOnly) {
    // Out-of-range values are adjusted, not refused: 0 becomes 1, and anything above maxQueryRows
    // becomes maxQueryRows.
    maxRows = std::clamp(maxRows, 1, maxQueryRows);
    checkSqlTextLength(sql);
    // The limit is applied before the read-only verdict, so the text that is judged is exactly the
    // text that is sent.
    const QString text = SqlGuard::enforceSelectLimit(sql, maxRows, SqlDialect::mysql);
    if (readOnly) requireReadOnlyVerdict(SqlGuard::readOnlyVerdict(text, SqlDialect::mysql, {}));
    // Fetched after the checks, so a refused text reports its own error even without a connection.
    std::shared_ptr<MysqlSession> session = slot_->require();
    const QueryCancelToken t = token.value_or(QueryCancelToken::none());
    MysqlTextOptions options;
    options.maxRows = maxRows;
    options.readOnly = readOnly;
    // One token serves two ends: the race stops the caller's wait, while the flag made from it
    // travels with the job to the connection.
    QFuture<VirelQueryResult> work = session->run(textJob(text, options, cancelFlag(t)));
    QCoro::Task<VirelQueryResult> raced = raceStatement(std::move(work), t, kQueryLimit, queryTimeoutMessage());
    VirelQueryResult result = co_await std::move(raced);
    co_return result;
}

QCoro::Task<QStringList> MysqlAdapter::listDatabases(std::optional<QueryCancelToken> token) {
    // Goes through query(), so its row cap and its timeout text apply here, unlike in the other
    // catalogue reads.
    QCoro::Task<VirelQueryResult> shown = query(QStringLiteral("SHOW DATABASES"), std::move(token));
    const VirelQueryResult r = co_await std::move(shown);
    co_return catalogueNames(r);
}

QCoro::Task<QStringList> MysqlAdapter::listTables(QString database, std::optional<QueryCancelToken> token) {
    if (!SqlGuard::isQuotableName(database)) throw ArgumentError(QStringLiteral("非法数据库名"));
    // BASE TABLE leaves views out, and ORDER BY 1 sorts by table name. The database is bound as
    // :db, not written into the text.
    QCoro::Task<VirelQueryResult> listed =
        runRaced(slot_->require(),
                 {QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = :db AND "
                                 "table_type = 'BASE TABLE' ORDER BY 1"),
                  {{QStringLiteral("db"), database}}},
                 std::move(token), false);
    const VirelQueryResult r = co_await std::move(listed);
    co_return catalogueNames(r);
}

QCoro::Task<QList<DbColumnMeta>> MysqlAdapter::listColumns(QString database, QString table,
                                                           std::optional<QueryCancelToken> token) {
    if (!SqlGuard::isQuotableName(database) || !SqlGuard::isQuotableName(table)) {
        throw ArgumentError(QStringLiteral("非法标识符"));
    }
    // Sorted by ordinal_position to keep the table's own column order. Both type columns are read
    // because data_type stands in when column_type is missing.
    QCoro::Task<VirelQueryResult> listed =
        runRaced(slot_->require(),
                 {QStringLiteral("SELECT column_name, data_type, is_nullable, column_key, column_default, extra, "
                                 "column_type FROM information_schema.columns WHERE table_schema = :db AND "
                                 "table_name = :tbl ORDER BY ordinal_position"),
                  {{QStringLiteral("db"), database}, {QStringLiteral("tbl"), table}}},
                 std::move(token), false);
    const VirelQueryResult r = co_await std::move(listed);
    co_return mysqlColumnMetas(r);
}

QCoro::Task<DbTableMeta> MysqlAdapter::tableMeta(QString database, QString table,
                                                 std::optional<QueryCancelToken> token) {
    const QString qualified = mysqlQualifiedName(database, table);
    std::shared_ptr<MysqlSession> session = slot_->require();
    // utc_offset is the session's distance from UTC in seconds, for example 7200 at UTC+2, read in
    // the same row as the create and update times.
    QCoro::Task<VirelQueryResult> read =
        runRaced(session,
                 {QStringLiteral("SELECT engine, table_type, table_collation, table_comment, table_rows, data_length, "
                                 "index_length, create_time, update_time, "
                                 "TIMESTAMPDIFF(SECOND, UTC_TIMESTAMP(), NOW()) AS utc_offset "
                                 "FROM information_schema.tables WHERE "
                                 "table_schema = :db AND table_name = :tbl LIMIT 1"),
                  {{QStringLiteral("db"), database}, {QStringLiteral("tbl"), table}}},
                 std::move(token), false);
    const VirelQueryResult r = co_await std::move(read);
    DbTableMeta meta = mysqlTableMeta(database, table, r);
    // No catalogue row means only schema and table are set, and no CREATE text is asked for.
    if (r.rows.isEmpty()) co_return meta;
    try {
        // The CREATE text is an extra: a failure leaves createSql unset and the other properties
        // are still returned. It uses the session taken at the start, not the slot.
        QCoro::Task<QString> created = createSqlOn(session, qualified);
        meta.createSql = co_await std::move(created);
    } catch (...) {
        meta.createSql.reset();
    }
    co_return meta;
}

QCoro::Task<QString> MysqlAdapter::createTableSql(QString database, QString table) {
    const QString qualified = mysqlQualifiedName(database, table);
    // Here the CREATE text is the whole answer, so a failure reaches the caller, unlike in
    // tableMeta.
    QCoro::Task<QString> created = createSqlOn(slot_->require(), qualified);
    QString text = co_await std::move(created);
    co_return text;
}

QCoro::Task<DbBrowsePage> MysqlAdapter::browseTable(QStringList allowedColumns, std::optional<QueryCancelToken> token,
                                                    bool countWanted, QString database, QList<SqlColumnFilter> filters,
                                                    int limit, int offset, QString table) {
    const QString qualified = mysqlQualifiedName(database, table);
    // A limit of 0 becomes 1 and an offset of -5 becomes 0.
    limit = std::clamp(limit, 1, maxPageRows);
    offset = std::max(offset, 0);
    SqlWhere where;
    QString wherePart;
    // The count and the page share this condition and its parameters, so the total matches the
    // filtered rows. Without filters both read the whole table.
    if (!filters.isEmpty()) {
        where = SqlFilterBuilder::build(allowedColumns, SqlDialect::mysql, filters);
        if (!where.text.isEmpty()) wherePart = QStringLiteral(" WHERE ") + where.text;
    }
    std::shared_ptr<MysqlSession> session = slot_->require();
    const QueryCancelToken t = token.value_or(QueryCancelToken::none());

    std::optional<qint64> total;
    if (countWanted) {
        QCoro::Task<VirelQueryResult> counting = runRaced(
            session, {QStringLiteral("SELECT COUNT(*) AS c FROM ") + qualified + wherePart, where.params}, t, false);
        const VirelQueryResult counted = co_await std::move(counting);
        // A cancel arriving as the count finishes may not win the race; testing again keeps the
        // page statement from being sent.
        if (t.isCancelled()) throw cancelledError();
        total = mysqlIntegerField(counted, u"c");
    }

    QVariantMap params = where.params;
    // insert() replaces an entry of the same name, so the filter's parameters must not be called
    // lim or off.
    params.insert(QStringLiteral("lim"), limit);
    params.insert(QStringLiteral("off"), offset);
    QElapsedTimer clock;
    // Started after the count, so elapsedMs covers the page read alone, including any wait in the
    // session's queue.
    clock.start();
    // The one prepared read here that caps its cells; the limit is passed along as the number of
    // rows to expect.
    QCoro::Task<VirelQueryResult> reading = runRaced(
        session,
        {QStringLiteral("SELECT * FROM ") + qualified + wherePart + QStringLiteral(" LIMIT :lim OFFSET :off"), params},
        t, true, limit);
    VirelQueryResult page = co_await std::move(reading);
    const qint64 elapsed = clock.elapsed();
    if (t.isCancelled()) throw cancelledError();

    DbBrowsePage out;
    out.columns = std::move(page.columns);
    out.rows = std::move(page.rows);
    // The adjusted offset and limit are returned, so the caller sees the values the page was
    // really read with.
    out.offset = offset;
    out.limit = limit;
    out.elapsedMs = elapsed;
    out.total = total;
    co_return out;
}

QCoro::Task<qint64> MysqlAdapter::updateRow(QString database, QVariantMap keys, QString table, QVariantMap changes) {
    MysqlNamedSql statement = mysqlUpdateRowSql(database, keys, table, changes);
    QCoro::Task<VirelQueryResult> updated = runUnbounded(slot_->require(), std::move(statement));
    const VirelQueryResult r = co_await std::move(updated);
    // A count of 0 is returned as it is and not treated as an error; the caller has to notice that
    // no row was affected.
    co_return r.affectedRows;
}

QCoro::Task<qint64> MysqlAdapter::deleteRow(QString database, QVariantMap keys, QString table) {
    MysqlNamedSql statement = mysqlDeleteRowSql(database, keys, table);
    // Like updateRow, this has no time limit and takes no token, so the caller waits for the
    // server's real outcome.
    QCoro::Task<VirelQueryResult> deleted = runUnbounded(slot_->require(), std::move(statement));
    const VirelQueryResult r = co_await std::move(deleted);
    co_return r.affectedRows;
}

QCoro::Task<qint64> MysqlAdapter::insertRow(QString database, QString table, QVariantMap values) {
    MysqlNamedSql statement = mysqlInsertRowSql(database, table, values);
    QCoro::Task<VirelQueryResult> inserted = runUnbounded(slot_->require(), std::move(statement));
    const VirelQueryResult r = co_await std::move(inserted);
    co_return r.affectedRows;
}

QCoro::Task<void> MysqlAdapter::interrupt() {
    // take() is used below instead of beginEpoch(): the epoch stays, the reconnect is marked as
    // belonging to it, and a later close or connect overtakes that reconnect by starting a new
    // one.
    std::shared_ptr<Slot> slot = slot_;
    // Taken first, so that every operation from now on fails at once instead of waiting on a closing connection;
    // what still waits on the old one fails as its socket goes down, and its queued jobs never run.
    if (std::shared_ptr<MysqlSession> old = slot->take()) old->abort();
    // Without an earlier connect there is nothing to open again.
    if (!endpoint_) co_return;
    const DbEndpoint endpoint = *endpoint_;
    // A second interrupt during the reconnect starts no further one, and a failure to open is
    // logged instead of thrown.
    QCoro::Task<void> reconnect = reconnectAfterInterrupt<MysqlSession>(
        slot, [endpoint, loginLimit = loginLimit_] { return openEndpoint(endpoint, loginLimit); },
        [](std::shared_ptr<MysqlSession> overtaken) { overtaken->close(); },
        QStringLiteral("MySQL reconnect after interrupt failed: "));
    co_await std::move(reconnect);
}

QCoro::Task<bool> MysqlAdapter::ping(bool light) {
    // Reported as alive, so that a health check does not take the gap during a reconnect for a
    // lost connection.
    if (slot_->isReconnecting()) co_return true;
    // current() instead of require(), because a missing session is an answer of false here and not
    // an error.
    std::shared_ptr<MysqlSession> session = slot_->current();
    if (!session || !session->isConnected()) co_return false;
    // A connection busy with a statement is alive; a probe queued behind it would only time out.
    if (light || session->isBusy()) co_return true;
    RaceLimits limits;
    limits.timeout = kPingLimit;
    try {
        QFuture<void> probe = session->run(pingJob());
        QCoro::Task<void> raced = firstOf(std::move(probe), limits);
        co_await std::move(raced);
    } catch (...) {
        // Whatever goes wrong, be it the 3 s limit, a server error or a closed session, counts as
        // not alive; the cause is not passed on.
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> MysqlAdapter::close() {
    // The epoch advances even when no session is held, so a connect still under way cannot install
    // its session after this close.
    std::shared_ptr<MysqlSession> session = slot_->beginEpoch();
    if (!session) co_return;
    session->close();
    QFuture<void> closed = session->closed();
    // Returns only when the session has finished closing. A second close() meanwhile finds the
    // slot empty and returns at once, without this wait.
    co_await closed;
}

// Lets a caller tell a reconnect from a working connection, since ping() answers true for both.
bool MysqlAdapter::isReconnecting() const { return slot_->isReconnecting(); }

}  // namespace virel
