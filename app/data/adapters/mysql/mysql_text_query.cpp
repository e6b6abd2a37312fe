#include "app/data/adapters/mysql/mysql_text_query.h"

#include "app/core/results/cell_cap.h"
#include "app/core/sql/sql_lexer.h"
#include "app/data/adapters/db/db_cell_builder.h"
#include "app/data/adapters/mysql/mysql_cells.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <mysqld_error.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace virel {
namespace {

const QByteArray kSessionReadOnly = QByteArrayLiteral("SET SESSION TRANSACTION READ ONLY");
const QByteArray kStartReadOnly = QByteArrayLiteral("START TRANSACTION READ ONLY");
const QByteArray kRollback = QByteArrayLiteral("ROLLBACK");

// Reads and drops whatever the connection still has to deliver, so that it takes the next command.
void drainResults(MYSQL* m) {
    while (mysql_more_results(m) && mysql_next_result(m) == 0) {
        if (MYSQL_RES* r = mysql_use_result(m)) mysql_free_result(r);
    }
}

class TextRun {
  public:
    TextRun(MysqlConnection& c, const MysqlTextOptions& o, bool single)
        : c_(c), m_(c.handle()), o_(o), single_(single) {}

    VirelQueryResult run(const QByteArray& sql) {
        QElapsedTimer clock;
        clock.start();
        const int sent = mysql_real_query(m_, sql.constData(), sql.size());
        waitedNs_ += clock.nsecsElapsed();
        if (sent != 0) throw c_.error();
        auto drainOnError = qScopeGuard([this] { drainResults(m_); });
        for (;;) {
            if (mysql_field_count(m_) > 0) {
                readResultSet();
            } else {
                affected_ += qint64(mysql_affected_rows(m_));
            }
            if (stopped_ && mysql_errno(m_) == ER_QUERY_INTERRUPTED) break;
            clock.restart();
            const int next = mysql_next_result(m_);
            waitedNs_ += clock.nsecsElapsed();
            if (next < 0) break;
            if (next > 0) {
                if (stopped_ && mysql_errno(m_) == ER_QUERY_INTERRUPTED) break;
                throw c_.error();
            }
        }
        drainOnError.dismiss();
        out_.affectedRows = affected_;
        out_.elapsedMs = waitedNs_ / 1000000;
        return std::move(out_);
    }

  private:
    void readResultSet() {
        MYSQL_RES* res = mysql_use_result(m_);
        if (!res) throw c_.error();
        auto freeResult = qScopeGuard([res] { mysql_free_result(res); });
        const unsigned n = mysql_num_fields(res);
        const MYSQL_FIELD* fields = mysql_fetch_fields(res);
        QStringList columns;
        std::vector<MysqlCellKind> kinds(n);
        for (unsigned i = 0; i < n; ++i) {
            columns.append(QString::fromUtf8(fields[i].name, fields[i].name_length));
            kinds[i] = mysqlCellKind(fields[i]);
        }
        DbCellRows rows;
        rows.reserve(std::min(o_.maxRows, 1024));
        int dropped = 0;
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            const bool cancelled = o_.cancel && o_.cancel->load();
            if (!cancelled && rows.size() < o_.maxRows) {
                rows.append(readRow(fields, kinds, row, mysql_fetch_lengths(res)));
                continue;
            }
            // Past the limit, or cancelled: a long rest costs less to stop than to read.
            if (!stopped_ && (cancelled || (single_ && ++dropped > o_.drainRows))) stop();
        }
        if (mysql_errno(m_) != 0 && !(stopped_ && mysql_errno(m_) == ER_QUERY_INTERRUPTED)) throw c_.error();
        out_.columns = std::move(columns);
        out_.rows = std::move(rows);
    }

    // A row's cells, its short texts decoded into the shared block, the others one at a time.
    DbCellRow readRow(const MYSQL_FIELD* fields, const std::vector<MysqlCellKind>& kinds, MYSQL_ROW row,
                      const unsigned long* lengths) {
        const unsigned n = unsigned(kinds.size());
        qsizetype bytes = 0;
        int texts = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (row[i] && mysqlCellSharesText(kinds[i], lengths[i])) {
                bytes += qsizetype(lengths[i]);
                ++texts;
            }
        }
        texts_.reserve(bytes, texts);
        DbCellRow cells(qsizetype{n});
        DbCell* out = cells.data();
        for (unsigned i = 0; i < n; ++i) {
            if (!row[i]) continue;
            if (mysqlCellSharesText(kinds[i], lengths[i])) {
                dbSetCell(out[i], texts_.take(row[i], qsizetype(lengths[i])));
                continue;
            }
            out[i] = mysqlTextCell(fields[i], kinds[i], row[i], lengths[i]);
            if (mysqlCellNeedsCap(kinds[i], lengths[i])) out[i] = CellCap::apply(out[i]);
        }
        return cells;
    }

    void stop() {
        stopped_ = true;
        try {
            c_.killRunningStatement();
        } catch (const MysqlError&) {
            // The rest is then read to its end instead.
        }
    }

    MysqlConnection& c_;
    MYSQL* m_;
    const MysqlTextOptions& o_;
    const bool single_;
    bool stopped_ = false;
    qint64 waitedNs_ = 0;
    qint64 affected_ = 0;
    VirelQueryResult out_;
    DbTextBlock texts_;
};

}  // namespace

int mysqlStatementCount(const QString& sql) {
    int most = 0;
    for (const SqlReading& reading : SqlReading::all(SqlDialect::mysql)) {
        int count = 0;
        bool code = false;
        for (const SqlToken& t : lexSql(sql, reading)) {
            if (t.isSymbol(sql, u';')) {
                count += code ? 1 : 0;
                code = false;
            } else if (!t.isGap()) {
                code = true;
            }
        }
        most = std::max(most, count + (code ? 1 : 0));
    }
    return most;
}

VirelQueryResult runMysqlText(MysqlConnection& connection, const QString& sql, const MysqlTextOptions& options) {
    const QByteArray text = sql.toUtf8();
    TextRun run(connection, options, mysqlStatementCount(sql) <= 1);
    if (!options.readOnly) return run.run(text);

    // START TRANSACTION would commit a transaction the user left open before read-only mode was on.
    if (connection.inTransaction()) {
        throw StateError(QStringLiteral("当前会话有未结束的事务，只读模式不会提交它：请先提交或回滚"));
    }
    // One statement only, and the session read-only beyond the transaction: an implicit commit would end the
    // transaction, not the session's read-only default.
    connection.setMultiStatements(false);
    VirelQueryResult result;
    std::exception_ptr failure;
    try {
        connection.run(kSessionReadOnly);
        connection.run(kStartReadOnly);
        result = run.run(text);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        connection.run(kRollback);
    } catch (const MysqlError&) {
        // The connection is gone, and the server rolls back with it; the statement's own error tells more.
        if (!failure) failure = std::current_exception();
    }
    // Whatever outlives a rollback (table locks, user locks, session variables) ends here.
    try {
        if (connection.isOpen()) connection.resetSession();
    } catch (const MysqlError&) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    return result;
}

}  // namespace virel
