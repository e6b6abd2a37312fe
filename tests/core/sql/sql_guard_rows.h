#pragma once

#include "app/core/sql/sql_guard.h"

#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>

namespace virel {

inline constexpr auto pg = SqlDialect::postgres;
inline constexpr auto my = SqlDialect::mysql;

// A statement and whether the guard takes it for dangerous on each dialect.
struct GuardRow {
    const char* sql;
    bool onPostgres;
    bool onMysql;
};

inline void expectGuardRows(std::initializer_list<GuardRow> rows) {
    for (const GuardRow& r : rows) {
        const QString sql = QString::fromUtf8(r.sql);
        EXPECT_EQ(SqlGuard::isDangerous(sql, pg), r.onPostgres) << "postgres: " << r.sql;
        EXPECT_EQ(SqlGuard::isDangerous(sql, my), r.onMysql) << "mysql: " << r.sql;
    }
}

}  // namespace virel
