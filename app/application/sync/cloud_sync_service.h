#pragma once

#include "app/application/backup/encrypted_backup.h"
#include "app/application/sync/cloud_account.h"
#include "app/core/http/secure_http_client.h"
#include "app/domain/ports/vault_meta_record.h"
#include "app/domain/ports/vault_repository.h"
#include "virel_crypto/src/aes_gcm.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace virel {

class VirelDatabase;

struct SyncPushPayload {
    QString tablesPayloadJson;
    QString vaultMetaJson;
};

struct SyncPullResult {
    // The local vault existed before the pull: its key material was replaced, and the caller locks the vault.
    bool needsRelock = false;
};

// The data key that opens the pulled vault row (from its master password).
using SyncKeyResolver = std::function<QCoro::Task<BackupKey>(VaultMetaRecord)>;

// Stores the whole vault on the sync server ("/v1/sync" under the account's base address) and fetches it back,
// with an optimistic revision check: the vault row as its JSON text and an encrypted backup of all tables. Only
// HTTPS addresses are used, no redirect is followed, an answer counts only with a 2xx status (or 409, the
// conflict), and answers are bounded in size and time. The temporary files of a push or pull are removed in
// every case; the file and cipher work runs off the UI thread.
class CloudSyncService : public QObject {
    Q_OBJECT
  public:
    static constexpr qint64 kMaxAnswerBytes = 68157440;  // the 64 MiB backup and 1 MiB of the rest
    static constexpr std::chrono::milliseconds kHeadTimeout{60000};

    CloudSyncService(std::shared_ptr<VirelDatabase> database, std::shared_ptr<VaultRepository> vaultRepository,
                     std::unique_ptr<SecureHttpClient> http = {}, HttpLimits limits = defaultLimits());
    ~CloudSyncService() override;

    static HttpLimits defaultLimits();

    QCoro::Task<nlohmann::ordered_json> pull(CloudAccount account);
    // False without a request when the account is not signed in.
    QCoro::Task<bool> hasRemoteData(CloudAccount account);
    QCoro::Task<nlohmann::ordered_json> push(BackupKey dataKey, std::optional<qint64> expectedRevision,
                                             CloudAccount account);
    QCoro::Task<SyncPushPayload> buildPushPayload(BackupKey dataKey);
    // localKey: the data key of the local vault while unlocked; local credentials the pull does not overwrite
    // are sealed anew under the resolved key in the same transaction, so that they open after the relock.
    QCoro::Task<SyncPullResult> applyPull(bool merge, nlohmann::ordered_json remote, SyncKeyResolver keyResolver,
                                          BackupKey localKey = {});
    void dispose();
    bool isDisposed() const { return disposed_; }

  private:
    QCoro::Task<nlohmann::ordered_json> request(CloudAccount account, QByteArray method,
                                                std::optional<nlohmann::ordered_json> json);
    static QString tempFile(const QString& name);
    void assertAlive() const;

    std::shared_ptr<VirelDatabase> database_;
    std::shared_ptr<VaultRepository> vaultRepository_;
    crypto::AesGcmBox box_;
    std::unique_ptr<SecureHttpClient> http_;
    HttpLimits limits_;
    bool disposed_ = false;
};

}  // namespace virel
