// The model's own screen: damage for the view, scroll-back limits, alternate screen and resizes.

#include "tests/virel_terminal/support/reference_screen.h"
#include "virel_terminal/src/terminal_palette.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

QByteArray numbered(int from, int to) {
    QByteArray out;
    for (int i = from; i <= to; ++i) out += "line " + QByteArray::number(i) + "\r\n";
    return out;
}

TEST(TerminalModelTest, DamageIsSignalledOnceUntilTaken) {
    TerminalModel model(20, 5, 100);
    int emitted = 0;
    QObject::connect(&model, &TerminalModel::damaged, [&] { ++emitted; });
    model.takeDamage();
    model.write("a");
    model.write("\x1b[3;1Hb");
    EXPECT_EQ(emitted, 1);
    TerminalDamage damage = model.takeDamage();
    EXPECT_FALSE(damage.all);
    EXPECT_EQ(damage.rows, (std::vector<int>{0, 2}));
    EXPECT_TRUE(damage.cursorMoved);
    EXPECT_FALSE(model.takeDamage().any());
    model.write(numbered(1, 6));
    EXPECT_EQ(emitted, 2);
    EXPECT_TRUE(model.takeDamage().all);
}

// Glyphs that follow one another on a row mark it once; taking the damage, a scroll or a switch of screens in
// between must not leave a row written without damage.
TEST(TerminalModelTest, DamageNamesTheRowOfEveryGlyphAfterTheLastTake) {
    struct Case {
        const char* name;
        const char* before;  // written, then the screen given resizeRows (when not 0), then the damage taken
        int resizeRows;
        const char* after;
        std::vector<int> rows;
    };
    const std::vector<Case> cases = {
        {"same row again", "ab", 0, "c", {0}},
        {"another row and back", "\x1b[2;1Ha", 0, "\x1b[1;1Hb\x1b[2;2Hc", {0, 1}},
        {"after a region scroll", "\x1b[2;4r\x1b[4;1Hx\n", 0, "y", {3}},
        {"back on the primary screen", "a\x1b[?1049hb\x1b[?1049l", 0, "c", {0}},
        {"after a resize", "a", 7, "b", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalModel model(20, 5, 100);
        model.write(c.before);
        if (c.resizeRows) model.resize(20, c.resizeRows);
        model.takeDamage();
        model.write(c.after);
        const TerminalDamage damage = model.takeDamage();
        EXPECT_FALSE(damage.all);
        EXPECT_EQ(damage.rows, c.rows);
    }
}

TEST(TerminalModelTest, ScrollbackKeepsTheNewestLinesWithinItsLimit) {
    TerminalModel model(20, 5, 10);
    model.write(numbered(1, 30));  // 26 lines pushed, 10 kept
    EXPECT_EQ(model.scrollbackLength(), 10);
    EXPECT_EQ(model.screenTop(), 26);
    EXPECT_EQ(model.firstLine(), 16);
    EXPECT_EQ(model.line(model.firstLine())->used, 7);  // "line 17": only used cells are kept
    model.setMaxScrollbackLines(4);
    EXPECT_EQ(model.scrollbackLength(), 4);
    EXPECT_EQ(model.line(model.firstLine())->cell(5).ch, U'2');
    EXPECT_EQ(model.line(model.firstLine())->cell(6).ch, U'3');
    model.setMaxScrollbackLines(8);
    model.write(numbered(31, 40));
    EXPECT_EQ(model.scrollbackLength(), 8);
    EXPECT_EQ(model.line(model.firstLine())->cell(6).ch, U'9');  // line 29 ... line 36
    model.dropOldestLines(100);
    EXPECT_EQ(model.scrollbackLength(), 0);
    EXPECT_EQ(rowText(model, 0), QStringLiteral("line 37"));  // the screen is never trimmed
}

TEST(TerminalModelTest, AlternateScreenNeverFeedsTheScrollback) {
    TerminalModel model(20, 5, 100);
    model.write("primary");
    model.write("\x1b[?1049h");
    EXPECT_TRUE(model.isAlternateScreen());
    model.write(numbered(1, 50));
    EXPECT_EQ(model.scrollbackLength(), 0);
    model.write("\x1b[?1049l");
    EXPECT_FALSE(model.isAlternateScreen());
    EXPECT_EQ(rowText(model, 0), QStringLiteral("primary"));
}

TEST(TerminalModelTest, FewerRowsKeepTheCursorRowAndMoreTakeLinesBack) {
    TerminalModel model(20, 10, 100);
    std::vector<std::pair<int, int>> resized;
    model.setResizeHandler([&](int columns, int rows) { resized.emplace_back(columns, rows); });
    model.write(numbered(1, 8) + "prompt$ ");  // the cursor on row 8, row 9 blank
    model.resize(20, 4);
    EXPECT_EQ(rowText(model, 3), QStringLiteral("prompt$"));
    EXPECT_EQ(model.cursor().row, 3);
    EXPECT_EQ(model.scrollbackLength(), 5);
    model.resize(20, 10);
    EXPECT_EQ(model.scrollbackLength(), 0);
    EXPECT_EQ(rowText(model, 0), QStringLiteral("line 1"));
    EXPECT_EQ(model.cursor().row, 8);
    EXPECT_EQ(resized, (std::vector<std::pair<int, int>>{{20, 4}, {20, 10}}));
}

// A double-width line of a one-column screen is zero columns wide; libvterm then puts its cursor in column -1.
TEST(TerminalModelTest, TheCursorStaysOnTheScreen) {
    const std::vector<std::pair<int, QByteArray>> cases = {
        {1, "\x1b#6\x1b[h"}, {1, "\x1b#6x\x1b[5C"}, {2, "\x1b#6\x1b[h"}, {3, "\x1b#6\x1b[9C"}};
    for (const auto& [columns, bytes] : cases) {
        TerminalModel model(columns, 2, 10);
        model.write(bytes);
        const TerminalCursor cursor = model.cursor();
        EXPECT_TRUE(cursor.row >= 0 && cursor.row < model.rows()) << columns << " " << bytes.toHex().constData();
        EXPECT_TRUE(cursor.column >= 0 && cursor.column < model.columns())
            << columns << " " << bytes.toHex().constData() << " column " << cursor.column;
    }
}

// A cursor saved (DECSC) before the screen shrank comes back onto the smaller screen when restored (DECRC): libvterm
// alone would put it outside, and a double-width line asked for there read and wrote past its line table.
TEST(TerminalModelTest, ACursorSavedBeforeTheScreenShrankIsRestoredOntoIt) {
    // ESC is written \033 here, so that ESC 7 and ESC 8 read as \0337 and \0338.
    TerminalModel model(80, 24, 10);
    model.write("\033[20;70H\0337\033[H\0338");
    EXPECT_EQ(model.cursor().row, 19);
    EXPECT_EQ(model.cursor().column, 69);
    model.resize(40, 10);
    model.write("\0338");
    EXPECT_EQ(model.cursor().row, 9);
    EXPECT_EQ(model.cursor().column, 39);
    model.write("\033[H\0338\033#6\033#5\rz");
    EXPECT_EQ(model.cursor().row, 9);
    EXPECT_EQ(rowText(model, 9), QStringLiteral("z"));
}

// With text below the cursor, shrinking may push no more lines off the top than the cursor's row: the cursor
// row stays on screen, and so the next edit stays inside it.
TEST(TerminalModelTest, FewerRowsNeverPushTheCursorRowOff) {
    TerminalModel model(2, 24, 100);
    model.write("m01\x1b[H");
    model.resize(132, 1);
    EXPECT_EQ(model.scrollbackLength(), 0);
    EXPECT_EQ(rowText(model, 0), QStringLiteral("m0"));
    model.write("\x1b[4hX");
    EXPECT_EQ(rowText(model, 0), QStringLiteral("Xm0"));
    EXPECT_EQ(model.cursor().column, 1);

    // The cursor below the text still pushes the top lines into the scroll-back.
    TerminalModel lower(10, 4, 100);
    lower.write("a\r\nb\r\nc\r\nd\x1b[3;1H");
    lower.resize(10, 2);
    EXPECT_EQ(lower.scrollbackLength(), 2);
    EXPECT_EQ(rowText(lower, 0), QStringLiteral("c"));
    EXPECT_EQ(rowText(lower, 1), QStringLiteral("d"));
    EXPECT_EQ(lower.cursor().row, 0);
}

// A scroll region at the bottom of the screen must not outlive a resize to fewer rows: libvterm 0.1.4 kept it,
// and its next line feed moved a negative number of bytes (AddressSanitizer: negative-size-param).
TEST(TerminalModelTest, FewerRowsGiveTheWholeScreenBackToScrolling) {
    TerminalModel model(10, 10, 100);
    model.write("\x1b[8;10r\x1b[10;1Hbottom\x1b[2;3H");
    model.resize(10, 5);
    EXPECT_EQ(model.cursor().column, 2);
    model.write("\n\n\n\n\nend");
    EXPECT_EQ(model.cursor().row, 4);
    EXPECT_EQ(rowText(model, 4), QStringLiteral("  end"));
}

// libvterm 0.1.4 holds 16 parameters of a control sequence and crashed on more: such a sequence is dropped,
// whole or cut between writes, and what follows it shows.
TEST(TerminalModelTest, ControlSequencesWithTooManyParametersAreDropped) {
    const QByteArray many = "\x1b[" + QByteArray(40, ';') + "31mA";
    const QByteArray colons = "\x1b[" + QByteArray(17, ':') + "2MB";
    const QByteArray sixteen = "\x1b[1;2;3;4;5;6;7;8;9;1;2;3;4;5;6;31mC";
    for (const QByteArray& bytes : {many, colons, sixteen}) {
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            TerminalModel model(10, 3, 10);
            model.write(bytes.left(cut));
            model.write(bytes.mid(cut));
            EXPECT_EQ(rowText(model, 0), QString(QChar(bytes.back()))) << bytes.constData() << " cut at " << cut;
        }
    }
    // Sixteen parameters still work: the last one set the colour.
    TerminalModel model(10, 3, 10);
    model.write(sixteen);
    EXPECT_EQ(model.screenRow(0).cell(0).fg, TerminalColor::fromIndex(1));
}

// libvterm's repeat (REP) put the last glyph until the cursor reached the count: after a zero-width glyph, or
// before any glyph, it never ended and froze the program. The model repeats the last glyph of at least one
// cell, at most up to the right margin, and nothing when there is none.
TEST(TerminalModelTest, RepeatsAreBoundedWhateverPrecedesThem) {
    const QString acute = QStringLiteral("a\u0301");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString row;
    };
    const std::vector<Case> cases = {
        {"nothing printed yet", "\x1b[5b", QString()},
        {"after a zero-width character", "\xe2\x80\x8b\x1b[5bx", QStringLiteral("x")},
        {"a glyph with a mark", "a\xcc\x81\x1b[2b", acute + acute + acute},
        {"a wide glyph at the margin", "\x1b[9G\xe4\xb8\x80\x1b[5b", QString(8, u' ') + QStringLiteral("\u4e00")},
        {"a wide glyph", "\xe4\xb8\x80\x1b[2b", QStringLiteral("\u4e00\u4e00\u4e00")},
        {"a huge count fills to the margin", "A\x1b[999999999b", QString(10, u'A')},
        {"sub-parameters", "A\x1b[2:9b", QStringLiteral("AAA")},
        {"an ordinary count", "A\x1b[3b", QStringLiteral("AAAA")},
        {"after a cursor move", "A\x1b[1;5H\x1b[2b", QStringLiteral("A   AA")},
        {"with a leader it is no repeat", "A\x1b[?3b", QStringLiteral("A")},
    };
    for (const Case& c : cases) {
        for (qsizetype cut = 0; cut <= c.bytes.size(); ++cut) {
            TerminalModel model(10, 3, 10);
            model.write(c.bytes.left(cut));
            model.write(c.bytes.mid(cut));
            EXPECT_EQ(rowText(model, 0), c.row) << c.name << ", cut at " << cut;
            EXPECT_EQ(rowText(model, 1), QString()) << c.name << ", cut at " << cut;
        }
    }
}

// A control sequence libvterm reads as one, opened in a way a byte scan for ESC "[" misses, with more
// parameters than libvterm holds (it crashed): dropped, and what follows shows.
TEST(TerminalModelTest, ControlSequencesOpenedAnyWayAreBounded) {
    for (const QByteArray& opener : {QByteArray("\x1b\x80["), QByteArray("\x1b\xc3\xa9["), QByteArray("\x1b ["),
                                     QByteArray("\x1b]0;t\x1b["), QByteArray("\x1b\n[")}) {
        const QByteArray bytes = opener + QByteArray(40, ';') + "31mA";
        TerminalModel model(10, 3, 10);
        model.write(bytes);
        const QString shown = rowText(model, 0) + rowText(model, 1);
        EXPECT_EQ(shown.trimmed(), QStringLiteral("A")) << bytes.toHex().constData();
    }
}

TEST(TerminalModelTest, TitleArrivesWhole) {
    TerminalModel model(20, 5, 100);
    int changes = 0;
    QObject::connect(&model, &TerminalModel::titleChanged, [&] { ++changes; });
    model.write("\x1b]2;web-01: ~\x07");
    EXPECT_EQ(model.title(), QStringLiteral("web-01: ~"));
    EXPECT_EQ(changes, 1);
}

// Colours stay as the host sent them; the theme resolves them when painting, so a theme change needs no reparse.
TEST(TerminalModelTest, ColoursResolveAgainstTheTheme) {
    TerminalModel model(20, 5, 100);
    model.write("\x1b[31ma\x1b[38;5;196mb\x1b[38;5;244mc\x1b[38;2;1;2;3md\x1b[39;44me");
    TerminalPalette palette;
    for (int i = 0; i < 16; ++i) palette.ansi[static_cast<std::size_t>(i)] = qRgb(i, i, i);
    palette.foreground = qRgb(200, 200, 200);
    const TerminalLine& row = model.screenRow(0);
    EXPECT_EQ(palette.foregroundOf(row.cell(0).fg), qRgb(1, 1, 1));
    EXPECT_EQ(palette.foregroundOf(row.cell(1).fg), qRgb(0xff, 0, 0));
    EXPECT_EQ(palette.foregroundOf(row.cell(2).fg), qRgb(128, 128, 128));
    EXPECT_EQ(palette.foregroundOf(row.cell(3).fg), qRgb(1, 2, 3));
    EXPECT_EQ(palette.foregroundOf(row.cell(4).fg), qRgb(200, 200, 200));
    EXPECT_EQ(palette.backgroundOf(row.cell(4).bg), qRgb(4, 4, 4));
    palette.ansi[1] = qRgb(9, 9, 9);
    EXPECT_EQ(palette.foregroundOf(row.cell(0).fg), qRgb(9, 9, 9));
}

TEST(TerminalModelTest, TheComparisonSeesADifference) {
    ScreenPair pair(20, 5);
    pair.model.write("a");
    pair.reference.write("b");
    EXPECT_NE(pair.difference(), "");
}

}  // namespace
}  // namespace virel::test
