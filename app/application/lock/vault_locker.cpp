#include "app/application/lock/vault_locker.h"

#include "app/application/connect/connect_providers.h"
#include "app/application/sessions/session_providers.h"
#include "app/application/vault/vault_providers.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/data/database/database_provider.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <exception>

namespace virel {
namespace {

// Every step of the lock goes on after a failure of the one before, whatever it threw: a lock that stopped
// half-way would leave the user looking at an unlocked vault after pressing "锁定".
void logFailure(const QString& step) { logError(step, errorText(std::current_exception()), currentStackTrace()); }

}  // namespace

VaultLocker::VaultLocker(ProviderContainer& container) : container_(container) {}

QCoro::Task<void> VaultLocker::lock() {
    if (locking_ || !container_.read(vaultUnlockedProvider)) co_return;
    locking_ = true;
    QPointer<VaultLocker> self(this);
    try {
        // Only an orchestrator already made can have connects in flight.
        if (container_.isBuilt(orchestratorProvider)) {
            QFuture<std::shared_ptr<ConnectionOrchestrator>> orchestrator = container_.read(orchestratorProvider);
            if (orchestrator.isFinished() && orchestrator.resultCount() > 0) orchestrator.result()->cancelAll();
        }
    } catch (...) {
        logFailure(QStringLiteral("Cancelling connects on lock failed"));
    }
    try {
        container_.read(sessionManagerProvider)->closeAll();
    } catch (...) {
        logFailure(QStringLiteral("Closing sessions on lock failed"));
    }
    try {
        QFuture<std::shared_ptr<VaultService>> vaultFuture = container_.read(vaultServiceProvider);
        std::shared_ptr<VaultService> vault = co_await vaultFuture;
        QCoro::Task<void> locking = vault->lock();
        co_await std::move(locking);
    } catch (...) {
        logFailure(QStringLiteral("Vault lock failed"));
    }
    if (!self) co_return;
    try {
        container_.set(vaultUnlockedProvider, false);
    } catch (...) {
        logFailure(QStringLiteral("Clearing the unlocked flag failed"));
    }
    locking_ = false;
}

void VaultLocker::sealDatabaseAtRest() {
    try {
        if (!container_.isBuilt(databaseProvider)) return;
        QFuture<std::shared_ptr<VirelDatabase>> database = container_.read(databaseProvider);
        if (!database.isFinished() || database.resultCount() == 0) return;
        // Synchronous: the returned task has completed when the call returns.
        QCoro::Task<void> disposing = database.result()->dispose();
    } catch (const std::exception& e) {
        logWarn(QStringLiteral("Sealing the database at quit failed: ") + errorText(e));
    }
}

Provider<std::shared_ptr<VaultLocker>> vaultLockerProvider{
    "vaultLockerProvider", [](ProviderRef& ref) { return std::make_shared<VaultLocker>(ref.container()); }};

}  // namespace virel
