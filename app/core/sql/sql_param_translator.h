#pragma once

#include "app/core/sql/sql_dialect.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace virel {

// A statement with positional parameters and their values in order.
struct PositionalSql {
    QString sql;
    QVariantList values;
};

// Turns named parameters into the positional ones the client libraries take: PostgreSQL's @name into $1, $2, ...
// (a name used twice keeps its number), MySQL's :name into ? (its value repeated for every use). Only names in
// params are replaced, and only where the server would read them as code: strings, quoted names and comments
// are left alone, and @f1 is never taken for the start of @f10.
class SqlParamTranslator {
  public:
    static PositionalSql toPositional(const QString& sql, SqlDialect dialect, const QVariantMap& params);
};

}  // namespace virel
