/*
 * Turns the rows of catalogue queries into column and table metadata. A NamedRow wraps one row of
 * a result and finds its cells by column name through mysqlColumnIndex, so the order of the
 * columns in the statement does not matter. A missing column, a row shorter than its header and an
 * SQL NULL all read as the same null cell, and the typed readers pass that on as null or as the
 * empty text. The public functions only read the result they are given and keep no state between
 * calls.
 */
#include "app/data/adapters/mysql/mysql_catalog_rows.h"

#include <QDateTime>

namespace virel {
namespace {

// Reads one row's cells by column name.
class NamedRow {
  public:
    // Both arguments are kept by reference, so the result must outlive the NamedRow; a temporary
    // list or row here would dangle.
    NamedRow(const QStringList& columns, const DbCellRow& row) : columns_(columns), row_(row) {}

    DbCell cell(QStringView name) const {
        const qsizetype i = mysqlColumnIndex(columns_, name);
        return i >= 0 && i < row_.size() ? row_[i] : DbCell();
    }
    bool isNull(QStringView name) const {
        const DbCell c = cell(name);
        return !c.isValid() || c.isNull();
    }
    // The empty text when null.
    QString text(QStringView name) const {
        const DbCell c = cell(name);
        if (!c.isValid() || c.isNull()) return {};
        // Bytes are decoded as UTF-8 explicitly, because a text column in the binary character set
        // arrives as a QByteArray.
        return c.typeId() == QMetaType::QByteArray ? QString::fromUtf8(c.toByteArray()) : c.toString();
    }
    std::optional<QString> optionalText(QStringView name) const {
        if (isNull(name)) return std::nullopt;
        return text(name);
    }
    std::optional<qint64> integer(QStringView name) const {
        const DbCell c = cell(name);
        if (!c.isValid() || c.isNull()) return std::nullopt;
        bool ok = false;
        // Text must be an integer as a whole: " 42 " gives 42, while "42.0" or "" gives null.
        const qint64 v = c.typeId() == QMetaType::QString ? c.toString().trimmed().toLongLong(&ok) : c.toLongLong(&ok);
        if (!ok) return std::nullopt;
        return v;
    }
    std::optional<QDateTime> dateTime(QStringView name) const {
        const DbCell c = cell(name);
        if (!c.isValid() || c.isNull()) return std::nullopt;
        QDateTime dt;
        if (c.typeId() == QMetaType::QDateTime) {
            dt = c.toDateTime();
        } else {
            const QString s = c.toString().trimmed();
            if (s.isEmpty()) return std::nullopt;
            dt = QDateTime::fromString(s, Qt::ISODateWithMs);
            if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // Parsed text would otherwise count as local time. Changing the spec keeps the clock
            // fields and matches the UTC-labelled cells that arrive as QDateTime.
            if (dt.isValid()) dt.setTimeSpec(Qt::UTC);
        }
        if (!dt.isValid()) return std::nullopt;
        return dt;
    }

  private:
    const QStringList& columns_;
    const DbCellRow& row_;
};

}  // namespace

// A linear scan in which the first match wins when two columns share a name.
qsizetype mysqlColumnIndex(const QStringList& columns, QStringView name) {
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (QStringView(columns[i]).compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QList<DbColumnMeta> mysqlColumnMetas(const VirelQueryResult& result) {
    QList<DbColumnMeta> out;
    out.reserve(result.rows.size());
    for (const DbCellRow& cells : result.rows) {
        const NamedRow row(result.columns, cells);
        DbColumnMeta c;
        c.name = row.text(u"column_name");
        // column_type is the fuller form, such as "int unsigned" where data_type says "int".
        c.type = row.isNull(u"column_type") ? row.text(u"data_type") : row.text(u"column_type");
        c.nullable = row.text(u"is_nullable").toUpper() == QStringLiteral("YES");
        c.key = row.text(u"column_key");
        // Kept optional so that a column without a default differs from one whose default is the
        // empty text.
        c.defaultValue = row.optionalText(u"column_default");
        c.extra = row.text(u"extra");
        out.append(std::move(c));
    }
    return out;
}

DbTableMeta mysqlTableMeta(const QString& database, const QString& table, const VirelQueryResult& result) {
    DbTableMeta m;
    m.schema = database;
    m.table = table;
    if (result.rows.isEmpty()) return m;
    const NamedRow row(result.columns, result.rows.first());
    m.engine = row.optionalText(u"engine");
    m.tableType = row.optionalText(u"table_type");
    m.collation = row.optionalText(u"table_collation");
    m.comment = row.optionalText(u"table_comment");
    m.rows = row.integer(u"table_rows");
    m.dataBytes = row.integer(u"data_length");
    m.indexBytes = row.integer(u"index_length");
    // The server writes both times in the session's time zone, whatever it is; the same row's offset of that
    // zone from UTC makes them instants. The session's zone is left alone: the user's statements see it.
    const qint64 offset = row.integer(u"utc_offset").value_or(0);
    // An offset of 7200 turns the wall clock 10:00 into 08:00 UTC; the sign is negated because a
    // zone ahead of UTC has a positive offset.
    const auto instant = [offset](std::optional<QDateTime> wall) -> std::optional<QDateTime> {
        if (!wall) return std::nullopt;
        return QDateTime(wall->date(), wall->time(), Qt::UTC).addSecs(-offset);
    };
    m.createdAt = instant(row.dateTime(u"create_time"));
    m.updatedAt = instant(row.dateTime(u"update_time"));
    return m;
}

// Null stands for no row, an absent column, an SQL NULL and an unreadable value alike, so a caller
// cannot tell them apart.
std::optional<qint64> mysqlIntegerField(const VirelQueryResult& result, QStringView column) {
    if (result.rows.isEmpty()) return std::nullopt;
    return NamedRow(result.columns, result.rows.first()).integer(column);
}

}  // namespace virel
