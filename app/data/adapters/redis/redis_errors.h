#pragma once

#include <QString>

namespace virel {

// Codes of the errors a Redis connection reports. Their messages are the server's or the client's own text.
namespace rediscode {
// The server answered the command with an error reply (WRONGTYPE, WRONGPASS, ERR unknown command, ...).
inline const QString replyError = QStringLiteral("redis_error");
// The connection could not be made (refused, unresolvable host, time-out).
inline const QString connectFailed = QStringLiteral("redis_connect_failed");
// The connection failed while a command was sent or its reply read (closed by the server, a protocol error).
inline const QString ioError = QStringLiteral("redis_io_error");
}  // namespace rediscode

}  // namespace virel
