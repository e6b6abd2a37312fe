#pragma once

#include <QByteArray>

#include <libssh/sftp.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace virel {

// Reads a remote file in order while keeping many read requests in flight, so that a download is bound by the
// link's throughput rather than by one round trip per request. Lives on the connection's thread.
//
// Every call of next() returns with no request in flight. libssh 0.10 reads a new packet before it looks for a
// reply that is already queued, so a reply queued while another SFTP call waited (a listing between two
// chunks of a download) would make the next read wait forever. Ending each chunk with an empty pipeline keeps
// other calls on the channel safe between chunks.
class SftpPipelinedReader {
  public:
    SftpPipelinedReader(sftp_file file, std::uint32_t requestSize, int depth);

    // The next bytes of the file: about target of them, fewer when the time limit for one chunk passes or
    // stop() holds (checked after every reply); empty only at the end of the file. Throws the client's error.
    QByteArray next(qsizetype target, const std::function<bool()>& stop);

    // Collects the replies of every request still in flight (after an error), so none stays queued.
    void drain();

    bool atEnd() const { return eof_; }

    // Hands back a chunk whose bytes are no longer needed, so that its memory is reused for a later chunk: fresh
    // megabytes would cost a page fault every 4 KiB. Thread-safe.
    void recycle(QByteArray chunk);

  private:
    struct Request {
        std::uint32_t id;
        std::uint64_t offset;
        std::uint32_t length;
    };
    void issue();

    sftp_file file_;
    std::uint32_t requestSize_;
    int depth_;
    std::deque<Request> inflight_;
    // The offset of the next byte to hand out; every new chunk asks from here.
    std::uint64_t offset_ = 0;
    std::uint64_t nextRequest_ = 0;
    bool eof_ = false;
    std::mutex spareMutex_;
    std::vector<QByteArray> spares_;
};

}  // namespace virel
