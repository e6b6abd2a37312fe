// The scroll-back keeps its lines' cells one after another in one ring that wraps and grows: after any mix of
// pushes, drops, takings back and limit changes, every kept line reads as the row it was copied from.

#include "virel_terminal/src/terminal_scrollback.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace virel::test {
namespace {

// A row of `length` cells whose characters tell the row and column, with a default blank tail of `blanks`.
TerminalLine numberedRow(int id, int length, int blanks) {
    TerminalLine row;
    row.cells.resize(static_cast<std::size_t>(length + blanks));
    for (int c = 0; c < length; ++c) {
        TerminalCell& cell = row.cells[static_cast<std::size_t>(c)];
        cell.ch = static_cast<char32_t>(0x10000 + id * 256 + c);
        cell.fg = TerminalColor::fromIndex(static_cast<std::uint8_t>(id));
    }
    row.used = length + blanks;
    if (length > 0 && id % 3 == 0) {
        row.cells[0].markCount = 1;
        TerminalMarks m;
        m.column = 0;
        m.marks[0] = static_cast<char32_t>(0x300 + id % 64);
        row.marks.push_back(m);
    }
    return row;
}

std::string sameLine(const TerminalLine& got, const TerminalLine& want) {
    if (got.used != want.used) return "used " + std::to_string(got.used) + " for " + std::to_string(want.used);
    if (static_cast<int>(got.cells.size()) < got.used) return "fewer cells than used";
    for (int c = 0; c < want.used; ++c) {
        const TerminalCell& a = got.cells[static_cast<std::size_t>(c)];
        const TerminalCell& b = want.cells[static_cast<std::size_t>(c)];
        if (a.ch != b.ch || a.fg != b.fg || a.markCount != b.markCount) return "cell " + std::to_string(c);
    }
    if (got.marks.size() != want.marks.size()) return "marks";
    if (!want.marks.empty() && got.marksAt(0)[0] != want.marks[0].marks[0]) return "mark";
    return {};
}

TEST(TerminalScrollbackTest, LinesSurviveWrapsGrowthAndTakingBack) {
    std::uint32_t s = 12345;
    const auto next = [&s](std::uint32_t bound) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<int>(s % bound);
    };
    TerminalScrollback scrollback(50);
    std::deque<TerminalLine> expected;  // oldest first, as stored (trailing blanks cut)
    int limit = 50;
    for (int step = 0; step < 20000; ++step) {
        const int op = next(100);
        if (op < 80) {
            // Lines in runs of like length, now and then a much longer or an empty one.
            const int length = op < 5 ? 0 : op < 10 ? 150 + next(100) : (step / 500 % 4) * 30 + next(20);
            const TerminalLine row = numberedRow(step % 200, length, next(3));
            scrollback.push(row);
            if (limit > 0) {
                expected.push_back(numberedRow(step % 200, length, 0));
                if (static_cast<int>(expected.size()) > limit) expected.pop_front();
            }
        } else if (op < 90) {
            TerminalLine back;
            const bool had = !expected.empty();
            ASSERT_EQ(scrollback.popNewest(back), had);
            if (had) {
                ASSERT_EQ(sameLine(back, expected.back()), "") << "taken back at step " << step;
                expected.pop_back();
            }
        } else if (op < 95) {
            const int n = next(8);
            const int gone = std::min(n, static_cast<int>(expected.size()));
            ASSERT_EQ(scrollback.dropOldest(n), gone);
            expected.erase(expected.begin(), expected.begin() + gone);
        } else {
            limit = next(80);
            scrollback.setMaxLines(limit);
            while (static_cast<int>(expected.size()) > limit) expected.pop_front();
        }
        ASSERT_EQ(scrollback.size(), static_cast<int>(expected.size())) << "step " << step;
        for (int i = 0; i < scrollback.size(); ++i) {
            ASSERT_EQ(sameLine(scrollback.line(i), expected[static_cast<std::size_t>(i)]), "")
                << "line " << i << " at step " << step;
        }
    }
}

// After the ring wrapped, the newest line's cells go between it and the oldest line's only when they fit there:
// a longer line moves the ring rather than write over the oldest line.
TEST(TerminalScrollbackTest, ALongerLineAfterAWrapLeavesTheOldestLineWhole) {
    TerminalScrollback scrollback(3);
    // Three lines fill most of the ring; the fourth goes back to its start, in front of the second.
    for (int i = 0; i < 4; ++i) scrollback.push(numberedRow(i, 400, 0));
    // The fifth takes the second's slot but is longer than the gap up to the third.
    scrollback.push(numberedRow(4, 450, 0));
    ASSERT_EQ(scrollback.size(), 3);
    EXPECT_EQ(sameLine(scrollback.line(0), numberedRow(2, 400, 0)), "");
    EXPECT_EQ(sameLine(scrollback.line(1), numberedRow(3, 400, 0)), "");
    EXPECT_EQ(sameLine(scrollback.line(2), numberedRow(4, 450, 0)), "");
}

// A line taken back owns its cells: pushes that write the ring again leave it as it was.
TEST(TerminalScrollbackTest, ALineTakenBackOutlivesLaterPushes) {
    TerminalScrollback scrollback(3);
    for (int i = 0; i < 5; ++i) scrollback.push(numberedRow(i, 10, 0));
    TerminalLine back;
    ASSERT_TRUE(scrollback.popNewest(back));
    for (int i = 5; i < 50; ++i) scrollback.push(numberedRow(i, 10 + i, 0));
    EXPECT_EQ(sameLine(back, numberedRow(4, 10, 0)), "");
    const TerminalLine copy = scrollback.line(0);
    scrollback.push(numberedRow(60, 10, 0));
    scrollback.push(numberedRow(61, 300, 0));
    EXPECT_EQ(sameLine(copy, numberedRow(47, 57, 0)), "");
}

}  // namespace
}  // namespace virel::test
