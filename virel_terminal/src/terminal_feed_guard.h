#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace virel {

// Stands between the host's bytes and libvterm 0.1.4, which has four faults a host can reach:
// - it keeps 16 parameters of a control sequence and writes past its array on more (a crash);
// - its repeat (REP, "CSI n b") puts the last glyph until the cursor reaches the count, and never ends when
//   that glyph is zero cells wide or nothing was printed yet (a hang);
// - its UTF-8 decoder writes one code point past its array when a character left incomplete before a control
//   or at the end of a write is followed by a single byte of text;
// - its cursor restore (DECRC, "ESC 8") puts the cursor back where it was saved even when the screen has shrunk
//   since, outside the screen, and the next line-attribute change then reads and writes past its line table.
// So the guard hands on well-formed UTF-8 only (a character cut off at the end of a write waits for the rest
// of it; any other malformed or incomplete sequence becomes U+FFFD, which leaves the decoder nothing pending), follows
// libvterm's parser state byte by byte (escape with any byte, 7-bit and 8-bit C1 introducers, CAN and SUB, OSC and DCS
// strings) so that it sees every sequence libvterm reads as a control sequence, cancels (CAN) one that reaches a 17th
// parameter and drops the rest of it, takes every repeat out of the stream for the caller to carry out, and tells the
// caller of every cursor restore right after it is handed on. Its state carries over between writes.
class TerminalFeedGuard {
  public:
    // libvterm's parser with 8-bit C1 controls (utf8 false) or without them (utf8 true, as the model runs it).
    explicit TerminalFeedGuard(bool utf8 = true) : utf8_(utf8) {}

    struct Sink {
        // Bytes for libvterm, in order; one call per stretch between repeats.
        std::function<void(QByteArrayView)> bytes;
        // A repeat of the last glyph, count at least 1 (saturated at kMaxRepeatCount), in its place in the
        // stream: everything before it has gone to bytes.
        std::function<void(int count)> repeat;
        // A cursor restore (DECRC) was the last thing handed to bytes: the cursor may be off the screen.
        std::function<void()> cursorRestored;
    };
    void apply(QByteArrayView in, const Sink& sink);

    static constexpr int kMaxParameters = 16;
    static constexpr int kMaxRepeatCount = 1 << 16;

  private:
    enum class State { ground, escape, csiLeader, csiArgs, csiIntermediate, string, escapeInString };
    enum class Action { keep, drop, cancel, repeat, restore };

    QByteArrayView wellFormedUtf8(QByteArrayView in, QByteArray& storage);
    // The first byte from i on that can take libvterm's parser out of its ground state, or the end.
    qsizetype groundEnd(QByteArrayView in, qsizetype i) const;
    static qsizetype plainCsiEnd(QByteArrayView in, qsizetype i);
    Action step(unsigned char b);
    Action endSequence(unsigned char b);

    bool utf8_;
    State state_ = State::ground;
    int intermediates_ = 0;
    int leaders_ = 0;
    int separators_ = 0;
    int firstParameter_ = 0;
    bool firstEnded_ = false;
    // The start of a character cut off at the end of the last write.
    char held_[5] = {};
    int heldCount_ = 0;
    // The rest of a cancelled sequence: libvterm is back in its ground state, the guard still follows the
    // sequence and drops its bytes up to its end.
    bool dropping_ = false;
};

}  // namespace virel
