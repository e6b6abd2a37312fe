#pragma once

#include "app/domain/entities/db_row.h"

#include <QString>
#include <QVariant>

#include <string_view>

struct sqlite3_stmt;

namespace virel {

// The current row of a statement being stepped, read in place: for readers of many rows that turn each into an
// entity without building a DbRow first. Valid only inside the callback it is handed to, on the database's thread.
class DbRowView {
  public:
    enum class Kind { null, integer, real, text, blob };

    explicit DbRowView(sqlite3_stmt* stmt) : stmt_(stmt) {}

    int columnCount() const;
    QString columnName(int column) const;
    // The column's index by name, or -1; of equal names the last, whose value a DbRow keeps.
    int indexOf(std::string_view name) const;

    Kind kind(int column) const;
    qint64 integer(int column) const;
    // The stored bytes of a text column, with their length (a NUL inside stays); valid until the next step.
    std::string_view utf8(int column) const;
    QString text(int column) const;
    // The value as DbStatements::select gives it: QString, qlonglong, double, QByteArray or a null QVariant.
    QVariant value(int column) const;
    // The whole row as DbStatements::select gives it.
    DbRow toRow() const;

  private:
    sqlite3_stmt* stmt_;
};

}  // namespace virel
