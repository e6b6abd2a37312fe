#pragma once

#include "app/domain/ports/vault_repository.h"

#include <memory>

namespace virel {

class DbStatements;
class VirelDatabase;

// Writes the vault row (id 1, all four columns, the payloads as their texts), inside the caller's job: the
// repository's save, and a restore that replaces the vault row in its own transaction.
void writeVaultMeta(DbStatements& statements, const VaultMetaRecord& record);

class SqliteVaultRepository : public VaultRepository {
  public:
    explicit SqliteVaultRepository(std::shared_ptr<VirelDatabase> db);

    QCoro::Task<bool> exists() override;
    QCoro::Task<std::optional<VaultMetaRecord>> loadMeta() override;
    QCoro::Task<void> saveMeta(VaultMetaRecord record) override;

  private:
    std::shared_ptr<VirelDatabase> db_;
};

}  // namespace virel
