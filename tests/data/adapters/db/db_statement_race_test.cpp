/*
 * Checks that a statement that never finishes ends with the code and text of whatever stopped it,
 * a time limit or a cancelled token.
 */
#include "app/data/adapters/db/db_statement_race.h"

#include "tests/support/failure_code.h"

#include <QPromise>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

TEST(DbStatementRaceTest, TheCatalogueLimitTextAndAnUncancellableOwnToken) {
    QPromise<int> never;
    never.start();
    QString message;
    EXPECT_EQ(failureCode(
                  raceStatement(never.future(), std::nullopt, std::chrono::milliseconds(1), catalogueTimeoutMessage()),
                  &message),
              QStringLiteral("timeout"));
    EXPECT_EQ(message, QStringLiteral("查询超时（60s）"));

    QueryCancelToken token;
    // Cancelled before the race begins, so this covers a token that is already set when the
    // statement starts.
    token.cancel();
    EXPECT_EQ(failureCode(raceStatement(never.future(), token), &message), QStringLiteral("cancelled"));
    EXPECT_EQ(message, QStringLiteral("已取消"));
    never.finish();
}

}  // namespace
}  // namespace virel::test
