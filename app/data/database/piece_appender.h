#pragma once

#include "app/data/database/plain_buffer.h"
#include "app/data/database/private_files.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>

namespace virel {

// Appends pieces to a replacement file on a thread of its own, so that the caller fills one piece while the
// other is written: a seal encrypts the next megabyte while the kernel copies the last one into the disk cache.
// The two pieces are plain-text memory (the caller may fill them with plain text and encrypt it in place), wiped
// when the appender ends. The file must outlive the appender.
class PieceAppender {
  public:
    PieceAppender(privatefiles::ReplacementFile& file, std::size_t pieceSize);
    // Stops the writer after the piece it is writing, if any; pieces not yet written are dropped.
    ~PieceAppender();
    PieceAppender(const PieceAppender&) = delete;
    PieceAppender& operator=(const PieceAppender&) = delete;

    // The piece to fill next, once the writer has written out what it held. Throws the writer's error.
    crypto::MutableByteView nextPiece();
    // Hands the first n bytes of the piece nextPiece returned to the writer.
    void append(std::size_t n);
    // Waits until every piece handed over is written. Throws the writer's error.
    void finish();

  private:
    void write();
    // Under the lock: throws the writer's error, if it had one.
    void rethrowFailure() const;

    privatefiles::ReplacementFile& file_;
    PlainBuffer pieces_[2];
    std::mutex mutex_;
    std::condition_variable changed_;
    // Bytes of each piece waiting to be written; 0 when the piece is free.
    std::size_t waiting_[2] = {0, 0};
    // The piece the caller fills next, and the one the writer writes next.
    int filling_ = 0;
    int writing_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread writer_;
};

}  // namespace virel
