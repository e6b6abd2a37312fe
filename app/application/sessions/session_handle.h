#pragma once

#include "app/application/sessions/sftp_session_handle.h"
#include "app/application/sessions/ssh_terminal_handle.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <variant>

namespace virel {

class MysqlAdapter;
class PostgresAdapter;
class RedisAdapter;

// The handle a ready live session holds: the object its screen reaches the remote side through. Empty before
// the session is ready. A database session's handle is its adapter itself.
using SessionHandle =
    std::variant<std::monostate, std::shared_ptr<SshTerminalHandle>, std::shared_ptr<SftpSessionHandle>,
                 std::shared_ptr<PostgresAdapter>, std::shared_ptr<MysqlAdapter>, std::shared_ptr<RedisAdapter>>;

// Starts releasing the handle by its kind and does not wait for it; an empty handle is left alone. A database
// adapter is closed (its errors are logged, never raised).
void disposeSessionHandle(const SessionHandle& handle);

bool isEmptySessionHandle(const SessionHandle& handle);
// The same object (or both empty).
bool isSameSessionHandle(const SessionHandle& a, const SessionHandle& b);
// A handle whose connection has ended for good and that no screen can use again: an SSH terminal whose remote
// side has gone or that was disposed, an SFTP handle that was closed. False for every other handle.
bool isEndedSessionHandle(const SessionHandle& handle);
// A database adapter whose interrupt is reconnecting; false for every other handle.
bool isReconnectingSessionHandle(const SessionHandle& handle);

// Whether the handle still looks alive: a database adapter answers with its own ping(light) (light: without
// asking the server); an SFTP handle while it is not closed; an SSH terminal while its remote side has not
// gone and it is not disposed; an empty handle answers true.
QCoro::Task<bool> pingSessionHandle(SessionHandle handle, bool light);

// A database adapter drops its connection and reconnects once (the call waits for it); other handles are left
// alone.
QCoro::Task<void> interruptSessionHandle(SessionHandle handle);

}  // namespace virel
