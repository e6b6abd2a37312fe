#pragma once

#include "app/domain/ports/vault_meta_record.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace virel {

// The vault's key material: the one vault_meta row.
class VaultRepository {
  public:
    virtual ~VaultRepository() = default;

    virtual QCoro::Task<bool> exists() = 0;
    // Fails when a column is null or of the wrong type, or a payload text does not decode.
    virtual QCoro::Task<std::optional<VaultMetaRecord>> loadMeta() = 0;
    virtual QCoro::Task<void> saveMeta(VaultMetaRecord record) = 0;
};

}  // namespace virel
