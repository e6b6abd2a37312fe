/*
 * Reads and deletes stored credentials and SSH host keys through a repository that may still be on
 * its way. Each public method hands a copy of the repository future to a free coroutine, which
 * waits for it and then makes one repository call. The future is the catalog's sole state, and its
 * copies share one result, so calls may overlap and need no order among themselves.
 */
#include "app/application/credentials/credential_catalog.h"

#include "app/domain/ports/credential_repository.h"

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

// Each call takes the future by value: the catalog may be rebuilt (a lock, a restore) while a call waits.
QCoro::Task<QList<Credential>> listCredentials(QFuture<std::shared_ptr<CredentialRepository>> ready) {
    // The local pointer keeps the repository alive until the list has arrived. If the future
    // failed, its exception is thrown here and reaches whoever awaits the task.
    const std::shared_ptr<CredentialRepository> repository = co_await ready;
    QList<Credential> credentials = co_await repository->list();
    co_return credentials;
}

QCoro::Task<void> deleteStoredCredential(QFuture<std::shared_ptr<CredentialRepository>> ready, QString id) {
    const std::shared_ptr<CredentialRepository> repository = co_await ready;
    QCoro::Task<void> deleting = repository->deleteCredential(std::move(id));
    co_await std::move(deleting);
}

QCoro::Task<QList<SshHostKey>> listHostKeys(QFuture<std::shared_ptr<CredentialRepository>> ready) {
    const std::shared_ptr<CredentialRepository> repository = co_await ready;
    QList<SshHostKey> keys = co_await repository->listHostKeys();
    co_return keys;
}

QCoro::Task<void> deleteHostKey(QFuture<std::shared_ptr<CredentialRepository>> ready, QString host, int port) {
    const std::shared_ptr<CredentialRepository> repository = co_await ready;
    QCoro::Task<void> deleting = repository->deleteHostKey(std::move(host), port);
    co_await std::move(deleting);
}

}  // namespace

CredentialCatalog::CredentialCatalog(QFuture<std::shared_ptr<CredentialRepository>> repository)
    : repository_(std::move(repository)) {}

// A plain function, not a coroutine: this is used just long enough to copy the future, so the
// returned task does not depend on the catalog. Adding co_await here would end that.
QCoro::Task<QList<Credential>> CredentialCatalog::credentials() const { return listCredentials(repository_); }

QCoro::Task<void> CredentialCatalog::deleteCredential(QString id) const {
    return deleteStoredCredential(repository_, std::move(id));
}

QCoro::Task<QList<SshHostKey>> CredentialCatalog::hostKeys() const { return listHostKeys(repository_); }

QCoro::Task<void> CredentialCatalog::forgetHostKey(QString host, int port) const {
    return deleteHostKey(repository_, std::move(host), port);
}

}  // namespace virel
