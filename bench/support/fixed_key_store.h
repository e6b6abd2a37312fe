#pragma once

#include "app/data/database/key_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace virel::bench {

// A seal key that is always there: a benchmark needs no keyring.
class FixedKeyStore : public KeyStore {
  public:
    QCoro::Task<std::optional<QString>> read(QString) override {
        std::optional<QString> v = QString(44, QLatin1Char('b'));
        co_return v;
    }
    QCoro::Task<void> write(QString, QString) override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }
};

}  // namespace virel::bench
