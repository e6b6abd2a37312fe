#include "app/application/vault/vault_service.h"

#include "app/application/vault/password_policy.h"
#include "app/core/async/promise_job.h"
#include "app/core/clipboard/secure_clipboard.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/core/secrets/crypto_conversions.h"
#include "app/data/database/virel_database.h"
#include "virel_crypto/src/kdf_params.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <utility>

namespace virel {
namespace {

const QString kUnlockThrottled = QStringLiteral("unlock_throttled");

// The service went away while its key derivation ran (its provider was rebuilt): nothing of the outcome may be
// kept, and the caller must not take it for success.
StateError serviceGone() { return StateError(QStringLiteral("Vault service closed")); }

// Whole seconds of a lock-out as the user reads them: the fraction dropped, then 1..120.
long long lockSeconds(UnlockThrottle::Duration left) {
    return std::clamp<long long>(std::chrono::duration_cast<std::chrono::seconds>(left).count(), 1,
                                 UnlockThrottle::kMaxLock.count());
}

}  // namespace

VaultService::VaultService(std::shared_ptr<VirelDatabase> database, std::shared_ptr<VaultRepository> repository,
                           std::function<Clock::time_point()> now)
    : database_(std::move(database)), repository_(std::move(repository)), throttle_(std::move(now)) {}

VaultService::~VaultService() {
    if (dataKey_ && dataKey_.use_count() == 1) dataKey_->wipe();
}

QString VaultService::vaultExistsMessage() { return QStringLiteral("保险库已存在"); }

QCoro::Task<bool> VaultService::hasVault() { co_return co_await repository_->exists(); }

QCoro::Task<void> VaultService::create(QString password) {
    PasswordPolicy::assertCreatable(password);
    QPointer<VaultService> self(this);
    std::shared_ptr<VaultRepository> repository = repository_;
    if (co_await repository->exists()) throw StateError(vaultExistsMessage());
    if (!self) throw serviceGone();

    QFuture<std::shared_ptr<crypto::VaultBootstrap>> deriving = createVaultOnPool(password);
    std::shared_ptr<crypto::VaultBootstrap> bootstrap = co_await deriving;
    if (!self) throw serviceGone();
    // Asked again: another create may have stored its vault while this one derived its key. The question and
    // the save below hold the database's exclusive section, so no other create's question or save slips in
    // between them.
    AsyncMutex::Lock section;
    if (std::shared_ptr<VirelDatabase> database = database_) {
        QCoro::Task<AsyncMutex::Lock> entering = database->exclusiveSection();
        section = co_await entering;
        if (!self) throw serviceGone();
    }
    if (co_await repository->exists()) throw StateError(vaultExistsMessage());
    if (!self) throw serviceGone();

    VaultMetaRecord record;
    record.kdfParamsJson = QString::fromStdString(bootstrap->params.toJson().dump());
    record.wrappedDataKey = bootstrap->wrappedDataKey;
    record.verifier = bootstrap->verifier;
    record.schemaVersion = kSchemaVersion;
    QCoro::Task<void> saving = repository->saveMeta(std::move(record));
    co_await std::move(saving);
    if (!self) throw serviceGone();

    dataKey_ = std::make_shared<crypto::SecretBuffer>(std::move(bootstrap->dataKey));
    throttle_.onSuccess();
    logInfo(QStringLiteral("Vault created"));
}

QCoro::Task<void> VaultService::unlock(QString password) {
    try {
        throttle_.assertAllowed();
    } catch (const StateError& refusal) {
        throw VirelException(refusal.text(), kUnlockThrottled);
    }

    QPointer<VaultService> self(this);
    std::optional<VaultMetaRecord> record = co_await repository_->loadMeta();
    if (!self) throw serviceGone();
    if (!record) throw VirelException(QStringLiteral("保险库不存在"), QStringLiteral("no_vault"));

    SharedSecret key;
    std::exception_ptr failure;
    try {
        const crypto::KdfParams params =
            crypto::KdfParams::fromJson(nlohmann::ordered_json::parse(record->kdfParamsJson.toStdString()));
        auto unlocking = unlockVaultOnPool(password, params, record->verifier, record->wrappedDataKey);
        key = co_await unlocking;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) throw serviceGone();

    if (!failure) {
        dataKey_ = std::move(key);
        throttle_.onSuccess();
        logInfo(QStringLiteral("Vault unlocked"));
        co_return;
    }

    throttle_.onFailure();
    logError(QStringLiteral("Vault unlock failed"), errorText(failure), currentStackTrace());
    if (const auto left = throttle_.remainingLock()) {
        throw VirelException(
            QStringLiteral("主密码错误。已锁定 ") + QString::number(lockSeconds(*left)) + QStringLiteral(" 秒"),
            kUnlockThrottled);
    }
    throw AuthFailedException();
}

QCoro::Task<void> VaultService::lock() {
    // Locked from this moment on, before any wait.
    SharedSecret key = std::exchange(dataKey_, nullptr);
    // A borrower still working with the key (a backup on the pool) keeps the buffer alive; wiping it under
    // that borrower would race with its reads, so its release does the wipe (the buffer cleanses itself).
    if (key && key.use_count() == 1) key->wipe();
    key.reset();

    co_await SecureClipboard::clearPending();

    std::shared_ptr<VirelDatabase> database = database_;
    if (database) {
        try {
            co_await database->sealNow();
        } catch (...) {
            // The seal scheduler logs its failures and tries again; locking must not fail for it.
        }
    }
    logInfo(QStringLiteral("Vault locked"));
}

SharedSecret VaultService::requireKey() const {
    if (!dataKey_) throw VaultLockedException();
    return dataKey_;
}

std::shared_ptr<const crypto::SecretBuffer> VaultService::dataKey() const { return requireKey(); }

QFuture<QString> VaultService::encryptSecret(const QString& plain) const {
    const SharedSecret key = requireKey();
    return detail::settledFuture([&] {
        const crypto::SecretBuffer utf8 = secretUtf8(plain);
        return QString::fromStdString(box_.encryptUtf8(*key, asStringView(utf8)));
    });
}

QFuture<QString> VaultService::decryptSecret(const QString& payloadText) const {
    const SharedSecret key = requireKey();
    return detail::settledFuture([&] {
        std::string plain = box_.decryptUtf8(payloadText.toStdString(), *key);
        QString text = fromStdUtf8(plain);
        cleanse(plain);
        return text;
    });
}

}  // namespace virel
