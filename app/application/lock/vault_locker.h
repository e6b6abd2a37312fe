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

  private:
    ProviderContainer& container_;
    bool locking_ = false;
};

extern Provider<std::shared_ptr<VaultLocker>> vaultLockerProvider;

}  // namespace virel
