#include "app/data/adapters/redis/redis_connection.h"

namespace virel {

RedisConnection::RedisConnection(const QString& label)
    : session_(std::make_shared<RedisSession>()), worker_(label, [session = session_] { session->shutdown(); }) {}

RedisConnection::~RedisConnection() { close(); }

void RedisConnection::close() {
    if (worker_.isClosed()) return;
    // The queue fails first; then the socket is shut, which ends a blocked read at once.
    worker_.close();
    session_->abort();
}

}  // namespace virel
