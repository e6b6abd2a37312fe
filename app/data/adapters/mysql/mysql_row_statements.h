#pragma once

#include <QString>
#include <QVariantMap>

namespace virel {

// A statement of the adapter's own with named parameters written ":" and the name, and their values.
struct MysqlNamedSql {
    QString sql;
    QVariantMap params;
};

// `database`.`table`, each part checked (ArgumentError "非法标识符").
QString mysqlQualifiedName(const QString& database, const QString& table);

// The single-row edits of the row editor. Every column name must be 1 to 128 characters of the plain-name pattern
// (ArgumentError "非法列名: " + name); values are only ever bound, never written into the text. Columns come in
// the maps' order, and LIMIT 1 keeps an edit to one row even when several rows share the key values.
//
// UPDATE `db`.`t` SET `a` = :s0, `b` = :s1 WHERE `id` = :w2 LIMIT 1   (ArgumentError "缺少主键或更新字段")
MysqlNamedSql mysqlUpdateRowSql(const QString& database, const QVariantMap& keys, const QString& table,
                                const QVariantMap& changes);
// DELETE FROM `db`.`t` WHERE `id` = :p0 LIMIT 1                        (ArgumentError "缺少主键，无法安全删除")
MysqlNamedSql mysqlDeleteRowSql(const QString& database, const QVariantMap& keys, const QString& table);
// INSERT INTO `db`.`t` (`a`, `b`) VALUES (:v0, :v1)                    (ArgumentError "无字段")
MysqlNamedSql mysqlInsertRowSql(const QString& database, const QString& table, const QVariantMap& values);

}  // namespace virel
