/*
 * Runs one prepared statement through Connector/C's binary protocol and turns its rows into cells.
 * The constructor prepares, execute binds the values, runs the statement and binds the result
 * columns, and next then fetches one row per call into those bound slots. The library writes
 * through raw pointers into the parameter and column slots, so these must keep their addresses
 * while bound. A failing library call is thrown as MysqlError, with the statement handle freed by
 * the constructor or the destructor. runMysqlPrepared goes through the whole sequence and collects
 * the rows.
 */
#include "app/data/adapters/mysql/mysql_statement.h"

#include "app/core/results/cell_cap.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <errmsg.h>

#include <cstring>

namespace virel {
namespace {

// Most cells fit; a longer one is fetched again into a buffer of its own size.
constexpr unsigned long kInlineBytes = 256;

// Clears the whole struct first, so an invalid date or time leaves its fields at zero: a plain
// date carries 00:00:00, and a plain time carries no day.
void setTime(MYSQL_TIME& t, const QDate& d, const QTime& time, enum_mysql_timestamp_type type) {
    t = MYSQL_TIME{};
    t.time_type = type;
    if (d.isValid()) {
        t.year = unsigned(d.year());
        t.month = unsigned(d.month());
        t.day = unsigned(d.day());
    }
    if (time.isValid()) {
        t.hour = unsigned(time.hour());
        t.minute = unsigned(time.minute());
        t.second = unsigned(time.second());
        // The library counts microseconds: 250 ms becomes 250000.
        t.second_part = static_cast<unsigned long>(time.msec()) * 1000;
    }
}

}  // namespace

// Storage for one bound value. The bind holds pointers into it, so it has to outlive the execute
// call.
struct MysqlStatement::Param {
    QByteArray bytes;
    long long integer = 0;
    double floating = 0;
    MYSQL_TIME time{};
    unsigned long length = 0;
};

// Landing place for one result column, overwritten by each fetch. The field pointer refers into
// the result metadata and is valid only until that is freed.
struct MysqlStatement::Column {
    MysqlCellKind kind = MysqlCellKind::text;
    const MYSQL_FIELD* field = nullptr;
    long long integer = 0;
    double floating = 0;
    MYSQL_TIME time{};
    char inlineBytes[kInlineBytes];
    QByteArray longBytes;
    const char* data = nullptr;  // the value of a string column of the row fetched last
    unsigned long length = 0;
    my_bool isNull = 0;
    my_bool truncated = 0;
};

MysqlStatement::MysqlStatement(MYSQL* mysql, const QString& sql) : stmt_(mysql_stmt_init(mysql)) {
    if (!stmt_)
        throw MysqlError(mysql_errno(mysql), QString::fromUtf8(mysql_sqlstate(mysql)),
                         QString::fromUtf8(mysql_error(mysql)));
    const QByteArray text = sql.toUtf8();
    if (mysql_stmt_prepare(stmt_, text.constData(), text.size()) != 0) {
        // The error is copied before the close, which frees the handle that holds it. The close is
        // needed here because the destructor does not run for an object whose constructor threw.
        const MysqlError failure(mysql_stmt_errno(stmt_), QString::fromUtf8(mysql_stmt_sqlstate(stmt_)),
                                 QString::fromUtf8(mysql_stmt_error(stmt_)));
        mysql_stmt_close(stmt_);
        throw failure;
    }
}

MysqlStatement::~MysqlStatement() {
    // The column slots point into this metadata, so it is kept until the statement itself goes.
    if (meta_) mysql_free_result(meta_);
    // Closing also reads and drops the rows nobody fetched.
    mysql_stmt_close(stmt_);
}

void MysqlStatement::fail() const {
    throw MysqlError(mysql_stmt_errno(stmt_), QString::fromUtf8(mysql_stmt_sqlstate(stmt_)),
                     QString::fromUtf8(mysql_stmt_error(stmt_)));
}

void MysqlStatement::execute(const QVariantList& values) {
    const unsigned expected = mysql_stmt_param_count(stmt_);
    // The library reads as many binds as the statement has parameters, so a shorter list would be
    // read past its end.
    if (unsigned(values.size()) != expected) {
        throw MysqlError(CR_INVALID_PARAMETER_NO, QStringLiteral("HY000"),
                         QStringLiteral("%1 values for %2 parameters").arg(values.size()).arg(expected));
    }
    // Sized once before any address is taken; growing the vector later would move the slots away
    // from the pointers in the binds.
    params_.assign(values.size(), Param{});
    std::vector<MYSQL_BIND> binds(values.size(), MYSQL_BIND{});
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        Param& p = params_[size_t(i)];
        MYSQL_BIND& b = binds[size_t(i)];
        if (!v.isValid() || v.isNull()) {
            b.buffer_type = MYSQL_TYPE_NULL;
            continue;
        }
        switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::Long:
            case QMetaType::LongLong:
                p.integer = v.toLongLong();
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &p.integer;
                break;
            case QMetaType::UInt:
            case QMetaType::UShort:
            case QMetaType::UChar:
            case QMetaType::ULong:
            case QMetaType::ULongLong:
                // Only the bits are carried over, and is_unsigned tells the library how to read
                // them: 18446744073709551615 is stored as -1 and still sent as the large number.
                p.integer = static_cast<long long>(v.toULongLong());
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &p.integer;
                b.is_unsigned = 1;
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                p.floating = v.toDouble();
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &p.floating;
                break;
            case QMetaType::QDate:
                setTime(p.time, v.toDate(), QTime(), MYSQL_TIMESTAMP_DATE);
                b.buffer_type = MYSQL_TYPE_DATE;
                b.buffer = &p.time;
                break;
            case QMetaType::QDateTime: {
                // The wall-clock fields as the value carries them, the way they were read.
                const QDateTime dt = v.toDateTime();
                setTime(p.time, dt.date(), dt.time(), MYSQL_TIMESTAMP_DATETIME);
                b.buffer_type = MYSQL_TYPE_DATETIME;
                b.buffer = &p.time;
                break;
            }
            case QMetaType::QTime:
                setTime(p.time, QDate(), v.toTime(), MYSQL_TIMESTAMP_TIME);
                b.buffer_type = MYSQL_TYPE_TIME;
                b.buffer = &p.time;
                break;
            case QMetaType::QByteArray:
                p.bytes = v.toByteArray();
                b.buffer_type = MYSQL_TYPE_BLOB;
                break;
            default:
                // Types without a case of their own are sent as their string form in UTF-8, and
                // the server converts them to what the statement needs.
                p.bytes = v.toString().toUtf8();
                b.buffer_type = MYSQL_TYPE_STRING;
                break;
        }
        // Runs after the bytes are in place, because assigning them later would change the buffer
        // the bind points to. The length is passed explicitly, so zero bytes inside a value are
        // kept.
        if (b.buffer_type == MYSQL_TYPE_BLOB || b.buffer_type == MYSQL_TYPE_STRING) {
            p.length = static_cast<unsigned long>(p.bytes.size());
            b.buffer = p.bytes.data();
            b.buffer_length = p.length;
            b.length = &p.length;
        }
    }
    if (!binds.empty() && mysql_stmt_bind_param(stmt_, binds.data()) != 0) fail();
    if (mysql_stmt_execute(stmt_) != 0) fail();
    bindResult();
}

// Points each result column at a buffer fitting its cell kind. It runs after the execute and
// before the first fetch, which fills these buffers.
void MysqlStatement::bindResult() {
    meta_ = mysql_stmt_result_metadata(stmt_);
    if (!meta_) {
        // Missing metadata without an error means a statement that returns no rows, such as an
        // UPDATE. The column list then stays empty, and next reports the end at once.
        if (mysql_stmt_errno(stmt_) != 0) fail();
        return;
    }
    const unsigned n = mysql_num_fields(meta_);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta_);
    columnSlots_ = std::vector<Column>(n);
    resultBinds_.assign(n, MYSQL_BIND{});
    for (unsigned i = 0; i < n; ++i) {
        Column& c = columnSlots_[i];
        MYSQL_BIND& b = resultBinds_[i];
        columns_.append(QString::fromUtf8(fields[i].name, fields[i].name_length));
        c.field = &fields[i];
        c.kind = mysqlCellKind(fields[i]);
        b.buffer_type = mysqlResultBufferType(fields[i], c.kind);
        b.is_null = &c.isNull;
        // Receives the value's full length even when the buffer was too small; columnBytes relies
        // on that to spot a cut cell.
        b.length = &c.length;
        b.error = &c.truncated;
        switch (c.kind) {
            case MysqlCellKind::integer:
                b.buffer = &c.integer;
                b.is_unsigned = (fields[i].flags & UNSIGNED_FLAG) ? 1 : 0;
                break;
            case MysqlCellKind::floating:
                b.buffer = &c.floating;
                break;
            case MysqlCellKind::date:
            case MysqlCellKind::dateTime:
            case MysqlCellKind::temporalText:
                b.buffer = &c.time;
                break;
            default:
                // Text, bytes and bits share the small inline buffer, so a wide result does not
                // need a full-size buffer per column up front.
                b.buffer = c.inlineBytes;
                b.buffer_length = kInlineBytes;
                break;
        }
    }
    if (mysql_stmt_bind_result(stmt_, resultBinds_.data()) != 0) fail();
}

// Gives the complete bytes of a string column of the current row. A value of 256 bytes is used
// from the inline buffer, one of 257 is fetched again whole. The pointer is good until the next
// row is fetched, and the bytes are not zero-terminated, so callers pass the length along.
const char* MysqlStatement::columnBytes(unsigned i) {
    Column& c = columnSlots_[i];
    if (c.length <= kInlineBytes) return c.inlineBytes;
    c.longBytes.resize(qsizetype(c.length));
    MYSQL_BIND whole{};
    whole.buffer_type = resultBinds_[i].buffer_type;
    whole.buffer = c.longBytes.data();
    whole.buffer_length = c.length;
    // A local length, so that the second fetch leaves the slot's own length untouched for the cell
    // building that follows.
    unsigned long length = 0;
    whole.length = &length;
    if (mysql_stmt_fetch_column(stmt_, &whole, i, 0) != 0) fail();
    return c.longBytes.constData();
}

// Works in two passes: the first gathers the string bytes and their total size, the second makes
// the cells. When it returns false, or a fetch fails, the caller's row has not been touched.
bool MysqlStatement::next(DbCellRow& row, bool capCells) {
    if (!meta_) return false;
    const int rc = mysql_stmt_fetch(stmt_);
    if (rc == MYSQL_NO_DATA) return false;
    // Truncation is expected for cells longer than the inline buffer and is mended by columnBytes,
    // so it does not count as a failure.
    if (rc != 0 && rc != MYSQL_DATA_TRUNCATED) fail();
    const unsigned n = unsigned(columnSlots_.size());
    // The bytes of every string column first (a long one fetched whole), and room in the shared block for the
    // row's texts.
    qsizetype bytes = 0;
    int texts = 0;
    for (unsigned i = 0; i < n; ++i) {
        Column& c = columnSlots_[i];
        c.data = nullptr;
        // Nulls have no value to read, and numbers and times already sit in their typed slots.
        if (c.isNull ||
            (c.kind != MysqlCellKind::text && c.kind != MysqlCellKind::bytes && c.kind != MysqlCellKind::bits))
            continue;
        c.data = columnBytes(i);
        if (mysqlCellSharesText(c.kind, c.length)) {
            bytes += qsizetype(c.length);
            ++texts;
        }
    }
    // Reserved in one go before the first take, with the totals of this row: two shared texts of
    // 10 and 20 bytes ask for 30 bytes and 2 texts.
    texts_.reserve(bytes, texts);

    // Null cells, each then made in place.
    row = DbCellRow(qsizetype(n));
    DbCell* out = row.data();
    for (unsigned i = 0; i < n; ++i) {
        const Column& c = columnSlots_[i];
        // The cell was created null and stays so; the slot may still hold bytes of an earlier row.
        if (c.isNull) continue;
        switch (c.kind) {
            case MysqlCellKind::integer:
                // The slot is signed, so the column's unsigned flag goes along to have large
                // values read correctly.
                mysqlSetIntegerCell(out[i], c.integer, resultBinds_[i].is_unsigned);
                continue;
            case MysqlCellKind::floating:
                dbSetCell(out[i], c.floating);
                continue;
            case MysqlCellKind::date:
            case MysqlCellKind::dateTime:
            case MysqlCellKind::temporalText:
                mysqlSetTimeCell(out[i], *c.field, c.kind, c.time);
                continue;
            case MysqlCellKind::bits:
                out[i] = mysqlBitsCell(c.data, c.length);
                continue;
            case MysqlCellKind::bytes:
                out[i] = mysqlBytesCell(c.data, c.length);
                break;
            case MysqlCellKind::text:
                // Must be the same test as in the first pass, since the block was reserved for
                // exactly the texts that passed it.
                if (mysqlCellSharesText(c.kind, c.length)) {
                    dbSetCell(out[i], texts_.take(c.data, qsizetype(c.length)));
                    continue;
                }
                out[i] = mysqlStringCell(c.data, c.length);
                break;
        }
        // Reached only by bytes and by texts outside the shared block; the other kinds continue
        // past the cap. The cell is built in full first and then replaced by its capped form.
        if (capCells && mysqlCellNeedsCap(c.kind, c.length)) out[i] = CellCap::apply(out[i]);
    }
    return true;
}

qint64 MysqlStatement::affectedRows() const { return qint64(mysql_stmt_affected_rows(stmt_)); }

// Runs a statement from prepare to last row and returns everything in memory. An exception on the
// way discards the rows read so far, and the statement's destructor frees the handle.
VirelQueryResult runMysqlPrepared(MYSQL* mysql, const PositionalSql& statement, bool capCells, qsizetype rowsExpected) {
    MysqlStatement st(mysql, statement.sql);
    st.execute(statement.values);
    VirelQueryResult out;
    out.columns = st.columns();
    // Grown step by step, the list of a 500-row page was allocated again and copied about ten times, each time a
    // larger block from this thread's heap, which the UI thread's frees of the last result keep fragmented.
    if (!out.columns.isEmpty() && rowsExpected > 0) out.rows.reserve(rowsExpected);
    for (;;) {
        DbCellRow row;
        // A fresh row each round, because the previous one was moved into the result.
        if (!st.next(row, capCells)) break;
        out.rows.append(std::move(row));
    }
    // The affected count is reported only for statements without a result set; a SELECT gives 0
    // here, and its size is the number of rows.
    out.affectedRows = out.columns.isEmpty() ? st.affectedRows() : 0;
    return out;
}

}  // namespace virel
