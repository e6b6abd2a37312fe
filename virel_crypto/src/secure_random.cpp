/*
 * Fills buffers from OpenSSL's random generator, in pieces where needed.
 */
#include "virel_crypto/src/secure_random.h"

#include "virel_crypto/src/crypto_errors.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace virel::crypto {

void fillRandom(MutableByteView out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // RAND_bytes takes an int count, so a buffer longer than INT_MAX bytes is filled over
        // several calls.
        const int n = static_cast<int>(std::min<std::size_t>(out.size() - done, INT_MAX));
        if (RAND_bytes(out.data() + done, n) != 1) throw FacilityError("secure random source failed");
        done += static_cast<std::size_t>(n);
    }
}

Bytes randomBytes(std::size_t size) {
    Bytes b(size);
    fillRandom(b);
    return b;
}

}  // namespace virel::crypto
