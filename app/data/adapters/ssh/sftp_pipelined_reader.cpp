#include "app/data/adapters/ssh/sftp_pipelined_reader.h"

#include "app/data/adapters/ssh/ssh_errors.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace virel {
namespace {

// A chunk stops asking for more after this long, so that a slow link still reports progress and sees a
// cancel about twice a second.
constexpr qint64 kChunkMilliseconds = 250;
// Reads never shrink below the 32 KiB every server answers: a short reply at the end of a file says nothing
// about the server's limit.
constexpr std::uint32_t kMinRequestBytes = 32 * 1024;

}  // namespace

SftpPipelinedReader::SftpPipelinedReader(sftp_file file, std::uint32_t requestSize, int depth)
    : file_(file), requestSize_(requestSize), depth_(depth) {}

void SftpPipelinedReader::issue() {
    // Each request reads at the file's offset and moves it on by its length.
    sftp_seek64(file_, nextRequest_);
    const int id = sftp_async_read_begin(file_, requestSize_);
    if (id < 0) throw sftpError(file_->sftp, QStringLiteral("SFTP read"), QString::fromUtf8(file_->name));
    inflight_.push_back({static_cast<std::uint32_t>(id), nextRequest_, requestSize_});
    nextRequest_ += requestSize_;
}

QByteArray SftpPipelinedReader::next(qsizetype target, const std::function<bool()>& stop) {
    QByteArray out;
    if (eof_) return out;
    {
        std::lock_guard lock(spareMutex_);
        if (!spares_.empty()) {
            out = std::move(spares_.back());
            spares_.pop_back();
        }
    }
    out.resize(0);
    out.reserve(target + requestSize_);
    QElapsedTimer clock;
    clock.start();
    nextRequest_ = offset_;
    const std::uint64_t chunkStart = offset_;
    bool stopped = false;
    for (;;) {
        // Ask for no more than the chunk needs, so that the pipeline runs empty exactly at its end.
        while (!stopped && static_cast<int>(inflight_.size()) < depth_ &&
               nextRequest_ - chunkStart < static_cast<std::uint64_t>(target) && clock.elapsed() < kChunkMilliseconds) {
            issue();
        }
        if (inflight_.empty()) break;
        const Request request = inflight_.front();
        inflight_.pop_front();
        const qsizetype start = out.size();
        out.resize(start + request.length);
        // libssh answers "end of file" without taking the reply off the wire once it has seen one.
        file_->eof = 0;
        const int n = sftp_async_read(file_, out.data() + start, request.length, request.id);
        if (n < 0) {
            out.resize(start);
            throw sftpError(file_->sftp, QStringLiteral("SFTP read"), QString::fromUtf8(file_->name));
        }
        out.resize(start + n);
        if (n == 0) {
            eof_ = true;
            drain();
            break;
        }
        offset_ = request.offset + static_cast<std::uint32_t>(n);
        if (static_cast<std::uint32_t>(n) < request.length) {
            // A server may send less than asked. The later replies lie beyond a gap: drop them and ask again
            // from where this one ended (at the end of the file the next request says so), no more than the
            // server gives at once, so that the pipeline does not collapse on a server with a smaller limit.
            drain();
            nextRequest_ = offset_;
            requestSize_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(n), kMinRequestBytes);
        }
        if (!stopped && stop && stop()) stopped = true;
        if (stopped) {
            drain();
            break;
        }
    }
    return out;
}

void SftpPipelinedReader::recycle(QByteArray chunk) {
    // Only a buffer nobody else shares, and a few of them: a download holds at most its chunks in flight.
    if (!chunk.isDetached()) return;
    std::lock_guard lock(spareMutex_);
    if (spares_.size() < 3) spares_.push_back(std::move(chunk));
}

void SftpPipelinedReader::drain() {
    std::uint32_t largest = 0;
    for (const Request& r : inflight_) largest = std::max(largest, r.length);
    std::vector<char> scratch(largest);
    while (!inflight_.empty()) {
        const Request request = inflight_.front();
        inflight_.pop_front();
        file_->eof = 0;
        // An error reply is collected all the same; on a broken session every call fails at once.
        sftp_async_read(file_, scratch.data(), request.length, request.id);
    }
}

}  // namespace virel
