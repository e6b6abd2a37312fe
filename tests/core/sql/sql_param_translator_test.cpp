/*
 * Checks how SqlParamTranslator::toPositional turns named parameters into the markers a driver
 * binds by position, and gathers the values in matching order. PostgreSQL text uses `@name` and
 * gets `$n`, MySQL text uses `:name` and gets `?`; names inside strings, quoted names and comments
 * stay as written.
 */
#include "app/core/sql/sql_param_translator.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

// `f1` is the beginning of `f10`, so a plain text replacement would turn `@f10` into the marker
// for `f1` followed by a stray `0`.
const QVariantMap params{{QStringLiteral("f1"), QStringLiteral("one")},
                         {QStringLiteral("f10"), QStringLiteral("ten")},
                         {QStringLiteral("f2"), 2}};

TEST(SqlParamTranslator, PostgresNumbersNamesByFirstUse) {
    // A numbered marker can be repeated, so a value is listed once: `@f10`, `@f1`, `@f10` become
    // `$1`, `$2`, `$1` with two values. Names missing from the map, such as `@other` and `@f1x`,
    // stay in the text and add no value.
    struct {
        const char* in;
        const char* out;
        QVariantList values;
    } rows[] = {
        {"a = @f1 AND b = @f10", "a = $1 AND b = $2", {QStringLiteral("one"), QStringLiteral("ten")}},
        {"a = @f10 AND b = @f1 AND c = @f10",
         "a = $1 AND b = $2 AND c = $1",
         {QStringLiteral("ten"), QStringLiteral("one")}},
        {"a = @f1 AND b = '@f2' AND \"@f2\" = 1 -- @f2\n",
         "a = $1 AND b = '@f2' AND \"@f2\" = 1 -- @f2\n",
         {QStringLiteral("one")}},
        {"x = $$@f2$$ /* @f2 */ OR y = E'\\'@f2' OR z=@f2", "x = $$@f2$$ /* @f2 */ OR y = E'\\'@f2' OR z=$1", {2}},
        {"a = @other OR b = @ f1 OR c = @f1x", "a = @other OR b = @ f1 OR c = @f1x", {}},
        // Glued to a name, $1 would read as part of it (x$1 is one identifier): a blank keeps it a parameter.
        {"SELECT x@f1, 1@f2, é@f1, (@f2)", "SELECT x $1, 1 $2, é $1, ($2)", {QStringLiteral("one"), 2}},
        {"a = :f1", "a = :f1", {}},
    };
    for (const auto& r : rows) {
        const PositionalSql p = SqlParamTranslator::toPositional(QString::fromUtf8(r.in), SqlDialect::postgres, params);
        EXPECT_EQ(p.sql, QString::fromUtf8(r.out)) << r.in;
        EXPECT_EQ(p.values, r.values) << r.in;
    }
}

TEST(SqlParamTranslator, MysqlRepeatsValuesPerUse) {
    // A `?` carries no number, so the values must match the marks one by one: `:f1`, `:f10`, `:f1`
    // give three values, the first repeated at the end. The colon of `:=` starts no parameter.
    struct {
        const char* in;
        const char* out;
        QVariantList values;
    } rows[] = {
        {"a = :f1 AND b = :f10 AND c = :f1",
         "a = ? AND b = ? AND c = ?",
         {QStringLiteral("one"), QStringLiteral("ten"), QStringLiteral("one")}},
        {"a = ':f1' AND `:f1` = \":f2\" # :f2\n AND d = :f2", "a = ':f1' AND `:f1` = \":f2\" # :f2\n AND d = ?", {2}},
        {"a = 'it\\'s :f1' AND b = :f2", "a = 'it\\'s :f1' AND b = ?", {2}},
        {"@x := :f2", "@x := ?", {2}},
        {"a = @f1", "a = @f1", {}},
    };
    for (const auto& r : rows) {
        const PositionalSql p = SqlParamTranslator::toPositional(QString::fromUtf8(r.in), SqlDialect::mysql, params);
        EXPECT_EQ(p.sql, QString::fromUtf8(r.out)) << r.in;
        EXPECT_EQ(p.values, r.values) << r.in;
    }
}

TEST(SqlParamTranslator, WithoutParametersTheTextIsUntouched) {
    // The text holds both marker styles, but with an empty map there is nothing to bind.
    const QString sql = QStringLiteral("SELECT '@f1', @f1, :f1");
    EXPECT_EQ(SqlParamTranslator::toPositional(sql, SqlDialect::postgres, {}).sql, sql);
    EXPECT_EQ(SqlParamTranslator::toPositional(sql, SqlDialect::mysql, {}).sql, sql);
}

}  // namespace
}  // namespace virel
