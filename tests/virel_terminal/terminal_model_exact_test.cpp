// The terminal model against libvterm's own screen layer: the same bytes in the same chunks must leave the
// same cells, cursor and scroll-back.

#include "bench/terminal/mixed_output.h"
#include "tests/virel_terminal/support/reference_screen.h"

#include <gtest/gtest.h>

#include <variant>

namespace virel::test {
namespace {

// The other kind of step besides a chunk of bytes: a new screen size in cells, columns first,
// applied between two writes.
struct Resize {
    int columns;
    int rows;
};
using Step = std::variant<QByteArray, Resize>;

// Applies the steps in order and compares after each, so a failure names the first step where the
// two sides part. ASSERT_EQ leaves only this function, not the test that called it, so a caller
// must not rely on a match afterwards.
void run(ScreenPair& pair, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (const auto* bytes = std::get_if<QByteArray>(&steps[i])) {
            pair.write(*bytes);
        } else {
            const Resize r = std::get<Resize>(steps[i]);
            pair.resize(r.columns, r.rows);
        }
        // The index counts from 0 and includes the Resize steps.
        ASSERT_EQ(pair.difference(), "") << "after step " << i;
    }
}

QByteArray numberedLines(int from, int count, const char* prefix = "line ") {
    QByteArray out;
    for (int i = from; i < from + count; ++i) out += prefix + QByteArray::number(i) + "\r\n";
    return out;
}

// Escape sequences of every kind the model handles, each checked cell by cell.
std::vector<Step> syntheticFixture() {
    // The steps share one screen, so pen, cursor, modes and scroll-back carry over and the order
    // matters. The 30 numbered lines overflow 24 rows before the region steps begin. A wide
    // character at column 80 of 80 has one cell where it needs two; one at column 79 just fits,
    // and the x after it meets the margin. The last resizes happen on the alternate screen, so
    // leaving it must bring back a primary screen of the new size.
    return {
        QByteArray("Hello \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x98\x80 e\xcc\x81 x\r\n"),
        QByteArray("\xe4\xb8\xad\xcc\x81 seven marks a\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85\xcc\x86\xcc\x87\r\n"),
        QByteArray("\x1b[38;5;196mred\x1b[48;5;21mblue\x1b[0m \x1b[38;2;1;2;3mrgb\x1b[48;2;4;5;6mbg\x1b[0m\r\n"),
        QByteArray("\x1b[31;42mansi\x1b[91;102mbright\x1b[39mdef\x1b[49m\r\n"),
        QByteArray("\x1b[1;3;4;5;7;9;11mattrs\x1b[21mdouble\x1b[0m plain\r\n"),
        numberedLines(1, 30),
        // A scroll region away from the top: line feeds and reverse index scroll inside it, nothing leaves.
        QByteArray("\x1b[5;10r\x1b[10;1H") + numberedLines(100, 12, "region ") +
            QByteArray("\x1b[5;1H\x1bM\x1bM\x1b[r"),
        // A region whose top is row 0 feeds the scroll-back, as the screen layer does.
        QByteArray("\x1b[1;8r\x1b[8;1H") + numberedLines(200, 5, "top ") + QByteArray("\x1b[r"),
        QByteArray("\x1b[3;1H\x1b[2L\x1b[4;1H\x1b[3M"),
        QByteArray("\x1b[2;5H\x1b[3@\x1b[2;2H\x1b[4P"),
        QByteArray("\x1b[44m\x1b[2K\x1b[5;10H\x1b[1J\x1b[12;3H\x1b[0J\x1b[0m"),
        QByteArray("\x1b[6;4H\x1b[41m\x1b[10X\x1b[0m\x1b[24;1H\x1b[42m\n\n\x1b[0m"),
        QByteArray("\x1b[3;80H\xe4\xb8\xad\x1b[4;79H\xe6\x96\x87x"),
        QByteArray("\x1b[?1049h\x1b[2J\x1b[Halternate \xe5\xad\x97\r\n") + numberedLines(300, 40, "alt "),
        QByteArray("\x1b[?1049l"),
        QByteArray("\x1b[4h\x1b[7;1Hinsert\x1b[4l\tTab\x08\x08X\r\n"),
        QByteArray("\x1b[2 q\x1b[?25l\x1b[?25h\x1b[5;5H\x1b[1K\x1b[s\x1b[10;10H\x1b[u*"),
        QByteArray("\x1b#6wide line\r\n\x1b#3top half\r\n\x1b#4bottom half\r\n\x1b#5"),
        Resize{80, 15},
        numberedLines(400, 3),
        Resize{80, 24},
        Resize{80, 40},
        QByteArray("\x1b[38;5;33m") + numberedLines(500, 50) + QByteArray("\x1b[0m"),
        Resize{60, 30},
        Resize{100, 20},
        QByteArray("\x1b[1mbold pen\x1b[44m"),
        Resize{110, 22},
        QByteArray("\x1b[0m\r\n"),
        QByteArray("\x1b[?1049h"),
        Resize{90, 18},
        Resize{90, 26},
        QByteArray("\x1b[?1049l"),
    };
}

TEST(TerminalModelExactTest, SyntheticFixtureMatchesTheScreenLayer) {
    ScreenPair pair(80, 24);
    run(pair, syntheticFixture());
}

TEST(TerminalModelExactTest, SyntheticFixtureOnASmallScreen) {
    // With 12 rows, addresses such as row 24 lie below the bottom, and the first resize, to 15
    // rows, grows the screen instead of shrinking it.
    ScreenPair pair(80, 12, 50);
    run(pair, syntheticFixture());
}

TEST(TerminalModelExactTest, SyntheticFixtureByteByByte) {
    ScreenPair pair(80, 24);
    for (const Step& step : syntheticFixture()) {
        if (const auto* bytes = std::get_if<QByteArray>(&step)) {
            // Cuts every escape sequence and multi-byte character between writes, so the parser
            // has to keep its state from call to call. The view points at c, which lasts for one
            // turn of the loop.
            for (char c : *bytes) pair.write(QByteArrayView(&c, 1));
        } else {
            pair.resize(std::get<Resize>(step).columns, std::get<Resize>(step).rows);
        }
        ASSERT_EQ(pair.difference(), "");
    }
}

// The benchmark's input, 10 MiB in 4 KiB chunks, compared after every MiB.
class BenchInputTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(BenchInputTest, MatchesTheScreenLayerEveryMiB) {
    const auto [columns, rows] = GetParam();
    const QByteArray input = bench::mixedTerminalOutput(10 << 20);
    ScreenPair pair(columns, rows, 2000);
    constexpr qsizetype chunk = 4096;
    for (qsizetype at = 0; at < input.size(); at += chunk) {
        pair.write(QByteArrayView(input).sliced(at, std::min(chunk, input.size() - at)));
        // 4096 divides 1 MiB evenly, so this holds at every 256th chunk; a chunk size that does
        // not divide it would skip comparisons.
        if ((at + chunk) % (1 << 20) == 0) {
            ASSERT_EQ(pair.difference(), "") << "after " << (at + chunk) << " bytes";
        }
    }
    // Covers what came after the last full MiB.
    ASSERT_EQ(pair.difference(), "");
    // screenTop also counts lines already dropped from the scroll-back, so it shows that the input
    // really scrolled.
    EXPECT_GT(pair.model.screenTop(), 100000);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BenchInputTest, ::testing::Values(std::pair{80, 24}, std::pair{200, 50}));

}  // namespace
}  // namespace virel::test
