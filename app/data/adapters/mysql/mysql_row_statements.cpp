/*
 * Builds the UPDATE, DELETE and INSERT texts of single-row edits: identifiers are quoted into the
 * SQL, while values go into a map under generated parameter names. Each builder quotes the table
 * first, then throws on empty input, and only then assembles the text. Nothing is executed here.
 * The names in the text are the keys of the returned map, so the two must stay together.
 */
#include "app/data/adapters/mysql/mysql_row_statements.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/sql/sql_guard.h"

#include <QStringList>

namespace virel {
namespace {

QString mysqlQuotedColumn(const QString& name) {
    // Throws before a builder returns, so a bad column name never leaves a half-built statement
    // with the caller.
    if (!SqlGuard::isQuotableName(name)) throw ArgumentError(QStringLiteral("非法列名: ") + name);
    return SqlGuard::quoteMysqlName(name);
}

// "`col` = :<prefix><n>" for each entry, numbered on from next; the values bound under those names.
QStringList conditions(const QVariantMap& columns, const QString& prefix, int& next, QVariantMap& params) {
    // The counter belongs to the caller and ends one past the last entry, so a second call on the
    // same map carries on the numbering: two changes take s0 and s1, and the key after them w2.
    QStringList out;
    for (auto it = columns.begin(); it != columns.end(); ++it, ++next) {
        const QString name = prefix + QString::number(next);
        out.append(mysqlQuotedColumn(it.key()) + QStringLiteral(" = :") + name);
        params.insert(name, it.value());
    }
    return out;
}

}  // namespace

QString mysqlQualifiedName(const QString& database, const QString& table) {
    // Each name quoted whole: a dot inside one is part of that name, never a second qualifier.
    return SqlGuard::quoteMysqlName(database) + u'.' + SqlGuard::quoteMysqlName(table);
}

MysqlNamedSql mysqlUpdateRowSql(const QString& database, const QVariantMap& keys, const QString& table,
                                const QVariantMap& changes) {
    const QString qualified = mysqlQualifiedName(database, table);
    // Empty changes would leave nothing after SET, and empty keys nothing after WHERE.
    if (keys.isEmpty() || changes.isEmpty()) throw ArgumentError(QStringLiteral("缺少主键或更新字段"));
    MysqlNamedSql out;
    int n = 0;
    const QStringList set = conditions(changes, QStringLiteral("s"), n, out.params);
    // A column may be both changed and a key, hence separate parameters: changing id from 5 to 7
    // binds 7 as s0 and 5 as w1, and the old value finds the row.
    const QStringList where = conditions(keys, QStringLiteral("w"), n, out.params);
    out.sql = QStringLiteral("UPDATE ") + qualified + QStringLiteral(" SET ") + set.join(QStringLiteral(", ")) +
              QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")) + QStringLiteral(" LIMIT 1");
    return out;
}

MysqlNamedSql mysqlDeleteRowSql(const QString& database, const QVariantMap& keys, const QString& table) {
    const QString qualified = mysqlQualifiedName(database, table);
    if (keys.isEmpty()) throw ArgumentError(QStringLiteral("缺少主键，无法安全删除"));
    MysqlNamedSql out;
    int n = 0;
    const QStringList where = conditions(keys, QStringLiteral("p"), n, out.params);
    out.sql = QStringLiteral("DELETE FROM ") + qualified + QStringLiteral(" WHERE ") +
              where.join(QStringLiteral(" AND ")) + QStringLiteral(" LIMIT 1");
    return out;
}

MysqlNamedSql mysqlInsertRowSql(const QString& database, const QString& table, const QVariantMap& values) {
    const QString qualified = mysqlQualifiedName(database, table);
    if (values.isEmpty()) throw ArgumentError(QStringLiteral("无字段"));
    MysqlNamedSql out;
    QStringList columns, placeholders;
    int n = 0;
    // One pass fills both lists, so each placeholder stands at the same position as its column.
    for (auto it = values.begin(); it != values.end(); ++it, ++n) {
        const QString name = QStringLiteral("v") + QString::number(n);
        columns.append(mysqlQuotedColumn(it.key()));
        placeholders.append(u':' + name);
        out.params.insert(name, it.value());
    }
    out.sql = QStringLiteral("INSERT INTO ") + qualified + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
              QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + u')';
    return out;
}

}  // namespace virel
