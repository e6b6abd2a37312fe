#include "virel_terminal/src/terminal_feed_guard.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace virel {

namespace {

constexpr char kCancel = '\x18';
constexpr QByteArrayView kReplacement = "\xef\xbf\xbd";

bool isIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2f; }

constexpr std::uint64_t kOnes = 0x0101010101010101u;

// Whether any byte of the word is zero.
constexpr std::uint64_t anyZeroByte(std::uint64_t v) { return (v - kOnes) & ~v & (kOnes << 7); }

}  // namespace

// In the ground state only ESC, CAN, SUB and (without UTF-8) the 8-bit C1 controls change libvterm's parser
// state; every other byte is text or a C0 control it carries out in place. Eight bytes are looked at a time:
// a word with a byte from 0x18 to 0x1b (or 0x80 to 0x9f) is looked at byte by byte.
qsizetype TerminalFeedGuard::groundEnd(QByteArrayView in, qsizetype i) const {
    const char* p = in.data();
    const qsizetype n = in.size();
    const auto stops = [this](unsigned char b) {
        return b == 0x1b || b == 0x18 || b == 0x1a || (!utf8_ && b >= 0x80 && b < 0xa0);
    };
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        std::uint64_t near = anyZeroByte((w & (kOnes * 0xfc)) ^ (kOnes * 0x18));
        if (!utf8_) near |= anyZeroByte((w & (kOnes * 0xe0)) ^ (kOnes * 0x80));
        if (near) {
            for (qsizetype k = i; k < i + 8; ++k) {
                if (stops(static_cast<unsigned char>(p[k]))) return k;
            }
        }
        i += 8;
    }
    for (; i < n; ++i) {
        if (stops(static_cast<unsigned char>(p[i]))) return i;
    }
    return n;
}

// A whole control sequence "ESC [ leaders parameters intermediates final" of printable ASCII from i (an ESC in
// the ground state) that the guard hands on unchanged: fewer than kMaxParameters parameters and no repeat.
// Returns the index past its final byte, or i when the sequence is any other, or not whole in the input, and
// must go through step() byte by byte. Most sequences (SGR colours) are such; stepping through them took most
// of the guard's time.
qsizetype TerminalFeedGuard::plainCsiEnd(QByteArrayView in, qsizetype i) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const qsizetype n = in.size();
    qsizetype k = i + 1;
    if (k >= n || p[k] != '[') return i;
    ++k;
    int leaders = 0;
    for (; k < n && p[k] >= 0x3c && p[k] <= 0x3f; ++k) ++leaders;
    int separators = 0;
    for (; k < n; ++k) {
        const unsigned char b = p[k];
        if (b >= '0' && b <= '9') continue;
        if (b != ':' && b != ';') break;
        if (++separators >= kMaxParameters) return i;
    }
    int intermediates = 0;
    for (; k < n && isIntermediate(p[k]); ++k) ++intermediates;
    if (k >= n || p[k] < 0x20 || p[k] >= 0x7f) return i;
    if (p[k] == 'b' && leaders == 0 && intermediates == 0) return i;
    return k + 1;
}

// The states and transitions are libvterm 0.1.4's (its parser.c): NUL and DEL are skipped everywhere, CAN and
// SUB return to the ground state, ESC starts an escape from any state (inside a string it may end the string),
// other C0 controls act without leaving the state, and an escape stays open over bytes it does not know (bytes
// above ASCII among them) until "P", "[", "]", a C1 letter or a final byte.
TerminalFeedGuard::Action TerminalFeedGuard::step(unsigned char b) {
    if (b == 0x00 || b == 0x7f) return Action::keep;
    if (b == 0x18 || b == 0x1a) {
        state_ = State::ground;
        dropping_ = false;
        return Action::keep;
    }
    if (b == 0x1b) {
        intermediates_ = 0;
        state_ = state_ == State::string ? State::escapeInString : State::escape;
        dropping_ = false;
        return Action::keep;
    }
    if (b < 0x20 && !(b == 0x07 && state_ == State::string)) return Action::keep;

    switch (state_) {
        case State::escapeInString:
            if (b == '\\') {
                state_ = State::ground;
                return Action::keep;
            }
            state_ = State::escape;
            [[fallthrough]];
        case State::escape:
            if (b == 'P' || b == ']') {
                state_ = State::string;
            } else if (b == '[') {
                state_ = State::csiLeader;
                leaders_ = 0;
            } else if (isIntermediate(b)) {
                ++intermediates_;
            } else if ((intermediates_ == 0 && b >= 0x40 && b < 0x60) || (b >= 0x30 && b < 0x7f)) {
                state_ = State::ground;  // a C1 control in its 7-bit form, or an escape sequence
                if (b == '8' && intermediates_ == 0) return Action::restore;
            }
            return Action::keep;
        case State::csiLeader:
            if (b >= 0x3c && b <= 0x3f) {
                ++leaders_;
                return Action::keep;
            }
            state_ = State::csiArgs;
            separators_ = 0;
            firstParameter_ = 0;
            firstEnded_ = false;
            [[fallthrough]];
        case State::csiArgs:
            if (b >= '0' && b <= '9') {
                if (!firstEnded_ && firstParameter_ < kMaxRepeatCount)
                    firstParameter_ = firstParameter_ * 10 + (b - '0');
                return dropping_ ? Action::drop : Action::keep;
            }
            if (b == ':' || b == ';') {
                firstEnded_ = true;
                if (dropping_) return Action::drop;
                // libvterm stores the parameter a separator opens: the 16th separator would open a 17th.
                if (++separators_ >= kMaxParameters) {
                    dropping_ = true;
                    return Action::cancel;
                }
                return Action::keep;
            }
            state_ = State::csiIntermediate;
            intermediates_ = 0;
            [[fallthrough]];
        case State::csiIntermediate:
            if (isIntermediate(b)) {
                ++intermediates_;
                return dropping_ ? Action::drop : Action::keep;
            }
            return endSequence(b);
        case State::string:
            if (b == 0x07 || (!utf8_ && b == 0x9c)) state_ = State::ground;
            return Action::keep;
        case State::ground:
            if (!utf8_ && b >= 0x80 && b < 0xa0) {
                if (b == 0x90 || b == 0x9d) {
                    state_ = State::string;
                } else if (b == 0x9b) {
                    state_ = State::csiLeader;
                    leaders_ = 0;
                }
            }
            return Action::keep;
    }
    return Action::keep;
}

// A byte that ends a control sequence: a final byte carries it out, any other ends it unread. libvterm reads
// that byte as part of the sequence, so after a cancel it is dropped too (but for a byte above ASCII).
TerminalFeedGuard::Action TerminalFeedGuard::endSequence(unsigned char b) {
    state_ = State::ground;
    if (dropping_) {
        dropping_ = false;
        if (b < 0x80) return Action::drop;
        // libvterm, back in its ground state, reads a character's first byte as text (dropped, the rest of the
        // character would reach it as stray bytes) and, without UTF-8, an 8-bit C1 control as one: it may open
        // the next sequence.
        return step(b);
    }
    if (b == 'b' && leaders_ == 0 && intermediates_ == 0) return Action::repeat;
    return Action::keep;
}

// libvterm's decoder reads a lead byte of 0xC0 to 0xFD as the start of a character of 2 to 6 bytes and holds
// it over controls and between writes. Here a character cut off at the end waits for the rest of it (as
// libvterm would hold it), and every malformed one (interrupted, a stray continuation byte, an overlong
// form, a surrogate, above U+10FFFF) becomes one U+FFFD, as libvterm shows it.
QByteArrayView TerminalFeedGuard::wellFormedUtf8(QByteArrayView in, QByteArray& storage) {
    // Most often a write only ends inside a character: the start of it waits, the rest goes on as it is. The
    // cut is found first, so that the bytes are checked once.
    qsizetype lead = in.size();
    while (lead > 0 && in.size() - lead < 5 && (static_cast<unsigned char>(in[lead - 1]) & 0xc0) == 0x80) --lead;
    if (lead > 0) {
        const auto b = static_cast<unsigned char>(in[--lead]);
        const int length = b < 0xc0 || b >= 0xfe ? 0 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : b < 0xf8 ? 4 : b < 0xfc ? 5 : 6;
        if (in.size() - lead < length) {
            if (in.first(lead).isValidUtf8()) {
                heldCount_ = static_cast<int>(in.size() - lead);
                std::copy(in.begin() + lead, in.end(), held_);
                return in.first(lead);
            }
        } else if (in.isValidUtf8()) {
            return in;
        }
    } else if (in.isValidUtf8()) {
        return in;
    }
    storage.clear();
    storage.reserve(in.size() + 8);
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            storage.append(static_cast<char>(b));
            ++i;
            continue;
        }
        if (b < 0xc0 || b >= 0xfe) {
            storage.append(kReplacement);
            ++i;
            continue;
        }
        const int length = b < 0xe0 ? 2 : b < 0xf0 ? 3 : b < 0xf8 ? 4 : b < 0xfc ? 5 : 6;
        char32_t cp = b & (0x7f >> length);
        int k = 1;
        for (; k < length && i + k < n; ++k) {
            const auto c = static_cast<unsigned char>(in[i + k]);
            if ((c & 0xc0) != 0x80) break;
            cp = (cp << 6) | (c & 0x3f);
        }
        if (k < length) {
            if (i + k == n) {  // cut off at the end: held for the next write
                heldCount_ = static_cast<int>(n - i);
                std::copy(in.begin() + i, in.end(), held_);
                break;
            }
            storage.append(kReplacement);  // interrupted; the byte that interrupted it is read next
            i += k;
            continue;
        }
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
        const bool valid = cp >= kLeast[length] && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
        if (valid) {
            storage.append(in.sliced(i, length));
        } else {
            storage.append(kReplacement);
        }
        i += length;
    }
    return storage;
}

void TerminalFeedGuard::apply(QByteArrayView in, const Sink& sink) {
    QByteArray joined;
    QByteArray wellFormed;
    if (utf8_) {
        if (heldCount_ > 0) {
            joined.reserve(heldCount_ + in.size());
            joined.append(held_, heldCount_).append(in);
            in = joined;
            heldCount_ = 0;
        }
        in = wellFormedUtf8(in, wellFormed);
    }
    QByteArray storage;  // used once a byte is dropped or replaced
    bool copying = false;
    qsizetype from = 0;  // start of the kept bytes not yet copied or handed on
    auto handOn = [&](qsizetype end) {
        if (copying) {
            storage.append(in.sliced(from, end - from));
            if (!storage.isEmpty()) sink.bytes(storage);
            storage.clear();
        } else if (end > from) {
            sink.bytes(in.sliced(from, end - from));
        }
        copying = false;
        from = end;
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (state_ == State::ground) {
            i = groundEnd(in, i);
            if (i == in.size()) break;
            if (in[i] == '\x1b') {
                const qsizetype end = plainCsiEnd(in, i);
                if (end > i) {
                    i = end - 1;  // the loop steps past the final byte; the state stays ground
                    continue;
                }
            }
        }
        const auto b = static_cast<unsigned char>(in[i]);
        const Action action = step(b);
        if (action == Action::keep) continue;
        if (action == Action::restore) {
            handOn(i + 1);
            if (sink.cursorRestored) sink.cursorRestored();
            continue;
        }
        if (!copying) {
            storage.reserve(in.size() - from + 1);
            copying = true;
        }
        storage.append(in.sliced(from, i - from));
        from = i + 1;
        if (action == Action::cancel) storage.append(kCancel);
        if (action == Action::repeat) {
            // libvterm cancels the sequence (CAN) and the caller repeats in its place.
            storage.append(kCancel);
            handOn(from);
            sink.repeat(std::clamp(firstParameter_, 1, kMaxRepeatCount));
        }
    }
    handOn(in.size());
}

}  // namespace virel
