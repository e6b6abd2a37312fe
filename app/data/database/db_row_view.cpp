/*
 * Reads the columns of the row a SQLite statement currently stands on, through a borrowed pointer
 * that is neither stepped nor finalized here. value asks kind for the stored type and passes the
 * column to the matching reader, and toRow collects those values under their column names.
 */
#include "app/data/database/db_row_view.h"

#include <sqlite3.h>

namespace virel {

int DbRowView::columnCount() const { return sqlite3_column_count(stmt_); }

QString DbRowView::columnName(int column) const { return QString::fromUtf8(sqlite3_column_name(stmt_, column)); }

// Counts down so that the last match wins: with columns id, name, id, looking for "id" gives 2.
// The comparison is exact, case included.
int DbRowView::indexOf(std::string_view name) const {
    for (int c = columnCount() - 1; c >= 0; --c) {
        if (std::string_view(sqlite3_column_name(stmt_, c)) == name) return c;
    }
    return -1;
}

DbRowView::Kind DbRowView::kind(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER:
            return Kind::integer;
        case SQLITE_FLOAT:
            return Kind::real;
        case SQLITE_TEXT:
            return Kind::text;
        case SQLITE_BLOB:
            return Kind::blob;
        default:
            return Kind::null;
    }
}

qint64 DbRowView::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string_view DbRowView::utf8(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The length is asked after the text: asked first, it may count another encoding's bytes.
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    // SQL NULL gives an empty view, just as empty text does; kind tells the two apart.
    return text == nullptr ? std::string_view() : std::string_view(text, size);
}

QString DbRowView::text(int column) const {
    const std::string_view bytes = utf8(column);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QVariant DbRowView::value(int column) const {
    // The type is asked before a reader touches the column, because SQLite leaves it undefined
    // after a conversion.
    switch (kind(column)) {
        case Kind::integer:
            return QVariant(static_cast<qlonglong>(integer(column)));
        case Kind::real:
            return QVariant(sqlite3_column_double(stmt_, column));
        case Kind::text:
            return QVariant(text(column));
        case Kind::blob: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
            // The bytes are copied, so the result outlives the next step.
            return QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, column)));
        }
        case Kind::null:
            break;
    }
    return QVariant();
}

DbRow DbRowView::toRow() const {
    DbRow row;
    const int columns = columnCount();
    for (int c = 0; c < columns; ++c) row.insert(columnName(c), value(c));
    return row;
}

}  // namespace virel
