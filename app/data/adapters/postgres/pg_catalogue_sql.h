#pragma once

#include <QString>

namespace virel::pg_catalogue_sql {

inline QString schemas() {
    return QStringLiteral(
        "SELECT schema_name FROM information_schema.schemata WHERE schema_name NOT IN "
        "('pg_catalog','information_schema') ORDER BY 1");
}

inline QString tables() {
    return QStringLiteral(
        "SELECT table_name FROM information_schema.tables WHERE table_schema = @schema AND table_type = 'BASE TABLE' "
        "ORDER BY 1");
}

// One row per column. Whether a column belongs to the primary key is asked of the table's own constraints
// (matched by schema, table and constraint name): joining every key and constraint the column takes part in
// would repeat a column that sits in a primary and a foreign key, or in two constraints. An identity column has
// no column default, so is_identity says that the server fills it in.
inline QString columns() {
    return QStringLiteral(
        "SELECT c.column_name, c.data_type, c.is_nullable, c.column_default, "
        "CASE WHEN EXISTS (SELECT 1 FROM information_schema.table_constraints tc "
        "JOIN information_schema.key_column_usage kcu "
        "ON kcu.constraint_schema = tc.constraint_schema AND kcu.constraint_name = tc.constraint_name "
        "AND kcu.table_schema = tc.table_schema AND kcu.table_name = tc.table_name "
        "WHERE tc.constraint_type = 'PRIMARY KEY' AND tc.table_schema = c.table_schema "
        "AND tc.table_name = c.table_name AND kcu.column_name = c.column_name) "
        "THEN 'PRI' ELSE '' END AS column_key, c.is_identity "
        "FROM information_schema.columns c WHERE c.table_schema = @schema AND c.table_name = @tbl "
        "ORDER BY c.ordinal_position");
}

inline QString tableProperties() {
    return QStringLiteral(
        "SELECT c.reltuples::bigint AS approx_rows, pg_total_relation_size(c.oid) AS total_bytes, "
        "pg_relation_size(c.oid) AS data_bytes, obj_description(c.oid) AS comment, "
        "CASE WHEN c.relkind = 'r' THEN 'BASE TABLE' ELSE c.relkind::text END AS table_type "
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = @schema AND c.relname = @tbl AND c.relkind IN ('r','p') LIMIT 1");
}

inline QString ping() { return QStringLiteral("SELECT 1"); }

}  // namespace virel::pg_catalogue_sql
