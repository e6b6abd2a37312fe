#include "app/data/adapters/db/sql_text_limit.h"

#include "app/core/errors/virel_exception.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

TEST(SqlTextLimitTest, RefusesOnlyPastTheLimitCountingCharacters) {
    EXPECT_NO_THROW(checkSqlTextLength(QString(maxSqlTextChars, QLatin1Char('x'))));
    try {
        checkSqlTextLength(QString(maxSqlTextChars + 1, QLatin1Char('x')));
        FAIL() << "accepted a text over the limit";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("SQL 过长，已拒绝执行"));
    }
    // A character outside the Basic Multilingual Plane counts once, although it takes two code units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString wide;
    for (qsizetype i = 0; i < maxSqlTextChars; ++i) wide += emoji;
    EXPECT_NO_THROW(checkSqlTextLength(wide));
    EXPECT_THROW(checkSqlTextLength(wide + QLatin1Char('x')), ArgumentError);
}

}  // namespace
}  // namespace virel::test
