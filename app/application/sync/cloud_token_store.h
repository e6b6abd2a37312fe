#pragma once

#include "app/data/database/key_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace virel {

// The bearer token of the cloud account, kept in the platform's protected storage under its own entry beside
// the database's seal key.
class CloudTokenStore {
  public:
    static constexpr const char* kEntry = "vl.cloud.token.v1";

    explicit CloudTokenStore(std::shared_ptr<KeyStore> store);

    // The stored token, or none (never an empty text).
    QCoro::Task<std::optional<QString>> load();
    QCoro::Task<void> save(QString token);
    QCoro::Task<void> clear();

  private:
    std::shared_ptr<KeyStore> store_;
};

}  // namespace virel
