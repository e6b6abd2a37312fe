// The terminal model fed output bytes from a host, through the UTF-8 chunk joiner: any bytes in any chunking
// leave the model consistent (the cursor on screen, every row as wide as the screen with wide glyphs whole,
// the scroll-back within its limit and numbered without gaps), and the same bytes leave the same screen,
// scroll-back and answers to the host whether they came in one chunk or in many. A resize may come in the
// middle, at the same byte in both. The title is not compared: libvterm 0.1.4 drops an OSC string that is cut
// between two writes; nor text with combining marks, or character sets mixed with non-ASCII text (see below).
// The guard in front of libvterm, fed the same chunks (and the raw bytes with 8-bit controls), hands libvterm's
// own parser no control sequence of more than 16 parameters, no repeat, and (with UTF-8) only well-formed UTF-8.

#include "fuzz/support/fuzz_support.h"
#include "virel_terminal/src/terminal_feed_guard.h"
#include "virel_terminal/src/terminal_model.h"
#include "virel_terminal/src/utf8_chunk_joiner.h"

#include <QString>

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

using namespace virel;

namespace {

constexpr std::array<int, 7> kColumns = {80, 1, 2, 3, 10, 40, 132};
constexpr std::array<int, 6> kRows = {24, 1, 2, 3, 5, 12};
constexpr std::array<int, 4> kScrollback = {100, 0, 1, 5};
// Sequences that choose a character set or shift between them.
constexpr const char* kCharsetSwitches[] = {"\x1b(", "\x1b)", "\x1b*", "\x1b+", "\x1bn",
                                            "\x1bo", "\x1bN", "\x1bO", "\x0e",  "\x0f"};

QString where(const char* what, int row, int column) {
    return QStringLiteral("%1 at row %2, column %3").arg(QLatin1String(what)).arg(row).arg(column);
}

// A screen row or a scroll-back line: its used cells stored, wide glyphs whole, marks where the cells say (the
// cells past the used ones read as blanks whatever they hold). A scroll-back line ends at its last cell that is
// not a default blank.
void checkLine(const TerminalLine& line, int width, bool screenRow, int row) {
    const int stored = static_cast<int>(line.cells.size());
    FUZZ_CHECK(line.used >= 0 && line.used <= stored, where("used past the stored cells", row, line.used));
    if (screenRow) {
        FUZZ_CHECK(stored == width, where("row not as wide as the screen", row, stored));
    } else if (line.used > 0) {
        FUZZ_CHECK(!line.cells[static_cast<std::size_t>(line.used - 1)].isDefaultBlank(),
                   where("scroll-back line ends in a blank", row, line.used));
    }
    int marked = 0;
    for (int c = 0; c < line.used; ++c) {
        const TerminalCell& cell = line.cells[static_cast<std::size_t>(c)];
        FUZZ_CHECK(cell.width == 1 || cell.width == 2, where("cell width", row, c));
        FUZZ_CHECK(cell.markCount < kMaxCellChars, where("too many marks", row, c));
        if (cell.isContinuation()) {
            FUZZ_CHECK(cell.width == 1 && cell.markCount == 0, where("continuation with a width or marks", row, c));
            FUZZ_CHECK(c > 0 && line.cells[static_cast<std::size_t>(c - 1)].width == 2 &&
                           !line.cells[static_cast<std::size_t>(c - 1)].isContinuation(),
                       where("continuation without its head", row, c));
        } else if (cell.width == 2) {
            FUZZ_CHECK(c + 1 < line.used && line.cells[static_cast<std::size_t>(c + 1)].isContinuation(),
                       where("wide glyph without its continuation", row, c));
        }
        if (cell.markCount > 0) {
            ++marked;
            FUZZ_CHECK(line.marksAt(c) != nullptr, where("marks missing", row, c));
        }
    }
    FUZZ_CHECK(static_cast<int>(line.marks.size()) == marked, where("marks of no cell", row, line.used));
}

void checkModel(const TerminalModel& m) {
    const TerminalCursor cursor = m.cursor();
    FUZZ_CHECK(cursor.row >= 0 && cursor.row < m.rows() && cursor.column >= 0 && cursor.column < m.columns(),
               where("cursor off screen", cursor.row, cursor.column));
    for (int r = 0; r < m.rows(); ++r) checkLine(m.screenRow(r), m.columns(), true, r);
    FUZZ_CHECK(
        m.scrollbackLength() >= 0 && m.scrollbackLength() <= m.maxScrollbackLines(),
        QStringLiteral("scroll-back of %1 lines, limit %2").arg(m.scrollbackLength()).arg(m.maxScrollbackLines()));
    FUZZ_CHECK(m.firstLine() == m.screenTop() - m.scrollbackLength(), QStringLiteral("line numbers have a gap"));
    FUZZ_CHECK(m.line(m.firstLine() - 1) == nullptr && m.line(m.lastLine() + 1) == nullptr,
               QStringLiteral("a line outside the kept ones"));
    for (qint64 n = m.firstLine(); n < m.screenTop(); ++n) {
        const TerminalLine* line = m.line(n);
        FUZZ_CHECK(line != nullptr, QStringLiteral("scroll-back line %1 missing").arg(n));
        checkLine(*line, m.columns(), false, static_cast<int>(n - m.screenTop()));
    }
    for (int r = 0; r < m.rows(); ++r) {
        FUZZ_CHECK(m.line(m.screenTop() + r) == &m.screenRow(r), where("line number of a screen row", r, 0));
    }
}

bool sameCell(const TerminalLine& a, const TerminalLine& b, int c) {
    const TerminalCell& x = a.cell(c);
    const TerminalCell& y = b.cell(c);
    if (x.ch != y.ch || x.fg != y.fg || x.bg != y.bg || x.attrs != y.attrs || x.width != y.width ||
        x.markCount != y.markCount) {
        return false;
    }
    if (x.markCount == 0) return true;
    return std::equal(a.marksAt(c), a.marksAt(c) + x.markCount, b.marksAt(c));
}

void checkSame(const TerminalModel& one, const TerminalModel& many, const QByteArray& out1, const QByteArray& outN) {
    FUZZ_CHECK(one.rows() == many.rows() && one.columns() == many.columns(), QStringLiteral("sizes differ"));
    const TerminalCursor a = one.cursor();
    const TerminalCursor b = many.cursor();
    FUZZ_CHECK(
        a.row == b.row && a.column == b.column && a.visible == b.visible && a.shape == b.shape && a.blink == b.blink,
        QStringLiteral("cursor (%1, %2) in one chunk, (%3, %4) in many")
            .arg(a.row)
            .arg(a.column)
            .arg(b.row)
            .arg(b.column));
    FUZZ_CHECK(one.isAlternateScreen() == many.isAlternateScreen() && one.isReverseVideo() == many.isReverseVideo(),
               QStringLiteral("screen modes differ"));
    FUZZ_CHECK(one.screenTop() == many.screenTop() && one.scrollbackLength() == many.scrollbackLength(),
               QStringLiteral("scroll-back differs"));
    FUZZ_CHECK(out1 == outN, QStringLiteral("answers to the host differ: %1 vs %2")
                                 .arg(QString::fromLatin1(out1.toHex()), QString::fromLatin1(outN.toHex())));
    for (qint64 n = one.firstLine(); n <= one.lastLine(); ++n) {
        const TerminalLine* x = one.line(n);
        const TerminalLine* y = many.line(n);
        const int width = std::max({one.columns(), x->used, y->used});
        for (int c = 0; c < width; ++c) {
            FUZZ_CHECK(sameCell(*x, *y, c),
                       where("cells differ by chunking", static_cast<int>(n - one.screenTop()), c));
        }
    }
}

// The guard and libvterm's parser behind it, checking every control sequence the parser dispatches.
class GuardProbe {
  public:
    explicit GuardProbe(bool utf8) : utf8_(utf8), guard_(utf8), vt_(vterm_new(24, 80)) {
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        static const VTermParserCallbacks callbacks = [] {
            VTermParserCallbacks c{};
            c.csi = &GuardProbe::onCsi;
            return c;
        }();
        vterm_parser_set_callbacks(vt_, &callbacks, this);
    }
    ~GuardProbe() { vterm_free(vt_); }
    GuardProbe(const GuardProbe&) = delete;
    GuardProbe& operator=(const GuardProbe&) = delete;

    void write(QByteArrayView bytes) {
        guard_.apply(bytes, {[this](QByteArrayView piece) {
                                 FUZZ_CHECK(!utf8_ || piece.isValidUtf8(),
                                            QStringLiteral("malformed UTF-8 handed on: %1")
                                                .arg(QString::fromLatin1(piece.toByteArray().toHex())));
                                 vterm_input_write(vt_, piece.data(), static_cast<size_t>(piece.size()));
                             },
                             [](int count) {
                                 FUZZ_CHECK(count >= 1 && count <= TerminalFeedGuard::kMaxRepeatCount,
                                            QStringLiteral("repeat count %1").arg(count));
                             }});
    }

  private:
    static int onCsi(const char* leader, const long[], int count, const char* intermediate, char command, void*) {
        FUZZ_CHECK(count <= TerminalFeedGuard::kMaxParameters,
                   QStringLiteral("a control sequence of %1 parameters reached libvterm").arg(count));
        FUZZ_CHECK(command != 'b' || leader || intermediate, QStringLiteral("a repeat reached libvterm"));
        return 1;
    }
    bool utf8_;
    TerminalFeedGuard guard_;
    VTerm* vt_;
};

// Chunk lengths from a seed: mostly short, so that sequences and characters are cut everywhere.
class Chunker {
  public:
    explicit Chunker(std::uint32_t seed) : state_(seed | 1u) {}
    qsizetype next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        const std::uint32_t r = state_ % 64;
        return r < 48 ? 1 + r % 4 : 1 + r;
    }

  private:
    std::uint32_t state_;
};

// Whether libvterm joins the character to the glyph before it. Its table of combining characters is of an older
// Unicode than Qt's: U+06DE, for one, is a mark to libvterm and a symbol to Qt.
bool libvtermJoins(uint u) {
    static std::unordered_map<uint, bool> known;
    if (const auto it = known.find(u); it != known.end()) return it->second;
    VTerm* vt = vterm_new(1, 4);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    const char32_t c = u;
    const QByteArray bytes = "a" + QString::fromUcs4(&c, 1).toUtf8();
    vterm_input_write(vt, bytes.constData(), static_cast<size_t>(bytes.size()));
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
    vterm_free(vt);
    return known.emplace(u, cell.chars[1] != 0).first->second;
}

// Whether the text holds a combining character. libvterm 0.1.4 joins a mark to the glyph before it in ways that
// depend on where writes begin (at the right margin a mark that starts a write wraps to the next line as a glyph
// of its own; a mark with no glyph before it stands alone or joins a later one).
bool hasMarks(const QString& text) {
    for (const uint u : text.toUcs4()) {
        const QChar::Category c = QChar::category(u);
        if (c == QChar::Mark_NonSpacing || c == QChar::Mark_SpacingCombining || c == QChar::Mark_Enclosing ||
            c == QChar::Other_Format || (u >= 0x1160 && u <= 0x11FF) || (u >= 0x20 && libvtermJoins(u))) {
            return true;
        }
    }
    return false;
}

void feed(TerminalModel& model, Utf8ChunkJoiner& joiner, const QByteArray& bytes, Chunker* chunker, GuardProbe& probe) {
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype n = chunker ? std::min(chunker->next(), bytes.size() - at) : bytes.size() - at;
        const QByteArray chunk = joiner.take(bytes.mid(at, n));
        probe.write(chunk);
        model.write(chunk);
        at += n;
        if (chunker) checkModel(model);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    FuzzedDataProvider in(data, size);
    const int columns = kColumns[in.ConsumeIntegralInRange<std::size_t>(0, kColumns.size() - 1)];
    const int rows = kRows[in.ConsumeIntegralInRange<std::size_t>(0, kRows.size() - 1)];
    const int scrollback = kScrollback[in.ConsumeIntegralInRange<std::size_t>(0, kScrollback.size() - 1)];
    const bool resize = in.ConsumeBool();
    const int newColumns = kColumns[in.ConsumeIntegralInRange<std::size_t>(0, kColumns.size() - 1)];
    const int newRows = kRows[in.ConsumeIntegralInRange<std::size_t>(0, kRows.size() - 1)];
    const std::uint8_t resizeAt = in.ConsumeIntegral<std::uint8_t>();
    const std::uint32_t seed = in.ConsumeIntegral<std::uint32_t>();
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray raw(rest.data(), static_cast<qsizetype>(rest.size()));
    // The same screen in any chunking holds for well-formed UTF-8: libvterm 0.1.4 shows or drops a malformed
    // sequence depending on where its write began and ended, so malformed bytes are only checked to leave the
    // model consistent, and compared as the replacement characters they stand for.
    const QString text = QString::fromUtf8(raw);
    const QByteArray wellFormed = text.toUtf8();

    auto run = [&](const QByteArray& bytes, TerminalModel& model, QByteArray& out, Chunker* chunker) {
        model.setOutputHandler([&out](const QByteArray& b) { out += b; });
        Utf8ChunkJoiner joiner;
        GuardProbe probe(true);
        // With a resize, it comes after the first resizeAt / 255 of the bytes.
        const qsizetype cut = resize ? bytes.size() * resizeAt / 255 : bytes.size();
        feed(model, joiner, bytes.left(cut), chunker, probe);
        if (resize) {
            model.resize(newColumns, newRows);
            checkModel(model);
            feed(model, joiner, bytes.mid(cut), chunker, probe);
        }
        const QByteArray rest = joiner.flush();
        probe.write(rest);
        model.write(rest);
        checkModel(model);
        (void)model.takeDamage();
    };

    {
        // The raw bytes in the same chunks, read with 8-bit controls as libvterm reads them without UTF-8.
        GuardProbe eightBit(false);
        Chunker chunker(seed);
        for (qsizetype at = 0; at < raw.size();) {
            const qsizetype n = std::min(chunker.next(), raw.size() - at);
            eightBit.write(raw.mid(at, n));
            at += n;
        }
    }
    if (wellFormed != raw) {
        TerminalModel model(columns, rows, scrollback);
        QByteArray out;
        Chunker chunker(seed);
        run(raw, model, out, &chunker);
    }
    TerminalModel one(columns, rows, scrollback);
    TerminalModel many(columns, rows, scrollback);
    QByteArray out1, outN;
    Chunker chunker(seed);
    run(wellFormed, one, out1, nullptr);
    run(wellFormed, many, outN, &chunker);
    // libvterm 0.1.4 reads a whole write as UTF-8 once it meets a non-ASCII character, so a character set chosen
    // by the host (DEC line drawing) no longer applies to the rest of that write.
    // C0 controls inside an escape sequence are carried out without ending it, and bytes above ASCII skipped.
    QByteArray plain = wellFormed;
    plain.removeIf([](char b) {
        const auto u = static_cast<unsigned char>(b);
        return (u < 0x20 && b != '\x1b' && b != 0x0e && b != 0x0f) || u >= 0x80;
    });
    const bool charsets = std::any_of(std::begin(kCharsetSwitches), std::end(kCharsetSwitches),
                                      [&](const char* s) { return plain.contains(s); });
    const bool ascii = std::all_of(wellFormed.begin(), wellFormed.end(), [](char b) { return (b & 0x80) == 0; });
    if ((!charsets || ascii) && !hasMarks(text)) checkSame(one, many, out1, outN);
    return 0;
}
