/*
 * Checks that copyWith yields an equal page whose total changes only when a new one is passed.
 */
#include "app/data/adapters/db/db_browse_page.h"

#include <gtest/gtest.h>

#include <optional>

namespace virel {
namespace {

TEST(DbBrowsePageTest, CopyWithAttachesATotalAndKeepsEverythingElse) {
    DbBrowsePage page;
    page.columns = {QStringLiteral("id"), QStringLiteral("name")};
    // The null QVariant makes the comparison of rows cover an empty cell too.
    page.rows = {{qlonglong(1), QStringLiteral("a")}, {qlonglong(2), QVariant()}};
    page.offset = 500;
    page.limit = 100;
    page.elapsedMs = 17;
    EXPECT_FALSE(page.total.has_value());

    const DbBrowsePage counted = page.copyWith(42);
    ASSERT_EQ(counted.total, std::optional<qint64>(42));
    EXPECT_EQ(counted.columns, page.columns);
    EXPECT_EQ(counted.rows, page.rows);
    EXPECT_EQ(counted.offset, 500);
    EXPECT_EQ(counted.limit, 100);
    EXPECT_EQ(counted.elapsedMs, 17);

    // Without a total the old one stays, also a zero count.
    EXPECT_EQ(counted.copyWith().total, std::optional<qint64>(42));
    EXPECT_EQ(counted.copyWith(0).total, std::optional<qint64>(0));
    // This also shows that copyWith(42) left its source alone: page still has no total to hand on.
    EXPECT_FALSE(page.copyWith().total.has_value());
    EXPECT_EQ(page.copyWith(), page);
}

}  // namespace
}  // namespace virel
