#pragma once

#include "app/data/database/key_store.h"

namespace virel {

// The desktop keyring (Secret Service over D-Bus) through qtkeychain. The unencrypted fallback file of
// qtkeychain stays off: without a keyring the vault does not open rather than leave its key in a file.
class QtKeychainStore : public KeyStore {
  public:
    // Entries are filed under the service name; tests use a name of their own so parallel runs never share one.
    explicit QtKeychainStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString entry) override;
    QCoro::Task<void> write(QString entry, QString value) override;
    QCoro::Task<void> remove(QString entry) override;

  private:
    QString service_;
};

}  // namespace virel
