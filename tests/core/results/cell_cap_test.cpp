/*
 * Checks the two limits on result data: the cap on a single cell and the limits on a grid turned
 * into text. CellCap shortens a long value and leaves a marker that isCapped() must recognise
 * later, so the marker's wording and the cut length belong together. ExportLimits limits rows,
 * columns and total text, and flattens cells so that tabs and line feeds in the output stand for
 * the grid alone. Lengths of text are counted in characters, not UTF-16 code units.
 */
#include "app/core/results/cell_cap.h"
#include "app/core/results/export_limits.h"
#include "app/core/text/char_count.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

const QString emoji = QStringLiteral("😀");  // one character, two UTF-16 code units

QString repeat(const QString& s, qsizetype n) { return s.repeated(n); }

// The marker comes on top of the 8192 kept characters, and its number is the length of the whole
// text, not of the part cut off. A text of exactly 8192 stays as it is.
TEST(CellCap, TextsAreCutAtTheCapWithTheirFullLength) {
    const QString exact = repeat(QStringLiteral("a"), 8192);
    EXPECT_EQ(CellCap::apply(exact), QVariant(exact));

    const QVariant over = CellCap::apply(repeat(QStringLiteral("a"), 8193));
    EXPECT_EQ(over.toString(), repeat(QStringLiteral("a"), 8192) + QStringLiteral("…<截断 8193 字符>"));

    // Characters, not code units: 8192 emoji fit, and the cut of 8193 keeps whole emoji only.
    const QString wide = repeat(emoji, 8192);
    EXPECT_EQ(CellCap::apply(wide), QVariant(wide));
    const QString cut = CellCap::apply(repeat(emoji, 8193)).toString();
    EXPECT_EQ(cut, repeat(emoji, 8192) + QStringLiteral("…<截断 8193 字符>"));

    // A pair straddling the cut is not split.
    const QString mixed = repeat(QStringLiteral("a"), 8191) + emoji + QStringLiteral("b");
    // The emoji is character 8192 but takes code units 8192 and 8193, so a cut by code units would
    // keep half of it. With the "b" the text has 8193 characters.
    EXPECT_EQ(CellCap::apply(mixed).toString(),
              repeat(QStringLiteral("a"), 8191) + emoji + QStringLiteral("…<截断 8193 字符>"));
}

TEST(CellCap, BytesNullsAndOtherValues) {
    EXPECT_FALSE(CellCap::apply(QVariant()).isValid());
    // Valid but null, unlike the QVariant() above, which has no type at all.
    const QVariant null(QMetaType::fromType<QString>());
    EXPECT_TRUE(CellCap::apply(null).isNull());

    // Bytes up to the cap stay bytes; one more and the whole value gives way to a text that holds
    // just the size.
    const QByteArray small(8192, 'x');
    EXPECT_EQ(CellCap::apply(small).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(CellCap::apply(QByteArray(8193, 'x')), QVariant(QStringLiteral("<BLOB 8193B 已省略>")));

    // Values keep their type.
    EXPECT_EQ(CellCap::apply(42).typeId(), QMetaType::Int);
    EXPECT_EQ(CellCap::apply(3.5).typeId(), QMetaType::Double);

    // The 3000 numbers written as a list take 16890 characters, so the text is cut at 8192.
    QVariantList big;
    for (int i = 0; i < 3000; ++i) big.append(i);
    const QString text = CellCap::apply(big).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[0, 1, 2, ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("…<截断>")));
    // The 5 is the length of the marker, which carries no count for lists.
    EXPECT_EQ(text.size(), 8192 + 5);
    const QVariantList small3{1, 2, 3};
    EXPECT_EQ(CellCap::apply(small3), QVariant(small3));
}

TEST(CellCap, CappedCellsAreKnownByTheirMarkers) {
    QVariantList big;
    for (int i = 0; i < 3000; ++i) big.append(i);
    for (const QVariant& capped :
         {CellCap::apply(repeat(QStringLiteral("a"), 9000)), CellCap::apply(repeat(emoji, 8193)),
          CellCap::apply(QByteArray(10000, 'y')), CellCap::apply(big)}) {
        // The marker stands at the end, so the last 20 code units are enough to name the failing
        // value.
        EXPECT_TRUE(CellCap::isCapped(capped)) << capped.toString().right(20).toStdString();
    }
    // Values a user may hold that only look like a marker, and values the cap left alone.
    for (const QVariant& plain :
         {QVariant(QStringLiteral("x…<截断 9000 字符>")), QVariant(QStringLiteral("<BLOB 8192B 已省略>")),
          QVariant(QStringLiteral("<BLOB 9000B 已省略> ")), QVariant(repeat(QStringLiteral("a"), 8192)),
          QVariant(QByteArray(9000, 'y')), QVariant(42), QVariant()}) {
        EXPECT_FALSE(CellCap::isCapped(plain)) << plain.toString().right(20).toStdString();
    }
}

// A row must keep one cell for each column, so null cells stay in place and a cut cell doesn't
// shift its neighbours.
TEST(CellCap, MapRowKeepsOrderAndLength) {
    const QVariantList row{1, QVariant(), repeat(QStringLiteral("z"), 9000), QStringLiteral("ok")};
    const QVariantList out = CellCap::mapRow(row);
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0], QVariant(1));
    EXPECT_FALSE(out[1].isValid());
    EXPECT_TRUE(out[2].toString().endsWith(QStringLiteral("…<截断 9000 字符>")));
    EXPECT_EQ(out[3], QVariant(QStringLiteral("ok")));
}

// The value tells its place: row 199, column 1 holds 199001, which lets a test see where the grid
// was cut.
QList<QVariantList> rows(int n, int columns) {
    QList<QVariantList> out;
    for (int r = 0; r < n; ++r) {
        QVariantList row;
        for (int c = 0; c < columns; ++c) row.append(r * 1000 + c);
        out.append(row);
    }
    return out;
}

QStringList columns(int n) {
    QStringList out;
    for (int c = 0; c < n; ++c) out.append(QStringLiteral("c%1").arg(c));
    return out;
}

TEST(ExportLimits, RowsColumnsAndTheTruncationLine) {
    // A null cell and a cell absent from a short row both come out empty, but the tab stays, so
    // the columns still line up.
    const QString two = ExportLimits::formatGrid({QStringLiteral("id"), QStringLiteral("name")},
                                                 {{1, QStringLiteral("ann")}, {2, QVariant()}, {3}});
    EXPECT_EQ(two, QStringLiteral("id\tname\n1\tann\n2\t\n3\t\n"));

    const QString full = ExportLimits::formatGrid(columns(2), rows(200, 2));
    // 200 rows and the header; the limit itself brings no truncation line.
    EXPECT_EQ(full.count(u'\n'), 201);
    EXPECT_FALSE(full.contains(QStringLiteral("截断")));

    const QString over = ExportLimits::formatGrid(columns(2), rows(201, 2));
    // Header, 200 rows and the truncation line. The last row kept is number 199 counted from 0.
    EXPECT_EQ(over.count(u'\n'), 202);
    EXPECT_TRUE(over.endsWith(QStringLiteral("199000\t199001\n…<截断至 200 行>\n")));

    const QString wide = ExportLimits::formatGrid(columns(70), rows(2, 70));
    // 64 columns have 63 tabs between them, in the header and in the rows alike.
    for (const QString& line : wide.split(u'\n', Qt::SkipEmptyParts)) EXPECT_EQ(line.count(u'\t'), 63);
    EXPECT_TRUE(wide.startsWith(QStringLiteral("c0\t")));
    EXPECT_FALSE(wide.contains(QStringLiteral("c64")));
}

// A run of tabs and line breaks shrinks to a single blank, so "\t\r\n" doesn't leave three.
TEST(ExportLimits, CellBreaksBecomeOneBlank) {
    const QString grid = ExportLimits::formatGrid({QStringLiteral("a")},
                                                  {{QStringLiteral("x\t\r\ny\n\nz")}, {true}, {QVariantList{1, 2}}});
    EXPECT_EQ(grid, QStringLiteral("a\nx y z\ntrue\n[1, 2]\n"));
}

// A cell with a lone surrogate used to keep its tabs and line breaks (no pattern matches in such a text), so
// the copied grid got extra columns and rows.
TEST(ExportLimits, ACellWithALoneSurrogateStillLosesItsBreaks) {
    const QString cell = QStringLiteral("x\ty\n") + QChar(0xD800) + QStringLiteral("z");
    const QString grid = ExportLimits::formatGrid({QStringLiteral("a")}, {{cell}});
    // The tab and the line feed each turn into a blank, and the unpaired surrogate comes out as
    // the replacement character.
    EXPECT_EQ(grid, QStringLiteral("a\nx y ") + QChar(QChar::ReplacementCharacter) + QStringLiteral("z\n"));
}

TEST(ExportLimits, TheTextCapCountsCharacters) {
    const QString cell = repeat(emoji, 100000);
    const QString grid = ExportLimits::formatGrid({QStringLiteral("a")}, {{cell}, {cell}, {cell}, {cell}});
    ASSERT_TRUE(grid.endsWith(QStringLiteral("…<截断>")));
    const QString body = grid.chopped(QStringLiteral("…<截断>").size());
    // The header takes 2 characters and two full rows 200002, which leaves 62140 of the 262144 for
    // the third row. The marker is not part of the count.
    EXPECT_EQ(charCount(body), 262144);
    EXPECT_EQ(body.size(), 524284);  // "a\n", two rows of 100000 emoji and a line feed, then 62140 emoji
    // Ending on a low surrogate means that the last emoji was kept whole.
    EXPECT_TRUE(body.back().isLowSurrogate());

    EXPECT_EQ(ExportLimits::clampText(repeat(QStringLiteral("b"), 262144)), repeat(QStringLiteral("b"), 262144));
    EXPECT_EQ(ExportLimits::clampText(repeat(QStringLiteral("b"), 262145)),
              repeat(QStringLiteral("b"), 262144) + QStringLiteral("…<截断>"));
    EXPECT_EQ(ExportLimits::clampText(repeat(emoji, 262144)), repeat(emoji, 262144));
}

}  // namespace
}  // namespace virel
