#include "app/data/adapters/redis/redis_session.h"

#include "app/core/async/worker.h"
#include "app/core/errors/virel_exception.h"
#include "app/data/adapters/redis/redis_errors.h"
#include "app/data/adapters/redis/redis_reply.h"

#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace virel {
namespace {

QString clientErrorText(const redisContext* context, const char* fallback) {
    const QString text = context && context->errstr[0] ? QString::fromUtf8(context->errstr).trimmed() : QString();
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

}  // namespace

RedisSession::~RedisSession() { shutdown(); }

void RedisSession::connect(const QString& host, int port, std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    redisContext* context = redisConnectWithTimeout(host.toUtf8().constData(), port, tv);
    if (!context || context->err) {
        const QString text = clientErrorText(context, "Redis connection failed");
        if (context) redisFree(context);
        throw VirelException(text, rediscode::connectFailed);
    }
    // A blocked read (BLPOP k 0) on a server that vanished without a word would otherwise wait forever.
    redisEnableKeepAlive(context);
    // The login's replies within the same time; endLogin() lifts it.
    redisSetTimeout(context, tv);
    inLogin_ = true;
    limit_ = {};
    installReplyLimits(context->reader, &limit_);
    std::lock_guard lock(mutex_);
    if (aborted_) {
        redisFree(context);
        throw Worker::closedError();
    }
    context_ = context;
}

void RedisSession::endLogin() {
    inLogin_ = false;
    if (context_) redisSetTimeout(context_, timeval{});
}

void RedisSession::drop(const QString& why) {
    dropped_ = why;
    shutdown();
    throw VirelException(why, rediscode::ioError);
}

// hiredis's own redisGetReply, with a look at what the reader holds after each read: a string announced past
// the bound fails before the server has sent it.
void RedisSession::readReply(void** reply) {
    int written = 0;
    while (!written) {
        if (redisBufferWrite(context_, &written) != REDIS_OK) return;
    }
    for (;;) {
        if (redisReaderGetReply(context_->reader, reply) != REDIS_OK) {
            if (limit_.breach != RedisReplyLimit::Breach::none) drop(limit_.message());
            // A protocol error: the connection stays failed, as hiredis leaves it.
            context_->err = context_->reader->err;
            std::strncpy(context_->errstr, context_->reader->errstr, sizeof(context_->errstr) - 1);
            return;
        }
        if (*reply) return;
        if (readerHoldsTooMuch(context_->reader, &limit_)) drop(limit_.message());
        if (redisBufferRead(context_) != REDIS_OK) {
            if (inLogin_ && !aborted_ && (errno == EAGAIN || errno == EWOULDBLOCK)) drop(QStringLiteral("连接超时"));
            return;
        }
    }
}

QVariant RedisSession::call(const QList<QByteArray>& arguments) {
    if (aborted_) throw Worker::closedError();
    if (!dropped_.isEmpty()) throw VirelException(dropped_, rediscode::ioError);
    if (!context_) throw StateError(QStringLiteral("Redis not connected"));
    // A failed connection stays failed; hiredis would still queue each further command in its buffer.
    if (context_->err) throw VirelException(clientErrorText(context_, "Redis connection failed"), rediscode::ioError);
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    argv.reserve(static_cast<size_t>(arguments.size()));
    lengths.reserve(static_cast<size_t>(arguments.size()));
    for (const QByteArray& argument : arguments) {
        argv.push_back(argument.constData());
        lengths.push_back(static_cast<size_t>(argument.size()));
    }
    void* raw = nullptr;
    if (redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()) == REDIS_OK) {
        readReply(&raw);
    }
    if (!raw) {
        if (aborted_) throw Worker::closedError();
        throw VirelException(clientErrorText(context_, "Redis connection failed"), rediscode::ioError);
    }
    std::unique_ptr<redisReply, void (*)(void*)> reply(static_cast<redisReply*>(raw), freeReplyObject);
    if (reply->type == REDIS_REPLY_ERROR) {
        throw VirelException(QString::fromUtf8(reply->str, static_cast<qsizetype>(reply->len)), rediscode::replyError);
    }
    return decodeReply(reply.get());
}

void RedisSession::abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    // shutdown, not close: the descriptor stays the context's until it is freed on its own thread, so it can
    // never be a reused number belonging to someone else.
    if (context_ && context_->fd >= 0) ::shutdown(context_->fd, SHUT_RDWR);
}

void RedisSession::shutdown() {
    redisContext* context = nullptr;
    {
        std::lock_guard lock(mutex_);
        context = std::exchange(context_, nullptr);
    }
    if (context) redisFree(context);
}

}  // namespace virel
