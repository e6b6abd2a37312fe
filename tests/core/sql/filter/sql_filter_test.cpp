/*
 * Checks the path from a typed filter line to an SQL condition. The parser turns a line into a
 * column, an operator and a value, or into nothing when it can't; the builder turns a list of such
 * filters into a condition and its parameters for PostgreSQL or MySQL. Values travel as parameters
 * and don't enter the SQL text, whereas column names must be part of it, so the builder accepts
 * only names from the table's own list and quotes them.
 */
#include "app/core/errors/virel_exception.h"
#include "app/core/sql/filter/sql_filter_builder.h"
#include "app/core/sql/filter/sql_filter_parser.h"

#include <gtest/gtest.h>

#include <optional>

namespace virel {
namespace {

using Op = SqlFilterOp;

// "Name" has a capital to show whose spelling wins, and "a>b" contains an operator to make
// splitting harder.
const QStringList known = {QStringLiteral("id"),    QStringLiteral("Name"), QStringLiteral("age"),
                           QStringLiteral("email"), QStringLiteral("城市"), QStringLiteral("a>b")};

// The column comes back as the table spells it, whatever case or quotes were typed, while quotes
// around a value stay in the value. Symbols need no blanks around them, but word operators do: "城市
// 为空" is read and "城市为空" is not. LIKE means contains, and its % is kept as plain text. The null
// checks have an empty value; a LIKE without a value gives nothing, as does an unknown column.
TEST(SqlFilterParser, ReadsWhatAUserTypes) {
    struct {
        const char* line;
        std::optional<SqlColumnFilter> want;
    } rows[] = {
        {"age == 18", SqlColumnFilter{"age", Op::eq, "18"}},
        {"age = 18", SqlColumnFilter{"age", Op::eq, "18"}},
        {"  age≥18 ", SqlColumnFilter{"age", Op::gte, "18"}},
        {"age >= 18", SqlColumnFilter{"age", Op::gte, "18"}},
        {"age <= 18", SqlColumnFilter{"age", Op::lte, "18"}},
        {"age ≤ 18", SqlColumnFilter{"age", Op::lte, "18"}},
        {"age <> 18", SqlColumnFilter{"age", Op::ne, "18"}},
        {"age != 18", SqlColumnFilter{"age", Op::ne, "18"}},
        {"age ≠ 18", SqlColumnFilter{"age", Op::ne, "18"}},
        {"age > 18", SqlColumnFilter{"age", Op::gt, "18"}},
        {"age < 18", SqlColumnFilter{"age", Op::lt, "18"}},
        {"NAME = 'bob'", SqlColumnFilter{"Name", Op::eq, "'bob'"}},
        {"`name` = x", SqlColumnFilter{"Name", Op::eq, "x"}},
        {"\"NaMe\" = x", SqlColumnFilter{"Name", Op::eq, "x"}},
        {"[name] = x", SqlColumnFilter{"Name", Op::eq, "x"}},
        {"name 包含 li", SqlColumnFilter{"Name", Op::contains, "li"}},
        {"name CONTAINS li", SqlColumnFilter{"Name", Op::contains, "li"}},
        {"name like %x", SqlColumnFilter{"Name", Op::contains, "%x"}},
        {"name 开头是 A", SqlColumnFilter{"Name", Op::startsWith, "A"}},
        {"name startswith A", SqlColumnFilter{"Name", Op::startsWith, "A"}},
        {"name Start With A", SqlColumnFilter{"Name", Op::startsWith, "A"}},
        {"email 结尾是 .cn", SqlColumnFilter{"email", Op::endsWith, ".cn"}},
        {"email ends with .cn", SqlColumnFilter{"email", Op::endsWith, ".cn"}},
        {"email is null", SqlColumnFilter{"email", Op::isNull, ""}},
        {"email IS   NULL", SqlColumnFilter{"email", Op::isNull, ""}},
        {"email 为 null", SqlColumnFilter{"email", Op::isNull, ""}},
        {"城市 为空", SqlColumnFilter{"城市", Op::isNull, ""}},
        {"城市为空", std::nullopt},
        {"email IS NOT NULL", SqlColumnFilter{"email", Op::isNotNull, ""}},
        {"email 非NULL", SqlColumnFilter{"email", Op::isNotNull, ""}},
        {"email 不为空", SqlColumnFilter{"email", Op::isNotNull, ""}},
        {"name like", std::nullopt},
        {"name like   ", std::nullopt},
        {"salary = 5", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"just words", std::nullopt},
        // The greater-than sign sits in the value of an equality.
        {"name = a>b", SqlColumnFilter{"Name", Op::eq, "a>b"}},
        // The column itself holds an operator character: the shorter split names no column, a later one does.
        {"a>b = 3", SqlColumnFilter{"a>b", Op::eq, "3"}},
        {"id = 'x = y'", SqlColumnFilter{"id", Op::eq, "'x = y'"}},
        {"id　=　7", SqlColumnFilter{"id", Op::eq, "7"}},  // ideographic spaces
    };
    for (const auto& r : rows) {
        EXPECT_EQ(SqlFilterParser::tryParse(QString::fromUtf8(r.line), known), r.want) << r.line;
    }
}

// The value "v%_" holds both LIKE wildcards. Comparisons pass it on unchanged; the three pattern
// operators put a backslash before each wildcard and add their own % at the open end or ends, so
// contains gives %v\%\_%. PostgreSQL gets double quotes and @f0, MySQL backticks and :f0. Checks
// for null and for empty text take no parameter, even though the filter has a value.
TEST(SqlFilterBuilder, EveryOperatorInBothDialects) {
    struct {
        Op op;
        const char* pg;
        const char* my;
        std::optional<QString> param;
    } rows[] = {
        {Op::eq, R"("c" = @f0)", "`c` = :f0", "v%_"},
        {Op::ne, R"("c" <> @f0)", "`c` <> :f0", "v%_"},
        {Op::gt, R"("c" > @f0)", "`c` > :f0", "v%_"},
        {Op::gte, R"("c" >= @f0)", "`c` >= :f0", "v%_"},
        {Op::lt, R"("c" < @f0)", "`c` < :f0", "v%_"},
        {Op::lte, R"("c" <= @f0)", "`c` <= :f0", "v%_"},
        {Op::contains, R"("c" LIKE @f0 ESCAPE E'\\')", R"(`c` LIKE :f0 ESCAPE '\\')", R"(%v\%\_%)"},
        {Op::startsWith, R"("c" LIKE @f0 ESCAPE E'\\')", R"(`c` LIKE :f0 ESCAPE '\\')", R"(v\%\_%)"},
        {Op::endsWith, R"("c" LIKE @f0 ESCAPE E'\\')", R"(`c` LIKE :f0 ESCAPE '\\')", R"(%v\%\_)"},
        {Op::isNull, R"("c" IS NULL)", "`c` IS NULL", std::nullopt},
        {Op::isNotNull, R"("c" IS NOT NULL)", "`c` IS NOT NULL", std::nullopt},
        {Op::isEmpty, R"("c" = '')", "`c` = ''", std::nullopt},
        {Op::isNotEmpty, R"("c" <> '')", "`c` <> ''", std::nullopt},
    };
    for (const auto& r : rows) {
        const QList<SqlColumnFilter> f{{QStringLiteral("c"), r.op, QStringLiteral("v%_")}};
        const SqlWhere p = SqlFilterBuilder::build({QStringLiteral("c")}, SqlDialect::postgres, f);
        const SqlWhere m = SqlFilterBuilder::build({QStringLiteral("c")}, SqlDialect::mysql, f);
        // Both ESCAPE clauses name one backslash: in PostgreSQL's E'' strings, and by default in
        // MySQL's ordinary strings, a doubled backslash stands for one.
        EXPECT_EQ(p.text, QString::fromUtf8(r.pg));
        EXPECT_EQ(m.text, QString::fromUtf8(r.my));
        for (const SqlWhere* w : {&p, &m}) {
            if (r.param) {
                EXPECT_EQ(w->params, (QVariantMap{{QStringLiteral("f0"), *r.param}})) << r.pg;
            } else {
                EXPECT_TRUE(w->params.isEmpty()) << r.pg;
            }
        }
    }
}

// A parameter is numbered by the place of its filter, not by how many came before: IS NULL at
// place 0 uses none, so the names start at f1. The text with the quote and OR appears in the
// parameters alone. In the pattern the backslash is escaped as well as the wildcards, so
// "50%_off\" becomes %50\%\_off\\%.
TEST(SqlFilterBuilder, NumbersFollowTheFilterPositionAndValuesAreEscaped) {
    const QStringList allowed{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const QList<SqlColumnFilter> f{{QStringLiteral("a"), Op::isNull, {}},
                                   {QStringLiteral("b"), Op::eq, QStringLiteral("x' OR 1=1 --")},
                                   {QStringLiteral("c"), Op::contains, QStringLiteral("50%_off\\")}};
    const SqlWhere p = SqlFilterBuilder::build(allowed, SqlDialect::postgres, f);
    EXPECT_EQ(p.text, QStringLiteral(R"("a" IS NULL AND "b" = @f1 AND "c" LIKE @f2 ESCAPE E'\\')"));
    EXPECT_EQ(p.params, (QVariantMap{{QStringLiteral("f1"), QStringLiteral("x' OR 1=1 --")},
                                     {QStringLiteral("f2"), QStringLiteral(R"(%50\%\_off\\%)")}}));
    const SqlWhere m = SqlFilterBuilder::build(allowed, SqlDialect::mysql, f);
    EXPECT_EQ(m.text, QStringLiteral(R"(`a` IS NULL AND `b` = :f1 AND `c` LIKE :f2 ESCAPE '\\')"));
    EXPECT_EQ(m.params.keys(), (QStringList{QStringLiteral("f1"), QStringLiteral("f2")}));

    // Without filters the condition is empty, so a caller has to check for that before putting
    // WHERE in front.
    const SqlWhere none = SqlFilterBuilder::build(allowed, SqlDialect::postgres, {});
    EXPECT_TRUE(none.text.isEmpty());
    EXPECT_TRUE(none.params.isEmpty());
}

TEST(SqlFilterBuilder, RefusesColumnsOutsideTheTableOrUnquotable) {
    const QString nul = QStringLiteral("a") + QChar(u'\0');
    // The empty name, the one with a NUL and the one of 129 characters are in the list on purpose:
    // being allowed is not enough if a name can't be quoted.
    const QStringList allowed{QStringLiteral("name"), QString(), nul, QString(129, u'c'), QStringLiteral("ok")};
    // "Name" is refused although "name" is allowed. The builder compares exactly, which fits the
    // parser, as that returns the table's own spelling.
    for (const QString& column : {QStringLiteral("Name"), QStringLiteral("other"),
                                  QStringLiteral("name\"; DROP TABLE t; --"), QString(), nul, QString(129, u'c')}) {
        // The first filter is valid, so the refusal has to come from the second, and one bad
        // column stops the whole build.
        const QList<SqlColumnFilter> f{{QStringLiteral("ok"), Op::eq, QStringLiteral("1")},
                                       {column, Op::eq, QStringLiteral("x")}};
        for (SqlDialect d : {SqlDialect::postgres, SqlDialect::mysql}) {
            // The message is compared too, hence a try block. ADD_FAILURE() is reached only if the
            // build didn't throw.
            try {
                SqlFilterBuilder::build(allowed, d, f);
                ADD_FAILURE() << "built a filter on " << column.toStdString();
            } catch (const ArgumentError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("非法筛选字段: ") + column);
            }
        }
    }
}

// Inside a name just the dialect's own quote character is doubled: the double quote for
// PostgreSQL, the backtick for MySQL. A dot doesn't split the name into table and column, and
// blanks are kept. The parameters are f0 and f2, because the IS NULL between them takes none.
TEST(SqlFilterBuilder, TheTablesOwnOddColumnsAreQuotedWhole) {
    const QStringList allowed{QStringLiteral("bad col"), QStringLiteral("a\"b.c"), QStringLiteral("状态`x")};
    const QList<SqlColumnFilter> f{{QStringLiteral("bad col"), Op::eq, QStringLiteral("1")},
                                   {QStringLiteral("a\"b.c"), Op::isNull, QString()},
                                   {QStringLiteral("状态`x"), Op::gt, QStringLiteral("2")}};
    EXPECT_EQ(SqlFilterBuilder::build(allowed, SqlDialect::postgres, f).text,
              QStringLiteral(R"("bad col" = @f0 AND "a""b.c" IS NULL AND "状态`x" > @f2)"));
    EXPECT_EQ(SqlFilterBuilder::build(allowed, SqlDialect::mysql, f).text,
              QStringLiteral(R"(`bad col` = :f0 AND `a"b.c` IS NULL AND `状态``x` > :f2)"));
}

}  // namespace
}  // namespace virel
