#pragma once

#include "app/domain/entities/credential.h"
#include "app/domain/entities/ssh_host_key.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace virel {

// Stored credentials (secrets as cipher text only) and the trusted SSH host keys.
class CredentialRepository {
  public:
    virtual ~CredentialRepository() = default;

    // Sorted by name.
    virtual QCoro::Task<QList<Credential>> list() = 0;
    virtual QCoro::Task<std::optional<Credential>> get(QString id) = 0;
    // Insert, or update everything but the creation time.
    virtual QCoro::Task<void> upsert(Credential credential) = 0;
    // Deletes the credential and clears it from every asset that used it, in one transaction.
    virtual QCoro::Task<void> deleteCredential(QString id) = 0;

    // Every trusted key, by host, then port.
    virtual QCoro::Task<QList<SshHostKey>> listHostKeys() = 0;
    // Host names compare exactly (letter case included).
    virtual QCoro::Task<std::optional<SshHostKey>> findHostKey(QString host, int port) = 0;
    // Insert, or for a known host and port replace fingerprint and algorithm (id and first-seen time stay).
    virtual QCoro::Task<void> upsertHostKey(SshHostKey key) = 0;
    virtual QCoro::Task<void> deleteHostKey(QString host, int port) = 0;
    // Puts the key in place of the trusted key of its host and port, as a new row (its own id and first-seen
    // time), in one transaction: on any failure the old key stays trusted.
    virtual QCoro::Task<void> replaceHostKey(SshHostKey key) = 0;
};

}  // namespace virel
