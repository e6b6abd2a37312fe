#include "virel_terminal/src/utf8_chunk_joiner.h"

#include <algorithm>

namespace virel {

namespace {

int sequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The second byte's range excludes overlong forms, surrogates and code points above U+10FFFF.
bool validSecond(unsigned char lead, unsigned char b) {
    switch (lead) {
        case 0xE0:
            return b >= 0xA0 && b <= 0xBF;
        case 0xED:
            return b >= 0x80 && b <= 0x9F;
        case 0xF0:
            return b >= 0x90 && b <= 0xBF;
        case 0xF4:
            return b >= 0x80 && b <= 0x8F;
        default:
            return b >= 0x80 && b <= 0xBF;
    }
}

}  // namespace

int Utf8ChunkJoiner::incompleteTail(QByteArrayView data) {
    const qsizetype n = data.size();
    for (int back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(data[n - back]);
        if (b >= 0x80 && b <= 0xBF) continue;  // a continuation byte: look further back for its lead
        const int length = sequenceLength(b);
        if (length <= back) return 0;  // complete, or not a lead byte
        for (int i = 1; i < back; ++i) {
            const auto c = static_cast<unsigned char>(data[n - back + i]);
            if (i == 1 ? !validSecond(b, c) : (c < 0x80 || c > 0xBF)) return 0;
        }
        return back;
    }
    return 0;
}

QByteArray Utf8ChunkJoiner::take(QByteArray chunk) {
    QByteArray joined;
    if (held_ > 0) {
        joined.reserve(held_ + chunk.size());
        joined.append(tail_, held_);
        joined.append(chunk);
        held_ = 0;
    } else {
        joined = std::move(chunk);
    }
    const int tail = incompleteTail(joined);
    if (tail > 0) {
        for (int i = 0; i < tail; ++i) tail_[i] = joined[joined.size() - tail + i];
        held_ = tail;
        joined.chop(tail);
        // The start of a character right before the held one can never be completed, and libvterm would drop it
        // at the end of this write rather than show it: it goes out as the replacement character it stands for.
        if (const int cut = incompleteTail(joined); cut > 0) {
            joined.chop(cut);
            joined.append("\xEF\xBF\xBD");
        }
    }
    return joined;
}

QList<QByteArray> Utf8ChunkJoiner::takePieces(QByteArray chunk, qsizetype pieceBytes) {
    QByteArray whole = take(std::move(chunk));
    QList<QByteArray> pieces;
    if (whole.size() <= pieceBytes) {
        if (!whole.isEmpty()) pieces.append(std::move(whole));
        return pieces;
    }
    qsizetype offset = 0;
    while (offset < whole.size()) {
        qsizetype n = std::min(pieceBytes, whole.size() - offset);
        if (offset + n < whole.size()) {
            // A tail as long as the piece is no character's start that could be completed: cut anywhere.
            const int tail = incompleteTail(QByteArrayView(whole).sliced(offset, n));
            if (tail < n) n -= tail;
        }
        pieces.append(whole.sliced(offset, n));
        offset += n;
    }
    return pieces;
}

QByteArray Utf8ChunkJoiner::flush() {
    QByteArray rest(tail_, held_);
    held_ = 0;
    return rest;
}

}  // namespace virel
