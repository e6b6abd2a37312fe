#pragma once

#include "app/data/database/key_store.h"
#include "virel_crypto/src/secret_buffer.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace virel {

// Keeps the random key text from which the seal key of the database is derived, in the protected storage
// under the entry "vl.db.cipher.v1". Holds only the storage accessor, never the key.
class DbKeyStore {
  public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{60'000};

    explicit DbKeyStore(std::shared_ptr<KeyStore> store, std::chrono::milliseconds timeout = kDefaultTimeout);

    // The stored key text as UTF-8 bytes. A new one (base64url of 32 random bytes, 44 characters) is created
    // and stored only when the storage answered that the entry does not exist, or holds fewer than 32
    // characters, and the caller allows it. A storage that is locked, unreachable or slower than the time
    // limit fails, so a key that exists but could not be read is never replaced.
    //
    // Callers pass mayCreate = false while a sealed file exists: that file was sealed under a key that must
    // still be somewhere (a locked keyring answers "not found" through libsecret), and a new key could only
    // take its place and make the file unrecoverable for good.
    QCoro::Task<crypto::SecretBuffer> getOrCreate(bool mayCreate = true);

    const std::shared_ptr<KeyStore>& store() const { return store_; }

  private:
    std::shared_ptr<KeyStore> store_;
    std::chrono::milliseconds timeout_;
};

// A new key text: base64url (with "=" padding) of 32 random bytes.
QString newKeyText();

}  // namespace virel
