#pragma once

#include "virel_crypto/src/bytes.h"

#include <cstddef>

namespace virel::crypto {

// The platform's secure random source (OpenSSL's DRBG). Fails with FacilityError rather than returning weak
// bytes.
void fillRandom(MutableByteView out);
Bytes randomBytes(std::size_t size);

}  // namespace virel::crypto
