#pragma once

#include "app/core/sql/filter/sql_column_filter.h"
#include "app/core/sql/sql_dialect.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace virel {

// A WHERE condition (without the word WHERE) and the values of its named parameters. The values never enter
// the text: the placeholders are @f0, @f1, ... for PostgreSQL and :f0, :f1, ... for MySQL, numbered by the
// filter's position.
struct SqlWhere {
    QString text;
    QVariantMap params;
};

class SqlFilterBuilder {
  public:
    // Fails with ArgumentError "非法筛选字段: " + column on the first column that is not one of allowedColumns
    // (exact letter case) or not a plain name; nothing partial is returned.
    static SqlWhere build(const QStringList& allowedColumns, SqlDialect dialect, const QList<SqlColumnFilter>& filters);

    // The value with backslash, "%" and "_" escaped by a backslash, for LIKE ... ESCAPE '\'.
    static QString escapeLike(const QString& value);
};

}  // namespace virel
