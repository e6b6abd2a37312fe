/*
 * Builds the connection orchestrator once its asynchronous services are there and cancels its
 * attempts when the provider is torn down. The provider watches the services and passes their
 * futures to a coroutine, which awaits them in turn; a failure of one becomes the failure of the
 * orchestrator's future.
 */
#include "app/application/connect/connect_providers.h"

#include "app/application/sessions/session_providers.h"
#include "app/application/vault/vault_providers.h"
#include "app/core/async/task_future.h"
#include "app/core/settings/settings_providers.h"
#include "app/data/adapters/ssh/ssh_adapter_provider.h"
#include "app/data/repositories/repository_providers.h"

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

QCoro::Task<std::shared_ptr<ConnectionOrchestrator>> orchestratorOver(
    QFuture<std::shared_ptr<VaultService>> vaultFuture, QFuture<std::shared_ptr<SshSftpAdapter>> sshFuture,
    QFuture<std::shared_ptr<CredentialRepository>> credentialsFuture, std::shared_ptr<SessionManager> sessions,
    std::function<bool()> allowInsecureDbTls) {
    std::shared_ptr<VaultService> vault = co_await vaultFuture;
    std::shared_ptr<SshSftpAdapter> ssh = co_await sshFuture;
    std::shared_ptr<CredentialRepository> credentials = co_await credentialsFuture;
    // The lookup holds the repository itself, so it stays usable for as long as the orchestrator
    // does.
    CredentialLookup lookup = [credentials](QString id) { return credentials->get(std::move(id)); };
    co_return std::make_shared<ConnectionOrchestrator>(std::move(vault), std::move(ssh), std::move(sessions),
                                                       std::move(lookup), std::move(allowInsecureDbTls));
}

}  // namespace

Provider<QFuture<std::shared_ptr<ConnectionOrchestrator>>> orchestratorProvider{
    "orchestratorProvider", [](ProviderRef& ref) {
        ProviderContainer* container = &ref.container();
        // The setting is read through the container at each call instead of watched, so changing
        // it does not rebuild the orchestrator and drop its attempts. The container must outlive
        // those calls.
        std::function<bool()> allowInsecureDbTls = [container] {
            return container->read(settingsProvider)->state().allowInsecureDbTls;
        };
        QFuture<std::shared_ptr<ConnectionOrchestrator>> built = toFuture(orchestratorOver(
            ref.watch(vaultServiceProvider), ref.watch(sshAdapterProvider), ref.watch(credentialRepositoryProvider),
            ref.watch(sessionManagerProvider), std::move(allowInsecureDbTls)));
        ref.onDispose([built] {
            // A build still running or failed has no orchestrator to cancel. The count is checked
            // as well because result() on a failed future would throw again.
            if (built.isFinished() && built.resultCount() > 0) built.result()->cancelAll();
        });
        return built;
    }};

}  // namespace virel
