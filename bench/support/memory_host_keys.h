/*
 * Keeps SSH host keys in a map for as long as the object lives, so that a connection can look up
 * and record a server's key without storage on disk. The host key methods all work on that one
 * map, so a key stored by one call is found by the next. The credential methods hold nothing:
 * reads come back empty and writes are dropped.
 */
#pragma once

#include "app/domain/ports/credential_repository.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <utility>

namespace virel::bench {

// Trust kept in memory: a benchmark needs no vault.
class MemoryHostKeys : public CredentialRepository {
  public:
    QCoro::Task<QList<Credential>> list() override { co_return {}; }
    QCoro::Task<std::optional<Credential>> get(QString) override { co_return std::nullopt; }
    QCoro::Task<void> upsert(Credential) override { co_return; }
    QCoro::Task<void> deleteCredential(QString) override { co_return; }
    QCoro::Task<QList<SshHostKey>> listHostKeys() override {
        QList<SshHostKey> keys;
        for (const auto& entry : keys_) keys.append(entry.second);
        co_return keys;
    }
    QCoro::Task<std::optional<SshHostKey>> findHostKey(QString host, int port) override {
        const auto it = keys_.find({host, port});
        if (it == keys_.end()) co_return std::nullopt;
        co_return it->second;
    }
    QCoro::Task<void> upsertHostKey(SshHostKey key) override {
        keys_[{key.host, key.port}] = key;
        co_return;
    }
    QCoro::Task<void> deleteHostKey(QString host, int port) override {
        keys_.erase({host, port});
        co_return;
    }
    QCoro::Task<void> replaceHostKey(SshHostKey key) override {
        keys_[{key.host, key.port}] = key;
        co_return;
    }

  private:
    // One key per host and port; storing again overwrites. The map's order makes listHostKeys
    // return keys by host, then port.
    std::map<std::pair<QString, int>, SshHostKey> keys_;
};

}  // namespace virel::bench
