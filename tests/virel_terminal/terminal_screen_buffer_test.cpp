// Overwriting or erasing half of a wide glyph blanks the other half. libvterm 0.1.4's screen layer leaves the
// other half behind (a head that claims two cells, or a continuation without its head), so these cases are
// checked against the text they must show rather than against it.

#include "tests/virel_terminal/support/reference_screen.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// Every continuation follows its head and every head of width 2 has its continuation.
std::string wideGlyphFault(const TerminalModel& model) {
    for (int r = 0; r < model.rows(); ++r) {
        const TerminalLine& line = model.screenRow(r);
        for (int c = 0; c < model.columns(); ++c) {
            const TerminalCell& cell = line.cell(c);
            if (cell.isContinuation() && (c == 0 || line.cell(c - 1).width != 2)) {
                return "row " + std::to_string(r) + " column " + std::to_string(c) + ": continuation without head";
            }
            if (!cell.isContinuation() && cell.width == 2 && !line.cell(c + 1).isContinuation()) {
                return "row " + std::to_string(r) + " column " + std::to_string(c) + ": head without continuation";
            }
        }
    }
    return "";
}

struct WideCase {
    const char* name;
    QByteArray bytes;
    QString row0;
    int columns = 20;
    int resizeTo = 0;
};

TEST(TerminalScreenBufferTest, HalfOverwrittenGlyphsLeaveNoHalves) {
    const std::vector<WideCase> cases = {
        {"narrow over second half", "\xe4\xb8\xad\xe6\x96\x87\x1b[1;2Hx", QStringLiteral(" x文")},
        {"narrow over first half", "\xe4\xb8\xad\xe6\x96\x87\x1b[1;1Hx", QStringLiteral("x 文")},
        {"wide across two wide glyphs", "\xe4\xb8\xad\xe6\x96\x87\x1b[1;2H\xe5\xad\x97", QStringLiteral(" 字")},
        {"erase to end from second half", "\xe4\xb8\xad\xe6\x96\x87\x1b[1;4H\x1b[K", QStringLiteral("中")},
        {"erase one cell at first half",
         "a\xe4\xb8\xad"
         "b\x1b[1;2H\x1b[X",
         QStringLiteral("a  b")},
        {"erase to start from first half",
         "a\xe4\xb8\xad"
         "b\x1b[1;2H\x1b[1K",
         QStringLiteral("   b")},
        {"delete the second half",
         "ab\xe4\xb8\xad"
         "cd\x1b[1;4H\x1b[P",
         QStringLiteral("ab cd")},
        {"insert into the glyph",
         "\xe4\xb8\xad"
         "z\x1b[1;2H\x1b[@",
         QStringLiteral("   z")},
        {"insert pushes the glyph off the edge", "\x1b[1;17Hab\xe4\xb8\xad\x1b[1;1H\x1b[@",
         QString(17, u' ') + QStringLiteral("ab")},
        {"narrower screen cuts the glyph", "\x1b[1;9H\xe4\xb8\xad", QStringLiteral(""), 10, 9},
    };
    for (const WideCase& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalModel model(c.columns, 4, 100);
        model.write(c.bytes);
        if (c.resizeTo) model.resize(c.resizeTo, 4);
        EXPECT_EQ(rowText(model, 0), c.row0);
        EXPECT_EQ(wideGlyphFault(model), "");
    }
}

TEST(TerminalScreenBufferTest, AWideGlyphThatDoesNotFitWrapsWhole) {
    ScreenPair pair(10, 3);
    pair.write("123456789\xe4\xb8\xad");
    EXPECT_EQ(pair.difference(), "");
    EXPECT_EQ(rowText(pair.model, 0), QStringLiteral("123456789"));
    EXPECT_EQ(rowText(pair.model, 1), QStringLiteral("中"));
}

// libvterm hands a combining mark that has no character before it over with width 0, and a character joined by
// a mark it counts as wide (U+3099) with width 3: every glyph still takes one or two cells.
TEST(TerminalScreenBufferTest, GlyphsTakeOneOrTwoCells) {
    const struct {
        QByteArray bytes;
        QString row0;
        int columns;
        int width;
    } cases[] = {
        {"\xcc\x82", QStringLiteral("\u0302"), 4, 1},
        {"\xcc\x82\xcc\x83", QStringLiteral("\u0302\u0303"), 1, 1},
        {"\xcc\x82x", QStringLiteral("x"), 4, 1},
        {"A\xe3\x82\x99", QStringLiteral("A\u3099"), 6, 2},
        {"\xe3\x82\xab\xe3\x82\x99", QStringLiteral("\u30AB\u3099"), 6, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        TerminalModel model(c.columns, 2, 10);
        model.write(c.bytes);
        const TerminalLine& line = model.screenRow(0);
        ASSERT_GE(line.used, c.width);
        EXPECT_EQ(line.cell(0).width, c.width);
        if (c.width == 2) {
            EXPECT_TRUE(line.cell(1).isContinuation());
        }
        EXPECT_EQ(wideGlyphFault(model), "");
        EXPECT_EQ(rowText(model, 0), c.row0);
        model.resize(c.columns + 2, 2);
        EXPECT_EQ(rowText(model, 0), c.row0);
    }
}

}  // namespace
}  // namespace virel::test
