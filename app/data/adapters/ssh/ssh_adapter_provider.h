#pragma once

#include "app/core/di/provider_container.h"
#include "app/data/adapters/ssh/ssh_sftp_adapter.h"

#include <QFuture>

#include <memory>

namespace virel {

// The one SSH/SFTP adapter, with the credential repository as its store of trusted host keys.
extern Provider<QFuture<std::shared_ptr<SshSftpAdapter>>> sshAdapterProvider;

}  // namespace virel
