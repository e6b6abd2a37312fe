#include "app/data/adapters/ssh/ssh_adapter_provider.h"

#include "app/core/async/task_future.h"
#include "app/data/repositories/repository_providers.h"

#include <qcoro/qcorofuture.h>

namespace virel {

namespace {
QCoro::Task<std::shared_ptr<SshSftpAdapter>> sshAdapterOver(QFuture<std::shared_ptr<CredentialRepository>> repository) {
    std::shared_ptr<CredentialRepository> hostKeys = co_await repository;
    co_return std::make_shared<SshSftpAdapter>(std::move(hostKeys));
}
}  // namespace

Provider<QFuture<std::shared_ptr<SshSftpAdapter>>> sshAdapterProvider{
    "sshAdapterProvider",
    [](ProviderRef& ref) { return toFuture(sshAdapterOver(ref.watch(credentialRepositoryProvider))); }};

}  // namespace virel
