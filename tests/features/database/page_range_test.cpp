// The data tab's paging rules and filters as plain functions: the range text, when "上一页" and "下一页" are
// enabled and where they go, which filter rows a load uses, and what the page filter keeps.

#include "app/features/database/page_range.h"
#include "app/features/database/page_filters.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// Checks the paging and filter functions by calling them directly, without a widget or a database.
// pageOf builds a loaded page with as many rows as asked, a limit of 100 and an optional total,
// and the paging table runs each of these pages through the range text and both button rules. The
// filter tests hand made-up filter rows and cells to the two filters and compare the whole result,
// so the order counts as well.
DbBrowsePage pageOf(int offset, int rows, std::optional<qint64> total = std::nullopt) {
    DbBrowsePage page;
    page.columns = {QStringLiteral("id")};
    for (int i = 0; i < rows; ++i) page.rows.append(DbCellRow{qlonglong(offset + i + 1)});
    page.offset = offset;
    page.limit = 100;
    page.elapsedMs = 12;
    page.total = total;
    return page;
}

TEST(PageRangeTest, RangeTextAndTheRulesOfThePagingButtons) {
    EXPECT_EQ(pageRangeText(std::nullopt), QString());
    // The text counts from offset + 1 to offset + rows, which gives "1–0" for an empty first page.
    // With a total, the next page depends on where this one ends: 100 + 100 = 200 is short of 250,
    // while 150 + 100 = 250 reaches it. An offset of 1 is already enough to go back.
    const struct {
        DbBrowsePage page;
        const char* text;
        bool previous;
        bool next;
    } cases[] = {
        {pageOf(0, 0), "1–0 · 12ms", false, false},
        {pageOf(0, 100), "1–100 · 12ms", false, true},
        {pageOf(100, 100), "101–200 · 12ms", true, true},
        {pageOf(100, 100, 250), "101–200 / 250 · 12ms", true, true},
        // A short last page ends the paging without a total; a full one only once the total says so.
        {pageOf(200, 50), "201–250 · 12ms", true, false},
        {pageOf(150, 100), "151–250 · 12ms", true, true},
        {pageOf(150, 100, 250), "151–250 / 250 · 12ms", true, false},
        {pageOf(1, 100, 250), "2–101 / 250 · 12ms", true, true},
    };
    for (const auto& c : cases) {
        const std::optional<DbBrowsePage> page = c.page;
        EXPECT_EQ(pageRangeText(page), QString::fromUtf8(c.text));
        EXPECT_EQ(canGoToPreviousPage(page, false), c.previous) << c.text;
        EXPECT_EQ(canGoToNextPage(page, 100, false), c.next) << c.text;
        EXPECT_FALSE(canGoToPreviousPage(page, true)) << "never while busy";
        EXPECT_FALSE(canGoToNextPage(page, 100, true));
    }
    EXPECT_FALSE(canGoToNextPage(std::nullopt, 100, false));
    // A step back stops at the start: 50 - 100 would be -50.
    EXPECT_EQ(previousPageOffset(50, 100), 0);
    EXPECT_EQ(previousPageOffset(250, 100), 150);
    EXPECT_EQ(nextPageOffset(100, 100), 200);
    // Without the upper limit this would land 190 past kMaxPageOffset.
    EXPECT_EQ(nextPageOffset(kMaxPageOffset - 10, 200), kMaxPageOffset);
}

TEST(PageFiltersTest, ActiveRowsNeedAKnownColumnAndAValueUnlessTheOperatorTakesNone) {
    const QStringList columns{QStringLiteral("id"), QStringLiteral("note")};
    auto f = [](const char* column, SqlFilterOp op, const char* value) {
        return std::make_shared<SqlColumnFilter>(
            SqlColumnFilter{QString::fromUtf8(column), op, QString::fromUtf8(value)});
    };
    // Three of the seven rows survive, in their order. A value of blanks counts as none, an empty
    // column name drops the row even for an operator without a value, and "ID" is not "id" because
    // names are compared by case.
    const ServerFilters rows{
        f("note", SqlFilterOp::isNull, ""),
        f("id", SqlFilterOp::eq, "   "),
        f("id", SqlFilterOp::gte, "  3 "),
        f("nosuch", SqlFilterOp::eq, "1"),
        f("", SqlFilterOp::isNotNull, ""),
        f("ID", SqlFilterOp::eq, "1"),
        f("note", SqlFilterOp::isNotEmpty, "ignored"),
    };
    const QList<SqlColumnFilter> active = activeServerFilters(rows, columns);
    EXPECT_EQ(active,
              (QList<SqlColumnFilter>{{QStringLiteral("note"), SqlFilterOp::isNull, {}},
                                      {QStringLiteral("id"), SqlFilterOp::gte, QStringLiteral("3")},
                                      {QStringLiteral("note"), SqlFilterOp::isNotEmpty, QStringLiteral("ignored")}}));
    // The rows are shared pointers, so trimming in place instead of in the returned copy would
    // show here.
    EXPECT_EQ(rows[2]->value, QStringLiteral("  3 ")) << "the row keeps what was typed";

    QStringList labels;
    for (SqlFilterOp op : filterOps()) labels.append(filterOpLabel(op));
    // One joined string fixes the labels and their order together, so a renamed or moved operator
    // needs a change here.
    EXPECT_EQ(labels.join(u'|'), QStringLiteral("=|≠|>|≥|<|≤|包含|开头是|结尾是|为 NULL|非 NULL|为空串|非空串"));
}

TEST(PageFiltersTest, ThePageFilterMatchesCellTextsAndNeverAnAbsentCell) {
    const DbCellRows rows{
        {qlonglong(3120), QStringLiteral("Alpha")},
        {qlonglong(7), QVariant()},
        {qlonglong(8), QStringLiteral("null")},
        {qlonglong(9), QStringLiteral("BETA")},
    };
    EXPECT_EQ(pageFilteredRows(rows, {}).size(), 4);
    EXPECT_EQ(pageFilteredRows(rows, QStringLiteral("12")), DbCellRows{rows[0]}) << "a number by its decimal text";
    EXPECT_EQ(pageFilteredRows(rows, QStringLiteral("null")), DbCellRows{rows[2]}) << "an absent cell is no text";
    // The match ignores case: "beta" finds "BETA".
    EXPECT_EQ(pageFilteredRows(rows, QStringLiteral("beta")), DbCellRows{rows[3]});
    EXPECT_EQ(pageFilteredRows(rows, QStringLiteral("zzz")), DbCellRows{});
}

}  // namespace
}  // namespace virel::test
