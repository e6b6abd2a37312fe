#pragma once

#include "app/application/vault/unlock_throttle.h"
#include "app/application/vault/vault_crypto_jobs.h"
#include "app/domain/ports/vault_repository.h"
#include "virel_crypto/src/aes_gcm.h"
#include "virel_crypto/src/secret_buffer.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace virel {

class VirelDatabase;

// Owns the vault's unlocked state: creates the vault under a new master password, unlocks it (with back-off
// after failed attempts), holds the data key while unlocked and wipes it on lock, and seals and opens the
// secrets of the credential columns. Lives on the UI thread; the Argon2id work of create and unlock runs on
// the CPU pool and is awaited, so the event loop keeps running meanwhile.
class VaultService : public QObject {
    Q_OBJECT
  public:
    using Clock = UnlockThrottle::Clock;
    static constexpr int kSchemaVersion = 2;

    // now is the throttle's clock (tests pass their own).
    VaultService(std::shared_ptr<VirelDatabase> database, std::shared_ptr<VaultRepository> repository,
                 std::function<Clock::time_point()> now = &Clock::now);
    ~VaultService() override;

    // True when the vault row exists. Database errors pass through.
    QCoro::Task<bool> hasVault();

    // Checks the password's strength (weak_password), creates the key material and stores it; the vault is
    // unlocked afterwards. Refuses with a StateError when a vault exists already: replacing its key material
    // would make every secret stored under the old data key unreadable for good.
    QCoro::Task<void> create(QString password);

    // Fails with unlock_throttled while a lock-out runs (not counted), no_vault without a vault row (not
    // counted), and otherwise, for any failure of the key derivation, unwrapping or verifier check, with
    // auth_failed, or unlock_throttled when that failure started a lock-out.
    QCoro::Task<void> unlock(QString password);

    // Forgets the data key and wipes it, clears a secret still waiting on the clipboard and seals the database
    // so that nothing committed while unlocked waits for a later seal. Never fails.
    QCoro::Task<void> lock();

    bool isUnlocked() const { return dataKey_ != nullptr; }

    // The data key, for one operation of the caller; throws VaultLockedException while locked. The buffer is
    // shared, never copied: a borrower lets go of it when its operation ends. Lock drops the service's hold
    // and wipes the bytes at once when nobody else holds them; otherwise the last borrower's release wipes them.
    std::shared_ptr<const crypto::SecretBuffer> dataKey() const;

    // The encrypted-payload text of plain's UTF-8 under the data key. VaultLockedException is thrown here, at
    // the call, before any future exists.
    QFuture<QString> encryptSecret(const QString& plain) const;
    // The plain text of a payload text. VaultLockedException is thrown at the call; decoding and
    // authentication errors arrive through the future.
    QFuture<QString> decryptSecret(const QString& payloadText) const;

    // The database the service was built over (the orchestrator writes the session history through it).
    const std::shared_ptr<VirelDatabase>& database() const { return database_; }

    // The text of the refusal to create over an existing vault.
    static QString vaultExistsMessage();

  private:
    SharedSecret requireKey() const;

    std::shared_ptr<VirelDatabase> database_;
    std::shared_ptr<VaultRepository> repository_;
    crypto::AesGcmBox box_;
    UnlockThrottle throttle_;
    SharedSecret dataKey_;
};

}  // namespace virel
