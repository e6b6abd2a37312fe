/*
 * Passes two buffers back and forth between the caller and a writer thread, both taking them in
 * the order 0, 1, 0, 1. A nonzero waiting_ entry gives a piece to the writer, 0 gives it back. The
 * caller repeats nextPiece and append, then needs finish, since destruction drops pieces still
 * waiting.
 */
#include "app/data/database/piece_appender.h"

namespace virel {

PieceAppender::PieceAppender(privatefiles::ReplacementFile& file, std::size_t pieceSize)
    : file_(file), pieces_{PlainBuffer(pieceSize), PlainBuffer(pieceSize)}, writer_([this] { write(); }) {}

PieceAppender::~PieceAppender() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

void PieceAppender::rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
}

crypto::MutableByteView PieceAppender::nextPiece() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_[filling_] == 0 || failure_; });
    rethrowFailure();
    return pieces_[filling_].mutableView();
}

void PieceAppender::append(std::size_t n) {
    // 0 marks a free piece, so nothing is handed over and nextPiece returns the same piece again.
    if (n == 0) return;
    {
        const std::lock_guard lock(mutex_);
        waiting_[filling_] = n;
        filling_ ^= 1;
    }
    changed_.notify_all();
}

void PieceAppender::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (waiting_[0] == 0 && waiting_[1] == 0) || failure_; });
    rethrowFailure();
}

void PieceAppender::write() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return waiting_[writing_] != 0 || stopping_; });
        if (stopping_) return;
        const crypto::ByteView bytes = pieces_[writing_].view().first(waiting_[writing_]);
        // Written without the lock; the caller stays off this piece until its entry is 0 again.
        lock.unlock();
        try {
            file_.append(bytes);
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            changed_.notify_all();
            return;
        }
        lock.lock();
        waiting_[writing_] = 0;
        writing_ ^= 1;
        changed_.notify_all();
    }
}

}  // namespace virel
