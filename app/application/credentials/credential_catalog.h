#pragma once

#include "app/domain/entities/credential.h"
#include "app/domain/entities/ssh_host_key.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

class CredentialRepository;

// The screens' door to the stored credentials and the trusted SSH host keys: their lists, and forgetting one.
// Nothing here decrypts: a credential comes with its cipher text only. Built over the future of the credential
// repository; each call waits for it, and holds what it needs itself, so a call may outlive the catalog.
class CredentialCatalog {
  public:
    explicit CredentialCatalog(QFuture<std::shared_ptr<CredentialRepository>> repository);

    // By name.
    QCoro::Task<QList<Credential>> credentials() const;
    // In one transaction: every asset that used the credential is left without one, then it is deleted.
    QCoro::Task<void> deleteCredential(QString id) const;

    // By host, then port.
    QCoro::Task<QList<SshHostKey>> hostKeys() const;
    // The next connection to host and port trusts the key it meets.
    QCoro::Task<void> forgetHostKey(QString host, int port) const;

  private:
    QFuture<std::shared_ptr<CredentialRepository>> repository_;
};

}  // namespace virel
