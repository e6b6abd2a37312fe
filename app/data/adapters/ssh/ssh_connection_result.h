#pragma once

#include "app/data/adapters/ssh/ssh_client.h"

#include <QString>

#include <memory>

namespace virel {

// A connected and authenticated SSH client and the host-key fingerprint of its handshake. The caller owns the
// client: the connection closes when it calls close() or drops the last reference.
struct SshConnectionResult {
    std::shared_ptr<SshClient> client;
    QString fingerprint;
};

}  // namespace virel
