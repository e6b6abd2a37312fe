/*
 * Builds the SQL text for single-row edits and for a table's CREATE TABLE script, without running
 * any of it. Each builder qualifies the table name first, so an illegal schema or table is
 * reported ahead of missing keys, values or columns. The edits collect their values in params
 * under generated names, which pgNamedStatement later turns into positional parameters.
 */
#include "app/data/adapters/postgres/pg_row_statements.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/sql/sql_guard.h"

#include <QStringList>

namespace virel {
namespace {

QString pgQuotedColumn(const QString& name) {
    if (!SqlGuard::isQuotableName(name)) throw ArgumentError(QStringLiteral("非法列名: ") + name);
    return SqlGuard::quotePgName(name);
}

// "col" = @<prefix><n> for each entry, numbered from first; the values bound under the same names.
QStringList bindEach(const QVariantMap& values, const QString& prefix, int first, QVariantMap& params) {
    QStringList parts;
    int n = first;
    // QVariantMap iterates in key order, so numbering follows the sorted names: {b, a} with prefix
    // "s" from 0 gives a = @s0 and b = @s1.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++n) {
        const QString name = prefix + QString::number(n);
        parts.append(pgQuotedColumn(it.key()) + QStringLiteral(" = @") + name);
        params.insert(name, it.value());
    }
    return parts;
}

// The one row the conditions pick first, by its table and position.
QString oneRowCondition(const QString& qualified, const QStringList& conditions) {
    // LIMIT 1 keeps the subquery to a single row, as the row comparison requires, so duplicates
    // matching the keys still lead to one change. With no match the subquery yields NULL and
    // nothing changes; a NULL key value also matches nothing, since "=" is never true for NULL.
    return QStringLiteral(" WHERE (tableoid, ctid) = (SELECT tableoid, ctid FROM ") + qualified +
           QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")) + QStringLiteral(" LIMIT 1)");
}

}  // namespace

QString pgQualifiedName(const QString& schema, const QString& table) {
    // Each name quoted whole: a dot inside one ("a.b") is part of that name, never a second qualifier.
    return SqlGuard::quotePgName(schema) + QLatin1Char('.') + SqlGuard::quotePgName(table);
}

PgNamedStatement pgUpdateRowStatement(const QVariantMap& keys, const QString& schema, const QString& table,
                                      const QVariantMap& changes) {
    const QString qualified = pgQualifiedName(schema, table);
    if (keys.isEmpty() || changes.isEmpty()) throw ArgumentError(QStringLiteral("缺少主键或更新字段"));
    PgNamedStatement s;
    const QStringList assignments = bindEach(changes, QStringLiteral("s"), 0, s.params);
    // Numbering continues after the changes: two changes and one key give @s0, @s1 and @w2. The
    // differing prefixes also keep a column that is both changed and a key from sharing one
    // parameter between its new and old value.
    const QStringList conditions = bindEach(keys, QStringLiteral("w"), int(changes.size()), s.params);
    s.sql = QStringLiteral("UPDATE ") + qualified + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", ")) +
            oneRowCondition(qualified, conditions);
    return s;
}

PgNamedStatement pgDeleteRowStatement(const QVariantMap& keys, const QString& schema, const QString& table) {
    const QString qualified = pgQualifiedName(schema, table);
    // Without keys the inner WHERE would have no condition to pick the row by.
    if (keys.isEmpty()) throw ArgumentError(QStringLiteral("缺少主键，无法安全删除"));
    PgNamedStatement s;
    const QStringList conditions = bindEach(keys, QStringLiteral("p"), 0, s.params);
    s.sql = QStringLiteral("DELETE FROM ") + qualified + oneRowCondition(qualified, conditions);
    return s;
}

PgNamedStatement pgInsertRowStatement(const QString& schema, const QString& table, const QVariantMap& values) {
    const QString qualified = pgQualifiedName(schema, table);
    if (values.isEmpty()) throw ArgumentError(QStringLiteral("无字段"));
    PgNamedStatement s;
    QStringList columns, placeholders;
    int n = 0;
    // Columns and placeholders grow in the same pass, so the nth column always meets the nth
    // value: {id, name} becomes ("id", "name") VALUES (@v0, @v1).
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++n) {
        const QString name = QStringLiteral("v") + QString::number(n);
        columns.append(pgQuotedColumn(it.key()));
        placeholders.append(QLatin1Char('@') + name);
        s.params.insert(name, it.value());
    }
    s.sql = QStringLiteral("INSERT INTO ") + qualified + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
            QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    return s;
}

QString pgCreateTableText(const QString& schema, const QString& table, const QList<DbColumnMeta>& columns) {
    const QString qualified = pgQualifiedName(schema, table);
    if (columns.isEmpty()) throw StateError(QStringLiteral("无法获取字段信息"));
    QStringList lines;
    QStringList primary;
    for (const DbColumnMeta& c : columns) {
        const QString name = pgQuotedColumn(c.name);
        // The type and the default go in as the SQL text they already are; only names are quoted.
        QString line = QStringLiteral("  ") + name + QLatin1Char(' ') + c.type;
        if (!c.nullable) line += QStringLiteral(" NOT NULL");
        // An empty default counts as none, since DEFAULT with nothing after it would not parse.
        if (c.defaultValue && !c.defaultValue->isEmpty()) line += QStringLiteral(" DEFAULT ") + *c.defaultValue;
        lines.append(line);
        if (c.isPrimary()) primary.append(name);
    }
    // A table-level line rather than a mark on each column, because a key may span several:
    // primary columns a and b give PRIMARY KEY ("a", "b"), in the order of the column list.
    if (!primary.isEmpty()) {
        lines.append(QStringLiteral("  PRIMARY KEY (") + primary.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    return QStringLiteral("CREATE TABLE ") + qualified + QStringLiteral(" (\n") + lines.join(QStringLiteral(",\n")) +
           QStringLiteral("\n);");
}

}  // namespace virel
