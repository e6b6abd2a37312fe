/*
 * Declares the SQLite-backed implementation of the credential port, whose calls return QCoro tasks
 * and share one database object.
 */
#pragma once

#include "app/domain/ports/credential_repository.h"

#include <memory>

namespace virel {

// A forward declaration is enough here, because the header just holds a shared_ptr to the type.
class VirelDatabase;

class SqliteCredentialRepository : public CredentialRepository {
  public:
    explicit SqliteCredentialRepository(std::shared_ptr<VirelDatabase> db);

    QCoro::Task<QList<Credential>> list() override;
    QCoro::Task<std::optional<Credential>> get(QString id) override;
    QCoro::Task<void> upsert(Credential credential) override;
    QCoro::Task<void> deleteCredential(QString id) override;
    QCoro::Task<QList<SshHostKey>> listHostKeys() override;
    QCoro::Task<std::optional<SshHostKey>> findHostKey(QString host, int port) override;
    QCoro::Task<void> upsertHostKey(SshHostKey key) override;
    QCoro::Task<void> deleteHostKey(QString host, int port) override;
    QCoro::Task<void> replaceHostKey(SshHostKey key) override;

  private:
    // Shared ownership: the database object lives at least as long as this repository.
    std::shared_ptr<VirelDatabase> db_;
};

}  // namespace virel
