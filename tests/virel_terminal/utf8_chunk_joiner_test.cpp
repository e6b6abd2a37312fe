// A UTF-8 character split between two reads must show whole, for standard output and standard error apart.

#include "virel_terminal/src/utf8_chunk_joiner.h"
#include "tests/virel_terminal/support/reference_screen.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// 1-, 2-, 3- and 4-byte characters on each stream.
const QByteArray kOut = "B\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80Z";  // B é 中 😀 Z
const QByteArray kErr = "e\xd0\xb6\xe6\x96\x87\xf0\x9f\x8e\x89q";  // e ж 文 🎉 q

bool hasReplacement(const TerminalModel& model) {
    for (int r = 0; r < model.rows(); ++r) {
        if (rowText(model, r).contains(QChar(0xFFFD))) return true;
    }
    return false;
}

TEST(Utf8ChunkJoinerTest, EveryCutOfBothStreamsShowsWholeCharacters) {
    for (int k = 0; k <= kOut.size(); ++k) {
        for (int j = 0; j <= kErr.size(); ++j) {
            SCOPED_TRACE("stdout cut at " + std::to_string(k) + ", stderr cut at " + std::to_string(j));
            TerminalModel model(40, 4, 100);
            Utf8ChunkJoiner out, err;
            model.write(out.take(kOut.left(k)));
            model.write(err.take(kErr.left(j)));
            model.write(out.take(kOut.mid(k)));
            model.write(err.take(kErr.mid(j)));
            EXPECT_FALSE(out.isHolding());
            EXPECT_FALSE(err.isHolding());

            // Each stream's held bytes wait for the rest of their character; the other stream goes first.
            const int outWhole = k - Utf8ChunkJoiner::incompleteTail(kOut.left(k));
            const int errWhole = j - Utf8ChunkJoiner::incompleteTail(kErr.left(j));
            ScreenPair expected(40, 4, 100);
            expected.model.write(kOut.left(outWhole) + kErr.left(errWhole) + kOut.mid(outWhole) + kErr.mid(errWhole));
            EXPECT_EQ(rowText(model, 0), rowText(expected.model, 0));
            EXPECT_FALSE(hasReplacement(model));
        }
    }
}

// libvterm 0.1.4 drops a character split across two writes when text precedes it: the model itself also holds
// the start of a character back until its rest arrives.
TEST(Utf8ChunkJoinerTest, WithoutTheJoinerTheModelStillShowsTheCharacter) {
    TerminalModel model(40, 4, 100);
    model.write("B\xe4\xb8");
    model.write("\xadZ");
    EXPECT_EQ(rowText(model, 0), QStringLiteral("B\u4E2DZ"));
}

struct MalformedCase {
    const char* name;
    std::vector<QByteArray> chunks;
    QString shown;
};

TEST(Utf8ChunkJoinerTest, MalformedBytesStillShowReplacementCharacters) {
    const std::vector<MalformedCase> cases = {
        {"invalid byte",
         {"a\xff"
          "b"},
         QStringLiteral("a\uFFFDb")},
        {"lead byte then ASCII", {"a\xe4", "Ab"}, QStringLiteral("a\uFFFDAb")},
        {"stray continuation at a cut", {"a\x80", "b"}, QStringLiteral("a\uFFFDb")},
        // The first lead is cut off by the second, which is held: libvterm must not see it last in a write.
        {"lead bytes before a cut",
         {"a\xce\xce",
          "\xce"
          "b"},
         QStringLiteral("a\uFFFD\uFFFD\uFFFDb")},
        {"cut-off start before a held lead",
         {"a\xe4\xb8\xf0",
          "\x9f\x98\x80"
          "b"},
         QStringLiteral("a\uFFFD\U0001F600b")},
        {"surrogate form",
         {"a\xed\xa0",
          "\x80"
          "b"},
         QStringLiteral("a\uFFFDb")},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalModel model(40, 4, 100);
        Utf8ChunkJoiner joiner;
        for (const QByteArray& chunk : c.chunks) model.write(joiner.take(chunk));
        model.write(joiner.flush());
        EXPECT_EQ(rowText(model, 0), c.shown);
    }
}

TEST(Utf8ChunkJoinerTest, IncompleteTailTable) {
    const std::vector<std::pair<QByteArray, int>> cases = {
        {"", 0},         {"abc", 0},          {"a\xc3", 1},        {"a\xc3\xa9", 0},    {"\xe4", 1},
        {"\xe4\xb8", 2}, {"\xe4\xb8\xad", 0}, {"\xf0\x9f\x98", 3}, {"\xf0\x9f", 2},     {"\xf0", 1},
        {"\xe0\x80", 0}, {"\xf5", 0},         {"\xc0", 0},         {"\x80\x80\x80", 0}, {"\xf4\x90", 0},
    };
    for (const auto& [bytes, tail] : cases) {
        EXPECT_EQ(Utf8ChunkJoiner::incompleteTail(bytes), tail) << bytes.toHex().toStdString();
    }
}

// Pieces for a terminal fed in turns: together what take gives, none longer than asked, none ending inside a
// character, for every piece size that holds a character and every cut of the stream into two reads.
TEST(Utf8ChunkJoinerTest, PiecesNeverSplitACharacter) {
    const QByteArray stream = kOut + kErr + kOut;
    for (qsizetype size = 4; size <= 9; ++size) {
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            SCOPED_TRACE("piece " + std::to_string(size) + " cut " + std::to_string(cut));
            Utf8ChunkJoiner pieces;
            Utf8ChunkJoiner whole;
            QByteArray joined;
            QByteArray expected;
            for (const QByteArray& read : {stream.left(cut), stream.mid(cut)}) {
                expected += whole.take(read);
                for (const QByteArray& piece : pieces.takePieces(read, size)) {
                    EXPECT_FALSE(piece.isEmpty());
                    EXPECT_LE(piece.size(), size);
                    EXPECT_EQ(Utf8ChunkJoiner::incompleteTail(piece), 0) << piece.toHex().toStdString();
                    joined += piece;
                }
            }
            EXPECT_EQ(joined, expected);
        }
    }
}

}  // namespace
}  // namespace virel::test
