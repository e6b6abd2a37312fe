// The result grid offscreen: what a cell reads and how (absent values, stored "NULL" texts, short and long rows,
// the tooltip threshold counted in characters), its width against the space it is given, clicks and double
// clicks, and the highlight and scroll position across new rows; grabbed to PNG in the three appearances.

#include "app/features/database/result_grid.h"
#include "app/features/database/result_grid_header.h"
#include "tests/support/coro.h"
#include "tests/support/screen/host_window.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/theme_controller.h"

#include <QDateTime>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// Shows a result grid offscreen and checks its texts, sizes, mouse handling and kept state.
// gridTestRows and gridTestColumns make content whose texts name their own place. GridRig holds a
// theme and a grid whose select callback records the row and then sets it as the selected index,
// so a test can check the calls and the highlight separately. Model columns count the row number
// as column 0, while cellRect, shownText and headerText count from the first data column.
DbCellRows gridTestRows(int count, int columns) {
    DbCellRows rows;
    for (int r = 0; r < count; ++r) {
        DbCellRow row;
        for (int c = 0; c < columns; ++c) row.append(QStringLiteral("r%1c%2").arg(r).arg(c));
        rows.append(row);
    }
    return rows;
}

QStringList gridTestColumns(int n) {
    QStringList names;
    for (int c = 0; c < n; ++c) names.append(QStringLiteral("col_%1").arg(c));
    return names;
}

struct GridRig {
    GridRig() {
        grid.resize(1000, 400);
        grid.setOnSelect([this](int row) {
            selects.append(row);
            grid.setSelectedIndex(row);
        });
        grid.show();
    }
    void clickRow(int row, int column = 0) {
        // Rows and cells are painted in the viewport, so the click goes there, and cellRect
        // already allows for the scroll position.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, grid.cellRect(row, column).center());
    }
    void doubleClickRow(int row) {
        // As a window system sends it: press, release, the double click, release.
        const QPoint at = grid.cellRect(row, 0).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Declared before the grid, so the theme exists when the grid is built and outlives it.
    design::ThemeController theme{design::VirelAppearance::dark};
    ResultGrid grid;
    QList<int> selects;
};

TEST(ResultGridTest, CellsReadAbsentValuesStoredNullTextsAndRowsOfAnyLength) {
    // The first two cells read the same, and only the absent flag tells a missing value from the
    // stored text "NULL".
    const DbCellRow row{QVariant(), QStringLiteral("NULL"), qlonglong(3120), true, 2.5};
    const struct {
        int column;
        const char* text;
        bool absent;
    } cases[] = {
        {0, "NULL", true},
        {1, "NULL", false},
        {2, "3120", false},
        {3, "true", false},
        {4, "2.5", false},
        // Beyond the row's end: empty, not absent.
        {5, "", false},
        {-1, "", false},
    };
    for (const auto& c : cases) {
        const GridCellText cell = gridCellText(row, c.column);
        EXPECT_EQ(cell.text, QString::fromUtf8(c.text)) << c.column;
        EXPECT_EQ(cell.absent, c.absent) << c.column;
    }

    GridRig rig;
    // Three columns over a row of two cells and a row of five, so one is too short and one too
    // long.
    rig.grid.setContent({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                        {{QVariant(), QStringLiteral("NULL")}, {1, 2, 3, 4, 5}});
    ResultGridModel* model = rig.grid.gridModel();
    EXPECT_EQ(model->columnCount(), 4) << "the row number leads";
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("1"));
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("2"));
    // Model column 1 is the first data column, here the absent value; column 2 holds the stored
    // text.
    EXPECT_TRUE(model->data(model->index(0, 1), ResultGridModel::AbsentRole).toBool());
    EXPECT_FALSE(model->data(model->index(0, 2), ResultGridModel::AbsentRole).toBool());
    EXPECT_EQ(rig.grid.shownText(0, 2), QString()) << "a short row is padded";
    EXPECT_EQ(rig.grid.shownText(1, 2), QStringLiteral("3")) << "a long row is cut to the columns";
    EXPECT_EQ(rig.grid.shownText(1, 3), QString());
}

TEST(ResultGridTest, ATooltipComesFromTwentyFourCharactersAsCountedAndAfter450ms) {
    const QString emoji = QString::fromUcs4(U"😀");
    // The limit counts characters and not UTF-16 units: 22 letters and an emoji are 24 units but
    // 23 characters, so they get no tooltip.
    const struct {
        QString text;
        bool tooltip;
    } cases[] = {
        {QString(23, u'x'), false},
        {QString(24, u'x'), true},
        {QString(23, u'表'), false},
        {QString(24, u'表'), true},
        // 23 emoji are 46 code units and still 23 characters.
        {emoji.repeated(23), false},
        {emoji.repeated(24), true},
        {QString(22, u'x') + emoji, false},
        {QString(23, u'x') + emoji, true},
    };
    for (const auto& c : cases) EXPECT_EQ(gridCellWantsTooltip(c.text), c.tooltip) << c.text.toStdString();

    GridRig rig;
    const QString longText = QStringLiteral("a value that is long enough for a tooltip\nwith a second line");
    rig.grid.setContent({QStringLiteral("short"), QStringLiteral("long")}, {{QString(23, u'y'), longText}});
    // The cell joins the text into one line and shortens it, while the tooltip below keeps the
    // full text with its line break.
    EXPECT_FALSE(rig.grid.shownText(0, 1).contains(u'\n')) << "one line";
    EXPECT_TRUE(rig.grid.shownText(0, 1).endsWith(u'…'));
    // The short cell comes first, so an idle timer here cannot be confused with one started by the
    // long cell.
    QTest::mouseMove(rig.grid.viewport(), rig.grid.cellRect(0, 0).center());
    EXPECT_FALSE(rig.grid.tooltipTimer()->isActive()) << "23 characters get none";
    QTest::mouseMove(rig.grid.viewport(), rig.grid.cellRect(0, 1).center());
    EXPECT_TRUE(rig.grid.tooltipTimer()->isActive());
    EXPECT_EQ(rig.grid.tooltipTimer()->interval(), 450);
    ASSERT_TRUE(waitUntil([&] { return rig.grid.shownTooltip() == longText; }, 10000));

    // The header names the key column and shows each name as its tooltip.
    rig.grid.setContent({QStringLiteral("id"), QStringLiteral("name")}, {}, {QStringLiteral("id")});
    EXPECT_EQ(rig.grid.gridModel()->headerText(0), QStringLiteral("PK · id"));
    EXPECT_EQ(rig.grid.gridModel()->headerText(1), QStringLiteral("name"));
    // Section 1 is the first data column. Its tooltip is the plain name, without the "PK · " that
    // the header text puts in front.
    EXPECT_EQ(rig.grid.gridModel()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("id"));
    EXPECT_EQ(rig.grid.gridModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("#"));
}

TEST(ResultGridTest, TheGridSpansAtLeastItsSpaceAndScrollsSidewaysBeyondIt) {
    GridRig rig;
    rig.grid.setContent(gridTestColumns(2), gridTestRows(3, 2));
    // Layout work may still be pending after new content, and the widths are only right once it
    // has run.
    drainEvents();
    // The columns need just 48 + 2 × 160 = 368 pixels, so the content is stretched to the
    // viewport.
    EXPECT_EQ(rig.grid.contentWidth(), rig.grid.viewport()->width());
    EXPECT_EQ(rig.grid.rowBand(1).width(), rig.grid.viewport()->width()) << "stripes reach across";
    EXPECT_EQ(rig.grid.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(rig.grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(rig.grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(rig.grid.header()->height(), 30);
    // Column -1 is the row number.
    EXPECT_EQ(rig.grid.cellRect(0, -1).width(), 48);
    EXPECT_EQ(rig.grid.cellRect(0, 0).width(), 160);
    EXPECT_EQ(rig.grid.cellRect(0, 0).height(), 32);

    rig.grid.setContent(gridTestColumns(20), gridTestRows(3, 20));
    drainEvents();
    // 48 for the row number and 20 × 160 for the columns, now wider than the viewport.
    EXPECT_EQ(rig.grid.contentWidth(), 3248);
    EXPECT_EQ(rig.grid.horizontalScrollBar()->maximum(), 3248 - rig.grid.viewport()->width());
    // The row number scrolls away with the cells.
    rig.grid.horizontalScrollBar()->setValue(200);
    // cellRect moves with the scroll position, so a negative left edge means that the number
    // column is out of view.
    EXPECT_EQ(rig.grid.cellRect(0, -1).left(), -200);
    EXPECT_EQ(rig.grid.rowBand(0).left(), -200);

    // Without columns: "无结果集", also with rows, and no bars.
    rig.grid.setContent({}, gridTestRows(2, 1));
    // Even the row number column is gone, though two rows were given.
    EXPECT_EQ(rig.grid.gridModel()->columnCount(), 0);
    EXPECT_EQ(rig.grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(rig.grid.header()->isVisible());
}

TEST(ResultGridTest, AClickSelectsADoubleClickActivatesAndNewRowsKeepSelectionAndScroll) {
    GridRig rig;
    QList<int> activations;
    rig.grid.setContent(gridTestColumns(10), gridTestRows(100, 10));
    drainEvents();
    rig.clickRow(3);
    EXPECT_EQ(rig.selects, QList<int>{3});
    EXPECT_EQ(rig.grid.selectedIndex(), 3);

    // Without an action a double click only selects.
    rig.selects.clear();
    rig.doubleClickRow(5);
    EXPECT_FALSE(rig.selects.isEmpty());
    // How many select calls one double click makes is left open; each of them must name row 5.
    EXPECT_EQ(rig.selects.count(5), rig.selects.size());
    EXPECT_EQ(rig.grid.selectedIndex(), 5);
    rig.grid.setOnActivate([&](int row) { activations.append(row); });
    rig.selects.clear();
    rig.doubleClickRow(4);
    // Exactly one activation, although the double click holds several presses.
    EXPECT_EQ(activations, QList<int>{4});
    EXPECT_EQ(rig.selects.count(4), rig.selects.size()) << "only row 4 is touched";

    // Set directly, so the values kept below do not depend on the clicks above.
    rig.grid.setSelectedIndex(3);
    rig.grid.verticalScrollBar()->setValue(40);
    rig.grid.horizontalScrollBar()->setValue(30);
    // Ten columns take 48 + 1600 pixels, more than the grid is wide, and 90 rows still include row
    // 3, so the old selection and positions remain possible.
    rig.grid.setContent(gridTestColumns(10), gridTestRows(90, 10));
    EXPECT_EQ(rig.grid.selectedIndex(), 3);
    EXPECT_EQ(rig.grid.verticalScrollBar()->value(), 40);
    EXPECT_EQ(rig.grid.horizontalScrollBar()->value(), 30);
    // Other columns reset the model; the positions stay all the same.
    rig.grid.setContent(gridTestColumns(11), gridTestRows(90, 11));
    // Read without draining events, so the position must be back by the time setContent returns.
    EXPECT_EQ(rig.grid.verticalScrollBar()->value(), 40);
    EXPECT_EQ(rig.grid.horizontalScrollBar()->value(), 30);
    EXPECT_EQ(rig.grid.selectedIndex(), 3);

    // A click on the band beyond the last column selects too.
    rig.grid.setContent(gridTestColumns(2), gridTestRows(10, 2));
    // Brings row 2 back into view, since a click outside the viewport would hit nothing.
    rig.grid.verticalScrollBar()->setValue(0);
    rig.selects.clear();
    const QRect band = rig.grid.rowBand(2);
    // The two columns end at 368, so this point near the right edge lies in the row but in no
    // cell.
    QTest::mouseClick(rig.grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(band.right() - 5, band.center().y()));
    EXPECT_EQ(rig.selects, QList<int>{2});
}

TEST(ResultGridTest, GrabsNullsKeysSelectionAndLongText) {
    GridRig rig;
    // On the screens' background, as the data tab shows it.
    HostWindow host(QSize(900, 330));
    rig.grid.setParent(&host);
    rig.grid.setGeometry(0, 0, 900, 330);
    host.show();
    DbCellRows rows;
    for (int i = 0; i < 12; ++i) {
        // Every third row from the first has no customer, and row 2 stores the text "NULL" as its
        // amount, so both kinds appear in one picture.
        rows.append(DbCellRow{qlonglong(i + 1), i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("客户 %1").arg(i)),
                              i == 2 ? QVariant(QStringLiteral("NULL")) : QVariant(i * 10.5),
                              QStringLiteral("a rather long note that does not fit in one cell, row %1").arg(i),
                              QDateTime(QDate(2024, 5, 1 + i), QTime(9, 30), Qt::UTC)});
    }
    rig.grid.setContent({QStringLiteral("id"), QStringLiteral("customer"), QStringLiteral("amount"),
                         QStringLiteral("note"), QStringLiteral("a_column_with_a_very_long_name")},
                        rows, {QStringLiteral("id")});
    // Row 3 has an absent customer, so the grab also shows an absent value under the highlight.
    rig.grid.setSelectedIndex(3);
    for (auto [appearance, name] :
         {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
          std::pair{design::VirelAppearance::light, "light"}}) {
        rig.theme.setAppearance(appearance, false);
        // Only checks that a picture was made; how it looks has to be judged by eye.
        EXPECT_FALSE(grabToPng(&host, QStringLiteral("result_grid_%1").arg(name)).isEmpty());
    }
    rig.grid.setContent({}, {});
    EXPECT_FALSE(grabToPng(&host, QStringLiteral("result_grid_no_columns")).isEmpty());
    // The grid is a member of the rig, and host is destroyed before the rig. Left as a child, the
    // grid would be deleted by host and then destroyed again with the rig.
    rig.grid.setParent(nullptr);
}

}  // namespace
}  // namespace virel::test
