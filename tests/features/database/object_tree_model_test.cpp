// The object browser's lines: the filter over roots and listed tables, expanded roots and the open table.

#include "app/features/database/object_tree_model.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

ObjectTreeState shopState() {
    ObjectTreeState s;
    s.roots = {QStringLiteral("shop"), QStringLiteral("blog"), QStringLiteral("shop-prod"), QStringLiteral("销售")};
    return s;
}

TEST(ObjectTreeModelTest, TheFilterMatchesRootNamesAndListedTablesOnly) {
    ObjectTreeState s = shopState();
    const struct {
        const char* filter;
        QStringList roots;
    } before[] = {
        {"", s.roots},
        {"ord", {}},
        {"SHOP", {QStringLiteral("shop"), QStringLiteral("shop-prod")}},
        {"销", {QStringLiteral("销售")}},
    };
    for (const auto& r : before) {
        s.filter = QString::fromUtf8(r.filter);
        EXPECT_EQ(filteredRoots(s), r.roots) << r.filter;
    }
    // Once shop's tables are listed, "ord" finds shop by its table, and shows all of shop's tables.
    s.tablesByRoot.insert(QStringLiteral("shop"), {QStringLiteral("orders"), QStringLiteral("users")});
    s.tablesByRoot.insert(QStringLiteral("销售"), {QStringLiteral("订单")});
    s.expandedRoots = {QStringLiteral("shop")};
    s.filter = QStringLiteral("ORD");
    EXPECT_EQ(filteredRoots(s), QStringList{QStringLiteral("shop")});
    const QList<ObjectTreeRow> rows = ObjectTreeModel::rowsFor(s);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].name, QStringLiteral("orders"));
    EXPECT_EQ(rows[2].name, QStringLiteral("users"));
    s.filter = QStringLiteral("订");
    EXPECT_EQ(filteredRoots(s), QStringList{QStringLiteral("销售")});
}

TEST(ObjectTreeModelTest, LinesOfExpandedLoadingAndOpenRoots) {
    ObjectTreeState s = shopState();
    s.tablesByRoot.insert(QStringLiteral("shop"), {QStringLiteral("orders"), QStringLiteral("users")});
    // Listed but collapsed: no table lines. Expanded while listing: a spinning root without tables.
    s.expandedRoots = {QStringLiteral("blog")};
    s.loadingRoots = {QStringLiteral("blog")};
    s.selectedRoot = QStringLiteral("shop");
    s.selectedTable = QStringLiteral("orders");
    QList<ObjectTreeRow> rows = ObjectTreeModel::rowsFor(s);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[1].expanded);
    EXPECT_TRUE(rows[1].loading);

    s.expandedRoots.insert(QStringLiteral("shop"));
    rows = ObjectTreeModel::rowsFor(s);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[1].kind, ObjectTreeRow::Kind::table);
    EXPECT_TRUE(rows[1].selected);
    EXPECT_FALSE(rows[2].selected);
    // The same table name under another root is not the open one.
    s.tablesByRoot.insert(QStringLiteral("blog"), {QStringLiteral("orders")});
    rows = ObjectTreeModel::rowsFor(s);
    EXPECT_FALSE(rows[4].selected);
    EXPECT_EQ(rows[4].root, QStringLiteral("blog"));
}

}  // namespace
}  // namespace virel::test
