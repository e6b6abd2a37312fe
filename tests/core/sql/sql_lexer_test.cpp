#include "app/core/sql/sql_lexer.h"
#include "app/core/sql/sql_guard.h"
#include "app/core/sql/sql_param_translator.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

// The tokens of a text lie end to end, each at least one character long, and cover the whole text.
void expectTiling(const QString& sql, const SqlReading& r) {
    const QList<SqlToken> tokens = lexSql(sql, r);
    qsizetype at = 0;
    for (const SqlToken& t : tokens) {
        ASSERT_EQ(t.begin, at) << sql.toStdString();
        ASSERT_GT(t.end, t.begin) << sql.toStdString();
        at = t.end;
    }
    EXPECT_EQ(at, sql.size()) << sql.toStdString();
}

// A number that begins at a dot and runs into a name character used to give MySQL's reading an empty token,
// and the token loop then appended empty tokens until memory ran out. Ordinary SQL hits it: a table whose name
// starts with a digit, qualified by its schema.
TEST(SqlLexer, ANumberRunningIntoANameEndsOnMysql) {
    const char* texts[] = {
        "SELECT * FROM shop.2024_sales",
        "SELECT t.1col FROM t",
        "SELECT 1.5e",
        ".1a",
        ".1",
        "a.1b.2c",
        "1.e",
        "..1a",
        "SELECT .5e+x",
        "x.0x1F",
    };
    for (const char* text : texts) {
        const QString sql = QString::fromUtf8(text);
        for (SqlDialect d : {SqlDialect::postgres, SqlDialect::mysql}) {
            for (const SqlReading& r : SqlReading::all(d)) expectTiling(sql, r);
        }
    }

    constexpr auto my = SqlDialect::mysql;
    const QString sales = QStringLiteral("SELECT * FROM shop.2024_sales");
    EXPECT_FALSE(SqlGuard::isDangerous(sales, my));
    EXPECT_TRUE(SqlGuard::isDangerous(QStringLiteral("DELETE FROM shop.2024_sales"), my));
    EXPECT_EQ(SqlGuard::stripComments(sales + QStringLiteral(" -- x"), my), sales + QStringLiteral("  "));
    EXPECT_EQ(SqlGuard::enforceSelectLimit(sales, 10, my), sales + QStringLiteral(" LIMIT 10"));
    const PositionalSql p = SqlParamTranslator::toPositional(QStringLiteral("SELECT t.1col FROM t WHERE a = :f0"), my,
                                                             {{QStringLiteral("f0"), 1}});
    EXPECT_EQ(p.sql, QStringLiteral("SELECT t.1col FROM t WHERE a = ?"));
}

TEST(SqlLexer, MysqlReadsTheQualifiedDigitNameAsDotAndName) {
    const QString sql = QStringLiteral("shop.2024_sales");
    const QList<SqlToken> t = lexSql(sql, SqlReading::standard(SqlDialect::mysql));
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[0].kind, SqlTokenKind::word);
    EXPECT_TRUE(t[1].isSymbol(sql, u'.'));
    EXPECT_EQ(t[2].kind, SqlTokenKind::word);
    EXPECT_EQ(t[2].text(sql), u"2024_sales");
}

}  // namespace
}  // namespace virel
