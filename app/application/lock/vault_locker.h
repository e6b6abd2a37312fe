#pragma once

#include "app/core/di/provider_container.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

// The one routine that locks the unlocked vault, for the idle lock and the shell's lock button alike: the
// connects in flight are cancelled and every session is closed (a failure there is logged and the lock goes
// on), then VaultService::lock drops the data key, and the unlocked flag is cleared in every case, which shows
// the vault gate. A call while a lock runs, or while the vault is locked, does nothing. Never fails.
class VaultLocker : public QObject {
  public:
    explicit VaultLocker(ProviderContainer& container);

    QCoro::Task<void> lock();
    bool isLocking() const { return locking_; }

    // At quit: seals the open vault database to its file at rest, synchronously, so that the program never
    // ends with the plain database only in memory or in a temporary file. Nothing is done while the database
    // is not open; a failure is logged.
    void sealDatabaseAtRest();

  private:
    ProviderContainer& container_;
    bool locking_ = false;
};

extern Provider<std::shared_ptr<VaultLocker>> vaultLockerProvider;

}  // namespace virel
