// The selection controller over scroll-back and screen.

#include "virel_terminal/src/terminal_selection.h"
#include "tests/virel_terminal/support/reference_screen.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

QByteArray numberedWithBlanks(int from, int to) {
    QByteArray out;
    for (int i = from; i <= to; ++i) out += "line " + QByteArray::number(i) + "   \r\n";
    return out;
}

TEST(TerminalSelectionTest, SpansScrollbackAndScreenAndFollowsScrolling) {
    TerminalModel model(20, 5, 100);
    TerminalSelection selection(model);
    model.write(numberedWithBlanks(1, 10));  // lines 1 to 6 in the scroll-back, 7 to 10 on screen
    ASSERT_EQ(model.scrollbackLength(), 6);
    const qint64 line3 = model.firstLine() + 2;
    const qint64 line8 = model.screenTop() + 1;
    selection.select({line3, 5}, {line8, 5});
    EXPECT_EQ(selection.text(), QStringLiteral("3\nline 4\nline 5\nline 6\nline 7\nline 8"));
    // Output scrolls the screen; the selection stays on its text.
    model.write(numberedWithBlanks(11, 13));
    EXPECT_EQ(selection.text(), QStringLiteral("3\nline 4\nline 5\nline 6\nline 7\nline 8"));
    // Backwards drags select the same.
    selection.select({line8, 5}, {line3, 5});
    EXPECT_EQ(selection.text(), QStringLiteral("3\nline 4\nline 5\nline 6\nline 7\nline 8"));
}

TEST(TerminalSelectionTest, TrimmedLinesDropOut) {
    TerminalModel model(20, 5, 100);
    TerminalSelection selection(model);
    model.write(numberedWithBlanks(1, 10));
    selection.select({model.firstLine(), 0}, {model.firstLine() + 3, 19});
    model.dropOldestLines(2);
    EXPECT_EQ(selection.text(), QStringLiteral("line 3\nline 4"));
    model.dropOldestLines(10);
    EXPECT_FALSE(selection.isActive());
    EXPECT_EQ(selection.text(), QString());
}

TEST(TerminalSelectionTest, WholeWideGlyphsAndMarks) {
    TerminalModel model(20, 3, 100);
    TerminalSelection selection(model);
    model.write(
        "a\xe4\xb8\xad"
        "e\xcc\x81\xe6\x96\x87z");  // a 中 é 文 z: 中 at 1-2, é at 3, 文 at 4-5
    const qint64 row0 = model.screenTop();
    // From the second half of 中 to the first half of 文: both whole.
    selection.select({row0, 2}, {row0, 4});
    EXPECT_EQ(selection.text(), QStringLiteral("中e\u0301文"));
    EXPECT_TRUE(selection.contains(row0, 1));
    EXPECT_TRUE(selection.contains(row0, 5));
    EXPECT_FALSE(selection.contains(row0, 6));
}

TEST(TerminalSelectionTest, SelectScreenBeginAndClear) {
    TerminalModel model(20, 3, 100);
    TerminalSelection selection(model);
    int changes = 0;
    QObject::connect(&selection, &TerminalSelection::changed, [&] { ++changes; });
    model.write("old\r\nfirst  \r\n\r\nthird");
    selection.selectScreen();
    EXPECT_EQ(selection.text(), QStringLiteral("first\n\nthird"));
    selection.clear();
    EXPECT_FALSE(selection.isActive());
    selection.begin({model.screenTop(), 0});
    EXPECT_FALSE(selection.isActive());
    selection.extend({model.screenTop(), 2});
    EXPECT_EQ(selection.text(), QStringLiteral("fir"));
    EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace virel::test
