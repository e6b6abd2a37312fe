#pragma once

#include "app/domain/ports/vault_repository.h"

#include <memory>

namespace virel {

class VirelDatabase;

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
