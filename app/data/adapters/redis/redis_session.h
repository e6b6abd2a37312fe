#pragma once

#include "app/data/adapters/redis/redis_reply_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <mutex>

struct redisContext;

namespace virel {

// The hiredis context of one connection. Lives on the connection's worker thread and is only used there,
// except abort(), which any thread may call.
class RedisSession {
  public:
    RedisSession() = default;
    RedisSession(const RedisSession&) = delete;
    RedisSession& operator=(const RedisSession&) = delete;
    ~RedisSession();

    // Opens the TCP connection (plain, blocking). A failure throws VirelException with the client's text and
    // code rediscode::connectFailed. Until endLogin(), a reply that takes longer than the timeout fails too
    // ("连接超时"): a server that accepts and never answers cannot hold the login.
    void connect(const QString& host, int port, std::chrono::milliseconds timeout);
    // From now on a reply may take as long as the server needs (BLPOP k 0).
    void endLogin();

    // Sends one command in the multi-bulk form, every argument with its length (a NUL, CR or LF inside an
    // argument is data, never a line of the inline protocol), and reads its reply. An error reply throws
    // VirelException with the server's text, unchanged, and code rediscode::replyError; a failed connection
    // throws the client's text with code rediscode::ioError, and every later call fails the same way. A reply
    // larger than any value the adapter shows (redisReplyMaxElements, redisReplyMaxBulkBytes) fails with
    // RedisReplyLimit::message() and drops the connection.
    QVariant call(const QList<QByteArray>& arguments);

    // Any thread: ends a call blocked on the socket at once (it fails with Worker::closedError()) and makes
    // every later call and a connect still running fail the same way.
    void abort();

    // Frees the context. Runs on the worker thread, as its last job.
    void shutdown();

  private:
    std::mutex mutex_;  // guards context_ against abort() from another thread
    redisContext* context_ = nullptr;
    std::atomic<bool> aborted_{false};
    bool inLogin_ = false;
    RedisReplyLimit limit_;
    // Why the connection was dropped, for every later call.
    QString dropped_;

    void readReply(void** reply);
    [[noreturn]] void drop(const QString& why);
};

}  // namespace virel
