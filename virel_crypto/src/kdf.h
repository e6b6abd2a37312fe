#pragma once

#include "virel_crypto/src/kdf_params.h"
#include "virel_crypto/src/secret_buffer.h"

#include <string_view>

namespace virel::crypto {

// Argon2id (RFC 9106, version 0x13) with the params' lanes, no secret and no associated data. Synchronous and
// heavy (64 MiB, three passes): run it off the UI thread.
class VirelKdf {
  public:
    // password: its UTF-8 bytes. The result holds params.hashLength bytes.
    SecretBuffer deriveKey(const KdfParams& params, std::string_view password) const;
};

}  // namespace virel::crypto
