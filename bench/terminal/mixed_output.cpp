/*
 * Builds a byte stream of a wanted length by appending randomly chosen runs of three kinds until
 * it is long enough, then cutting it to size. Each run appends to the same buffer and draws from
 * the same generator, so adding, removing or moving a single draw changes everything generated
 * after it. Only the number sequence carries a state of its own from run to run.
 */
#include "bench/terminal/mixed_output.h"

#include <QString>

#include <array>

namespace virel::bench {

namespace {

// xorshift32: the same sequence on every platform and library.
class Rng {
  public:
    // Zero is replaced because xorshift maps zero to itself and would return nothing else.
    explicit Rng(quint32 seed) : s_(seed ? seed : 1) {}
    quint32 next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    // Both ends are included: between(1, 4) takes next() % 4, which is 0 to 3, and adds 1. hi must
    // not be below lo, or the divisor could be zero.
    int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<quint32>(hi - lo + 1)); }

  private:
    quint32 s_;
};

void appendUtf8(QByteArray& out, char32_t c) { out.append(QString::fromUcs4(&c, 1).toUtf8()); }

// The counter belongs to the caller, so a later run goes on where the last one stopped instead of
// starting at 1 again.
void seqRun(QByteArray& out, Rng& rng, int& counter) {
    const int n = rng.between(200, 2000);
    for (int i = 0; i < n; ++i) {
        out.append(QByteArray::number(++counter));
        out.append("\r\n");
    }
}

void lsRun(QByteArray& out, Rng& rng) {
    static constexpr std::array<const char*, 6> words = {"share", "lib", "doc", "locale", "include", "python3"};
    // Indexed by the same kind as modes below, so the two arrays must keep the same length and
    // order: kind 1 is a directory in blue, kind 3 a link in cyan. Kind 0 has no colour and so
    // needs no reset.
    static constexpr std::array<const char*, 5> colours = {"", "\x1b[01;34m", "\x1b[01;32m", "\x1b[01;36m",
                                                           "\x1b[01;31m"};
    static constexpr std::array<const char*, 5> modes = {"-rw-r--r--", "drwxr-xr-x", "-rwxr-xr-x", "lrwxrwxrwx",
                                                         "-rw-r--r--"};
    out.append("\x1b[0m./usr");
    for (int d = rng.between(1, 4); d > 0; --d) {
        out.append('/');
        out.append(words[rng.next() % words.size()]);
    }
    out.append(":\r\ntotal ");
    out.append(QByteArray::number(rng.between(0, 9000)));
    out.append("\r\n");
    for (int n = rng.between(10, 60); n > 0; --n) {
        const int kind = static_cast<int>(rng.next() % colours.size());
        QByteArray line = modes[static_cast<std::size_t>(kind)];
        line.append(' ');
        line.append(QByteArray::number(rng.between(1, 9)).rightJustified(2));
        line.append(" root root ");
        line.append(QByteArray::number(rng.between(0, 9999999)).rightJustified(8));
        line.append(" Mar ");
        line.append(QByteArray::number(rng.between(1, 28)).rightJustified(2));
        line.append(" 12:");
        line.append(QByteArray::number(rng.between(10, 59)));
        line.append(' ');
        line.append(colours[static_cast<std::size_t>(kind)]);
        for (int w = rng.between(1, 6); w > 0; --w) {
            if (w < 6) line.append(w % 2 ? '-' : '_');
            line.append(words[rng.next() % words.size()]);
        }
        if (kind == 3) line.append("\x1b[0m -> ../lib/target");
        if (kind != 0) line.append("\x1b[0m");
        line.append("\r\n");
        out.append(line);
    }
    out.append("\r\n");
}

void cjkRun(QByteArray& out, Rng& rng) {
    for (int n = rng.between(20, 200); n > 0; --n) {
        // Counts screen cells roughly, not bytes. A word costs a flat 5 whatever its length,
        // colour changes cost nothing, and the last item may overshoot the budget.
        for (int cells = rng.between(4, 120); cells > 0;) {
            const int pick = rng.between(0, 99);
            // One draw from 0 to 99 sets the mix by thresholds: below 55 is an ideograph (55%), 55
            // to 74 a Latin word (20%), 75 to 79 an emoji (5%), and so on down to the reset at 96
            // to 99.
            if (pick < 55) {
                // The largest offset gives 0x4E00 + 0x51FF = 0x9FFF, the end of the CJK Unified
                // Ideographs block. Each takes three bytes in UTF-8 and two cells on screen.
                appendUtf8(out, static_cast<char32_t>(0x4E00 + rng.between(0, 0x51FF)));
                cells -= 2;
            } else if (pick < 75) {
                for (int k = rng.between(1, 8); k > 0; --k) out.append(static_cast<char>('a' + rng.between(0, 25)));
                out.append(' ');
                cells -= 5;
            } else if (pick < 80) {
                appendUtf8(out, static_cast<char32_t>(0x1F600 + rng.between(0, 0x4F)));
                cells -= 2;
            } else if (pick < 84) {
                out.append("e\xcc\x81");  // e and U+0301
                cells -= 1;
            } else if (pick < 89) {
                out.append("\x1b[38;5;" + QByteArray::number(rng.between(0, 255)) + "m");
            } else if (pick < 93) {
                out.append("\x1b[38;2;" + QByteArray::number(rng.between(0, 255)) + ";" +
                           QByteArray::number(rng.between(0, 255)) + ";" + QByteArray::number(rng.between(0, 255)) +
                           "m");
            } else if (pick < 96) {
                out.append("\x1b[48;5;" + QByteArray::number(rng.between(0, 255)) + "m");
            } else {
                out.append("\x1b[0m");
            }
        }
        // Resets the colours at each line's end, so that none carries over into the next line or
        // run.
        out.append("\x1b[0m\r\n");
    }
}

}  // namespace

QByteArray mixedTerminalOutput(qsizetype bytes, quint32 seed) {
    QByteArray out;
    // The spare 64 KiB leaves room for the last run, which may go past the wanted length before it
    // is cut.
    out.reserve(bytes + 65536);
    Rng rng(seed);
    int counter = 0;
    while (out.size() < bytes) {
        switch (rng.between(0, 2)) {
            case 0:
                seqRun(out, rng, counter);
                break;
            case 1:
                lsRun(out, rng);
                break;
            default:
                cjkRun(out, rng);
                break;
        }
    }
    // Makes the length exact; the cut may fall inside an escape sequence or a UTF-8 character.
    out.truncate(bytes);
    return out;
}

}  // namespace virel::bench
