#pragma once

#include "app/application/sessions/sftp_session_handle.h"
#include "app/application/sessions/ssh_terminal_handle.h"

#include <memory>
#include <variant>

namespace virel {

// The handle a ready live session holds: the object its screen reaches the remote side through. Empty before
// the session is ready. The database adapters join as further alternatives.
using SessionHandle =
    std::variant<std::monostate, std::shared_ptr<SshTerminalHandle>, std::shared_ptr<SftpSessionHandle>>;

// Starts releasing the handle by its kind and does not wait for it; an empty handle is left alone.
void disposeSessionHandle(const SessionHandle& handle);

}  // namespace virel
