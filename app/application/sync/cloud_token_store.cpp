/*
 * Keeps one token under a fixed key-store entry, trimmed on the way in and reported as none when
 * blank; each operation holds its own reference to the store, so it can finish after this object
 * is gone.
 */
#include "app/application/sync/cloud_token_store.h"

namespace virel {

CloudTokenStore::CloudTokenStore(std::shared_ptr<KeyStore> store) : store_(std::move(store)) {}

QCoro::Task<std::optional<QString>> CloudTokenStore::load() {
    const std::shared_ptr<KeyStore> store = store_;
    QCoro::Task<std::optional<QString>> reading = store->read(QString::fromLatin1(kEntry));
    std::optional<QString> token = co_await std::move(reading);
    if (token && token->trimmed().isEmpty()) token.reset();
    co_return token;
}

QCoro::Task<void> CloudTokenStore::save(QString token) {
    const std::shared_ptr<KeyStore> store = store_;
    // Blank input is stored as an empty text, which load then reports as none.
    QCoro::Task<void> writing = store->write(QString::fromLatin1(kEntry), token.trimmed());
    co_await std::move(writing);
}

QCoro::Task<void> CloudTokenStore::clear() {
    const std::shared_ptr<KeyStore> store = store_;
    QCoro::Task<void> removing = store->remove(QString::fromLatin1(kEntry));
    co_await std::move(removing);
}

}  // namespace virel
