/*
 * Turns column filters into one condition whose parts are joined by AND. For each filter in turn,
 * build checks the column, quotes it for the dialect and appends one comparison, binding the
 * operand, if there is one, under a name made from the filter's position. The LIKE operators send
 * their operand through escapeLike first, so that the only active wildcards are the ones added
 * here.
 */
#include "app/core/sql/filter/sql_filter_builder.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/sql/sql_guard.h"

namespace virel {

QString SqlFilterBuilder::escapeLike(const QString& value) {
    QString out = value;
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'%', QStringLiteral("\\%"));
    out.replace(u'_', QStringLiteral("\\_"));
    return out;
}

SqlWhere SqlFilterBuilder::build(const QStringList& allowedColumns, SqlDialect dialect,
                                 const QList<SqlColumnFilter>& filters) {
    const bool pg = dialect == SqlDialect::postgres;
    // One backslash as the escape character, in each dialect's string syntax.
    const QString escapeClause = pg ? QStringLiteral(R"( ESCAPE E'\\')") : QStringLiteral(R"( ESCAPE '\\')");
    QStringList conditions;
    QVariantMap params;
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const SqlColumnFilter& f = filters[i];
        // Only the table's own columns, and each quoted whole (a column may be named "a.b" or "状态").
        if (!allowedColumns.contains(f.column, Qt::CaseSensitive) || !SqlGuard::isQuotableName(f.column)) {
            throw ArgumentError(QStringLiteral("非法筛选字段: ") + f.column);
        }
        const QString q = pg ? SqlGuard::quotePgName(f.column) : SqlGuard::quoteMysqlName(f.column);
        // The parameter map's key has no prefix, the text has one: f1 against @f1 or :f1.
        // Operators without an operand use up their number too, so isNull followed by eq binds f1
        // and no f0.
        const QString name = QStringLiteral("f") + QString::number(i);
        const QString p = (pg ? QStringLiteral("@") : QStringLiteral(":")) + name;
        const auto compare = [&](const char* op) {
            conditions.append(q + QLatin1String(op) + p);
            params.insert(name, f.value);
        };
        // The escape clause names the character escapeLike puts in, so the two must change
        // together.
        const auto like = [&](const QString& pattern) {
            conditions.append(q + QStringLiteral(" LIKE ") + p + escapeClause);
            params.insert(name, pattern);
        };
        switch (f.op) {
            case SqlFilterOp::eq:
                compare(" = ");
                break;
            case SqlFilterOp::ne:
                compare(" <> ");
                break;
            case SqlFilterOp::gt:
                compare(" > ");
                break;
            case SqlFilterOp::gte:
                compare(" >= ");
                break;
            case SqlFilterOp::lt:
                compare(" < ");
                break;
            case SqlFilterOp::lte:
                compare(" <= ");
                break;
            case SqlFilterOp::contains:
                // The operand 50% becomes %50\%%, where the escaped sign is a literal one.
                like(u'%' + escapeLike(f.value) + u'%');
                break;
            case SqlFilterOp::startsWith:
                like(escapeLike(f.value) + u'%');
                break;
            case SqlFilterOp::endsWith:
                like(u'%' + escapeLike(f.value));
                break;
            case SqlFilterOp::isNull:
                conditions.append(q + QStringLiteral(" IS NULL"));
                break;
            case SqlFilterOp::isNotNull:
                conditions.append(q + QStringLiteral(" IS NOT NULL"));
                break;
            case SqlFilterOp::isEmpty:
                // Comparing NULL with '' gives NULL, so a row holding NULL passes neither this
                // test nor isNotEmpty.
                conditions.append(q + QStringLiteral(" = ''"));
                break;
            case SqlFilterOp::isNotEmpty:
                conditions.append(q + QStringLiteral(" <> ''"));
                break;
        }
    }
    // No filters give an empty text, which cannot follow the word WHERE.
    return SqlWhere{conditions.join(QStringLiteral(" AND ")), params};
}

}  // namespace virel
