// The structure tab, the properties tab and the summary strip on their own: the texts of missing facts, local
// times, the CREATE text's copy and its cap, the placeholder texts, plain selectable values, the 720-pixel
// list that scrolls sideways, and the strip's pairs, wrapping and tap.

#include "app/core/results/export_limits.h"
#include "app/features/database/meta_format.h"
#include "app/features/database/props_pane.h"
#include "app/features/database/selectable_text.h"
#include "app/features/database/structure_pane.h"
#include "app/features/database/table_summary_bar.h"
#include "tests/support/coro.h"
#include "tests/support/scoped_env.h"
#include "virel_design/src/controls/notice_area.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// Builds one column for the tables below. An omitted key stays an empty string and an omitted
// default stays nullopt; the structure list shows both as a dash.
DbColumnMeta column(const QString& name, const QString& type, bool nullable, const QString& key = {},
                    std::optional<QString> fallback = std::nullopt) {
    DbColumnMeta c;
    c.name = name;
    c.type = type;
    c.nullable = nullable;
    c.key = key;
    c.defaultValue = std::move(fallback);
    return c;
}

// Leaves collation, times, comment and CREATE text unset, so the tests can check how missing facts
// read. The size pair comes from the two byte counts: 16384 + 0 bytes read as "16.0 KB" at 1024
// bytes to the KB.
DbTableMeta ordersMeta() {
    DbTableMeta m;
    m.schema = QStringLiteral("shop");
    m.table = QStringLiteral("orders");
    m.engine = QStringLiteral("InnoDB");
    m.tableType = QStringLiteral("BASE TABLE");
    m.rows = 1234;
    m.dataBytes = 16384;
    m.indexBytes = 0;
    return m;
}

// Each column covers a different case: a primary key without a default, a nullable column with a
// plain index and a default, and a name made of markup that must show literally. Several tests
// expect the totals of this list (3 columns, 1 primary, 2 nullable), so a change here changes
// their numbers too.
const QList<DbColumnMeta> kOrderColumns{
    column(QStringLiteral("id"), QStringLiteral("int(11)"), false, QStringLiteral("PRI")),
    column(QStringLiteral("status"), QStringLiteral("varchar(20)"), true, QStringLiteral("MUL"), QStringLiteral("new")),
    column(QStringLiteral("<b>note</b>"), QStringLiteral("text"), true)};

TEST(MetaFormatTest, MissingFactsReadADashAndTimesReadInTheLocalZone) {
    // A zone five and a half hours east of UTC, given inline so that no zone data is needed.
    const ScopedEnv zone("TZ", "XST-05:30");
    // 18:45:07.890 plus 5:30 is 00:15:07 on the next day, so the case checks the date change as
    // well as the hour. The 890 milliseconds are dropped, not rounded up to :08.
    const QDateTime utc(QDate(2024, 3, 1), QTime(18, 45, 7, 890), Qt::UTC);
    struct Case {
        std::optional<QDateTime> at;
        QString text;
    };
    // The year 999 must be padded to four digits, and 03:04:05 plus 5:30 gives 08:34:05. A time
    // that is present but invalid reads like one that is absent.
    for (const Case& c :
         {Case{utc, QStringLiteral("2024-03-02 00:15:07")},
          Case{QDateTime(QDate(999, 1, 2), QTime(3, 4, 5), Qt::UTC), QStringLiteral("0999-01-02 08:34:05")},
          Case{std::nullopt, QStringLiteral("—")}, Case{QDateTime(), QStringLiteral("—")}}) {
        EXPECT_EQ(metaTime(c.at), c.text) << c.text.toStdString();
    }
    EXPECT_EQ(metaText(std::nullopt), QStringLiteral("—"));
    // A value that is present but empty counts as missing too, so callers need not turn empty
    // strings into nullopt first.
    EXPECT_EQ(metaText(QString()), QStringLiteral("—"));
    EXPECT_EQ(metaText(QStringLiteral("InnoDB")), QStringLiteral("InnoDB"));
    EXPECT_EQ(metaCount(std::nullopt), QStringLiteral("—"));
    // Zero is a known count and must stay distinct from the dash of an unknown one.
    EXPECT_EQ(metaCount(0), QStringLiteral("0"));
    // This count does not fit in 32 bits, so it would come out wrong if it were narrowed on the
    // way. It also shows that no thousands separators are added.
    EXPECT_EQ(metaCount(9876543210LL), QStringLiteral("9876543210"));
    // Only "PRI" counts as primary: the "MUL" of the second column does not, which leaves 1. The
    // second and third columns are the nullable ones.
    const ColumnCounts counts = columnCounts(kOrderColumns);
    EXPECT_EQ(counts.total, 3);
    EXPECT_EQ(counts.primary, 1);
    EXPECT_EQ(counts.nullable, 2);
}

// Goes through both placeholders, then the filled list, then its geometry at two widths. The theme
// is declared before the pane, so it is there when the pane is built and outlives it.
TEST(TableViewsTest, StructureListsColumnsAsPlainTextAtLeast720Wide) {
    design::ThemeController theme{design::VirelAppearance::dark};
    StructurePane pane;
    // 500 is below the list's minimum of 720, which the sideways scrolling checks further down
    // depend on.
    pane.resize(500, 400);
    pane.show();
    // The flag decides first: without a chosen table the columns are ignored, even though the list
    // passed here is not empty. The other placeholder needs a chosen table with no columns.
    pane.present(false, kOrderColumns);
    EXPECT_EQ(pane.placeholderText(), QStringLiteral("选择表"));
    pane.present(true, {});
    EXPECT_EQ(pane.placeholderText(), QStringLiteral("无字段信息"));

    pane.present(true, kOrderColumns);
    drainEvents();
    EXPECT_EQ(pane.placeholderText(), QString());
    // One header line plus three columns. The header is row 0, so the column at index n of the
    // list sits in row n + 1. This is an ASSERT because the cells are dereferenced below without
    // further checks.
    ASSERT_EQ(pane.lineCount(), 4);
    const QStringList header{QStringLiteral("字段"), QStringLiteral("类型"), QStringLiteral("空"), QStringLiteral("键"),
                             QStringLiteral("默认")};
    for (int c = 0; c < header.size(); ++c) {
        // The cast is unchecked, so the header cells have to stay VirelLabel objects.
        EXPECT_EQ(static_cast<design::VirelLabel*>(pane.cell(0, c))->text(), header[c]);
    }
    // The cells are of two kinds: the selectable ones are QLabels, and whatever is not a QLabel is
    // taken to be a VirelLabel. The QLabel test must come first, because the second cast checks
    // nothing.
    const auto text = [&](int row, int col) {
        QWidget* w = pane.cell(row, col);
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        return static_cast<design::VirelLabel*>(w)->text();
    };
    // Nullable false reads as NO and true as YES. A missing key or default becomes a dash, the
    // default "new" appears without quotes, and the markup name comes back tag for tag.
    const QList<QStringList> expected{{QStringLiteral("id"), QStringLiteral("int(11)"), QStringLiteral("NO"),
                                       QStringLiteral("PRI"), QStringLiteral("—")},
                                      {QStringLiteral("status"), QStringLiteral("varchar(20)"), QStringLiteral("YES"),
                                       QStringLiteral("MUL"), QStringLiteral("new")},
                                      {QStringLiteral("<b>note</b>"), QStringLiteral("text"), QStringLiteral("YES"),
                                       QStringLiteral("—"), QStringLiteral("—")}};
    for (int row = 0; row < expected.size(); ++row) {
        for (int col = 0; col < 5; ++col) EXPECT_EQ(text(row + 1, col), expected[row][col]) << row << " " << col;
    }
    // Names, types and defaults are selectable and never rich text; only the key column's name is amber and bold.
    for (int col : {0, 1, 4}) {
        // Row 3 is the column named with markup, where a label left to detect its format would
        // render bold text instead of the tags. Its default is only a dash, yet that cell is
        // selectable as well.
        auto* value = qobject_cast<SelectableText*>(pane.cell(3, col));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->textFormat(), Qt::PlainText);
        EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    // Row 1 has the key "PRI" and row 2 has "MUL", so a column that is merely indexed gets no
    // emphasis.
    EXPECT_TRUE(pane.cell(1, 0)->font().bold());
    EXPECT_FALSE(pane.cell(2, 0)->font().bold());
    // The expected colours are taken from the pane's own palette, so the test holds no colour
    // values that would have to follow a change of theme.
    const design::VirelPalette palette = design::VirelPalette::of(&pane);
    EXPECT_EQ(pane.cell(1, 0)->palette().color(QPalette::WindowText), palette.amber());
    EXPECT_EQ(pane.cell(2, 0)->palette().color(QPalette::WindowText), palette.text());

    // Narrower than 720 it scrolls sideways; wider, the list takes the width.
    QScrollArea* scroll = pane.scrollArea();
    // At a pane width of 500 the list stops shrinking at exactly its minimum, and the scroll bar
    // gets a range to cover the rest.
    EXPECT_EQ(scroll->widget()->width(), StructurePane::kMinListWidth);
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    pane.resize(1000, 400);
    // The new width reaches the list through layout events, so they have to run before its
    // geometry is read again.
    drainEvents();
    EXPECT_GT(scroll->widget()->width(), StructurePane::kMinListWidth);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    // The columns line up: each row's type starts where the header's does.
    for (int row = 1; row < 4; ++row) EXPECT_EQ(pane.cell(row, 1)->x(), pane.cell(0, 1)->x());
    // Measured while the pane is 1000 wide: this column keeps its fixed width, so the spare room
    // goes to other columns.
    EXPECT_EQ(pane.cell(1, 2)->width(), StructurePane::kFixedColumn);
}

// Covers the properties list and the CREATE box when there is nothing to copy, then the rules for
// empty strings and for the optional comment line.
TEST(TableViewsTest, PropertiesWithoutCreateTextOfferNoCopy) {
    design::ThemeController theme{design::VirelAppearance::dark};
    PropsPane pane;
    pane.resize(700, 600);
    pane.show();
    // The flag and the facts are both needed. The flag without facts and the facts without the
    // flag give the same placeholder.
    pane.present(true, std::nullopt, kOrderColumns);
    EXPECT_EQ(pane.placeholderText(), QStringLiteral("选择表"));
    pane.present(false, ordersMeta(), kOrderColumns);
    EXPECT_EQ(pane.placeholderText(), QStringLiteral("选择表"));

    DbTableMeta meta = ordersMeta();
    pane.present(true, meta, kOrderColumns);
    EXPECT_EQ(pane.placeholderText(), QString());
    // Compared as a whole list, so the order of the lines counts as well as their presence. The
    // comment's line is absent because ordersMeta() sets no comment.
    EXPECT_EQ(pane.labels(), (QStringList{QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("引擎"),
                                          QStringLiteral("排序规则"), QStringLiteral("行数"), QStringLiteral("大小"),
                                          QStringLiteral("字段"), QStringLiteral("主键"), QStringLiteral("可空"),
                                          QStringLiteral("创建"), QStringLiteral("更新")}));
    // The name joins schema and table with a dot, and the three counts come from the column list,
    // not from the table's facts. Collation and both times were not set, so they keep their lines
    // and show a dash.
    const QList<std::pair<QString, QString>> values{{QStringLiteral("名称"), QStringLiteral("shop.orders")},
                                                    {QStringLiteral("类型"), QStringLiteral("BASE TABLE")},
                                                    {QStringLiteral("引擎"), QStringLiteral("InnoDB")},
                                                    {QStringLiteral("排序规则"), QStringLiteral("—")},
                                                    {QStringLiteral("行数"), QStringLiteral("1234")},
                                                    {QStringLiteral("大小"), QStringLiteral("16.0 KB")},
                                                    {QStringLiteral("字段"), QStringLiteral("3")},
                                                    {QStringLiteral("主键"), QStringLiteral("1")},
                                                    {QStringLiteral("可空"), QStringLiteral("2")},
                                                    {QStringLiteral("创建"), QStringLiteral("—")},
                                                    {QStringLiteral("更新"), QStringLiteral("—")}};
    for (const auto& [label, value] : values) EXPECT_EQ(pane.value(label), value) << label.toStdString();
    // Without a CREATE text the button does not exist at all, so callers must check for null. The
    // box stays and holds a placeholder written as an SQL comment.
    EXPECT_EQ(pane.copyButton(), nullptr);
    EXPECT_EQ(pane.ddlBox()->toPlainText(), QStringLiteral("-- 暂无建表语句"));

    // An empty comment has no line; a present one comes last. An empty CREATE text is none.
    meta.comment = QString();
    // Both fields now hold an empty string instead of nullopt, and the pane must treat the two
    // alike.
    meta.createSql = QString();
    pane.present(true, meta, kOrderColumns);
    EXPECT_FALSE(pane.labels().contains(QStringLiteral("注释")));
    EXPECT_EQ(pane.copyButton(), nullptr);
    // The tags check that the comment is kept as literal text and not read as markup.
    meta.comment = QStringLiteral("<i>orders</i> of the shop");
    pane.present(true, meta, kOrderColumns);
    EXPECT_EQ(pane.labels().last(), QStringLiteral("注释"));
    EXPECT_EQ(pane.value(QStringLiteral("注释")), QStringLiteral("<i>orders</i> of the shop"));
}

// Copies a text above the cap and then a short one, and follows the notice each time from its
// appearance to its end.
TEST(TableViewsTest, CopyPutsTheCappedCreateTextOnTheClipboardAndTheNoticeGoesAfterTwoSeconds) {
    design::ThemeController theme{design::VirelAppearance::dark};
    QWidget window;
    window.resize(800, 700);
    // The window owns the pane and deletes it, so the test does not.
    auto* pane = new PropsPane(&window);
    pane->resize(800, 700);
    window.show();
    DbTableMeta meta = ordersMeta();
    // The loop adds whole lines of 33 characters to a first line of 24 and stops at 300027, so the
    // truncation drops 27 to reach exactly 300000. The length has to stay above
    // ExportLimits::maxChars, or the copy would not be cut.
    QString longText = QStringLiteral("CREATE TABLE `orders` (\n");
    while (longText.size() < 300000) longText += QStringLiteral("  `c` varchar(255) DEFAULT NULL,\n");
    longText.truncate(300000);
    meta.createSql = longText;
    pane->present(true, meta, kOrderColumns);
    drainEvents();
    ASSERT_NE(pane->copyButton(), nullptr);
    // The cap applies to the copy alone: the box holds the full text, and only its height is
    // limited.
    EXPECT_EQ(pane->ddlBox()->toPlainText(), longText);
    EXPECT_EQ(pane->ddlBox()->height(), PropsPane::kMaxDdlHeight);
    EXPECT_TRUE(pane->ddlBox()->isReadOnly());

    // Emptied first, so that the text read below can only come from this click.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(pane->copyButton(), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    // The marker is added after the capped text and is not counted within the cap, so the copy is
    // longer than maxChars by the marker's length.
    EXPECT_EQ(copied.size(), ExportLimits::maxChars + QStringLiteral("…<截断>").size());
    EXPECT_EQ(copied, longText.left(ExportLimits::maxChars) + QStringLiteral("…<截断>"));
    design::NoticeArea* notice = design::NoticeArea::of(pane);
    EXPECT_EQ(notice->text(), QStringLiteral("已复制 CREATE TABLE"));
    const QTimer* timer = notice->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    // The two seconds are checked on the timer's interval, not by measuring time. The wait below
    // only has to see the text go, and its wide limit keeps a slow machine from failing the test.
    EXPECT_EQ(timer->interval(), 2000);
    EXPECT_TRUE(waitUntil([&] { return notice->text().isEmpty(); }, 30000));

    // A short text is copied whole, and its box is only as high as its lines.
    meta.createSql = QStringLiteral("CREATE TABLE `t` (\n  `id` int\n)");
    // The button is asked for again after this call, so the test does not depend on the pane
    // keeping the same widget from one text to the next.
    pane->present(true, meta, kOrderColumns);
    drainEvents();
    QTest::mouseClick(pane->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *meta.createSql);
    EXPECT_LT(pane->ddlBox()->height(), PropsPane::kMaxDdlHeight);
    EXPECT_TRUE(waitUntil([&] { return notice->text().isEmpty(); }, 30000));
}

// Checks the pairs with and without facts, then the height at two widths, then the tap callback.
TEST(TableViewsTest, TheStripShowsItsPairsWrapsWhenNarrowAndOpensOnATap) {
    design::ThemeController theme{design::VirelAppearance::dark};
    // Declared before the strip, whose callback refers to it, so the counter outlives the strip.
    int taps = 0;
    TableSummaryBar bar([&] { ++taps; });
    bar.resize(700, 30);
    bar.show();
    bar.present(ordersMeta(), kOrderColumns);
    using Facts = QList<std::pair<QString, QString>>;
    EXPECT_EQ(bar.facts(), (Facts{{QStringLiteral("引擎"), QStringLiteral("InnoDB")},
                                  {QStringLiteral("行"), QStringLiteral("1234")},
                                  {QStringLiteral("大小"), QStringLiteral("16.0 KB")},
                                  {QStringLiteral("列"), QStringLiteral("3")},
                                  {QStringLiteral("PK"), QStringLiteral("1")}}));
    // Without facts the first three pairs keep their place and show a dash. The key pair differs:
    // with no primary column it is left out instead of showing 0.
    DbTableMeta bare;
    bare.schema = QStringLiteral("shop");
    bare.table = QStringLiteral("log");
    bar.present(bare, {column(QStringLiteral("line"), QStringLiteral("text"), true)});
    EXPECT_EQ(bar.facts(), (Facts{{QStringLiteral("引擎"), QStringLiteral("—")},
                                  {QStringLiteral("行"), QStringLiteral("—")},
                                  {QStringLiteral("大小"), QStringLiteral("—")},
                                  {QStringLiteral("列"), QStringLiteral("1")}}));
    // The first call showed five pairs and no events have run since, so the strip must not leave
    // old chips behind for a later deletion.
    EXPECT_EQ(bar.findChildren<MetaChip*>().size(), 4);

    bar.present(ordersMeta(), kOrderColumns);
    // Asks for the height directly, so no resize is needed: at 160 the pairs take more lines than
    // at 700.
    EXPECT_GT(bar.heightForWidth(160), bar.heightForWidth(700));
    // Aims 4 pixels in from the right edge, so the tap is aimed at the strip itself and not at a
    // particular pair.
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar.width() - 4, 4));
    EXPECT_EQ(taps, 1);
    // A tap on a pair counts too.
    MetaChip* chip = bar.findChildren<MetaChip*>().first();
    // geometry() is relative to the chip's parent, so its centre is a point in the strip only
    // while the chips are direct children of it.
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, chip->geometry().center());
    EXPECT_EQ(taps, 2);
}

}  // namespace
}  // namespace virel::test
