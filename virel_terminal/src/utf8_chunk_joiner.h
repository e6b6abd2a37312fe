#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace virel {

// Joins the chunks of one byte stream so that a UTF-8 character split between two reads reaches the terminal
// whole: an incomplete character at the end of a chunk (at most 3 bytes that can still become one) is held
// back and put in front of the next chunk. Malformed bytes pass through and show as replacement characters;
// the start of a character cut off by a held one goes out as U+FFFD itself.
// Each stream (standard output, standard error) needs its own joiner.
class Utf8ChunkJoiner {
  public:
    // The held bytes and the chunk, less a new incomplete tail.
    QByteArray take(QByteArray chunk);
    // What take gives, in pieces of at most pieceBytes each cut where no character is split: a piece is shortened
    // by the start of a character, which the next piece then holds whole.
    QList<QByteArray> takePieces(QByteArray chunk, qsizetype pieceBytes);
    // The bytes still held, at the end of the stream.
    QByteArray flush();
    bool isHolding() const { return held_ > 0; }

    // How many bytes at the end of data form the start of a UTF-8 character that is not complete yet.
    static int incompleteTail(QByteArrayView data);

  private:
    char tail_[3] = {};
    int held_ = 0;
};

}  // namespace virel
