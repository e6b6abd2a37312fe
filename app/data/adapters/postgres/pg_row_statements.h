#pragma once

#include "app/data/adapters/db/db_column_meta.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace virel {

// A statement the adapter built, with named parameters (@name) and their values.
struct PgNamedStatement {
    QString sql;
    QVariantMap params;
};

// The single-row edits of the data tab. Schema and table must be safe identifiers (ArgumentError "非法标识符");
// every column name must be one too, 1 to 128 characters (ArgumentError "非法列名: " + name). Values are only
// ever bound; a map's order is its keys' order.
//
// The row is addressed by its table and its physical position, taken from the first row the keys match: a
// ctid alone is only unique within one table, so through a partitioned or inherited parent every partition's
// row at that position would change.
PgNamedStatement pgUpdateRowStatement(const QVariantMap& keys, const QString& schema, const QString& table,
                                      const QVariantMap& changes);
PgNamedStatement pgDeleteRowStatement(const QVariantMap& keys, const QString& schema, const QString& table);
PgNamedStatement pgInsertRowStatement(const QString& schema, const QString& table, const QVariantMap& values);

// "CREATE TABLE "schema"."table" (" and a line per column, then a PRIMARY KEY line when some column is primary,
// joined with "," and line feeds, then ");". Fails with StateError "无法获取字段信息" without columns.
QString pgCreateTableText(const QString& schema, const QString& table, const QList<DbColumnMeta>& columns);

// The quoted "schema"."table"; ArgumentError "非法标识符" unless both are safe identifiers.
QString pgQualifiedName(const QString& schema, const QString& table);

}  // namespace virel
