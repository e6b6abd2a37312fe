#include "app/data/adapters/redis/redis_connection.h"

#include <QPromise>

namespace virel {

RedisConnection::RedisConnection(const QString& label)
    : session_(std::make_shared<RedisSession>()), busy_(std::make_shared<std::atomic<int>>(0)), worker_(label) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    closed_ = promise->future();
    worker_.setCleanup([session = session_, promise] {
        session->shutdown();
        promise->finish();
    });
}

RedisConnection::~RedisConnection() { close(); }

void RedisConnection::close() {
    if (worker_.isClosed()) return;
    session_->abort();
    worker_.close();
}

}  // namespace virel
