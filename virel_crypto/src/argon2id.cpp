/*
 * Fills one libargon2 context from the caller's spans and runs it once, turning a non-OK return
 * code into an exception.
 */
#include "virel_crypto/src/argon2id.h"

#include "virel_crypto/src/crypto_errors.h"

#include <argon2.h>

#include <string>

namespace virel::crypto {

void argon2id(std::uint32_t iterations, std::uint32_t memoryKiB, std::uint32_t lanes, std::string_view password,
              std::span<const std::uint8_t> salt, std::span<const std::uint8_t> secret,
              std::span<const std::uint8_t> associatedData, std::span<std::uint8_t> out) {
    // Zero-initialising leaves the allocator callbacks null, so libargon2 uses its own allocation.
    argon2_context context{};
    context.out = out.data();
    context.outlen = static_cast<std::uint32_t>(out.size());
    // libargon2 reads these buffers only; its struct has no const members.
    context.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(password.data()));
    context.pwdlen = static_cast<std::uint32_t>(password.size());
    context.salt = const_cast<std::uint8_t*>(salt.data());
    context.saltlen = static_cast<std::uint32_t>(salt.size());
    // An empty span may still carry a non-null pointer; null with length zero marks the input as
    // absent.
    context.secret = secret.empty() ? nullptr : const_cast<std::uint8_t*>(secret.data());
    context.secretlen = static_cast<std::uint32_t>(secret.size());
    context.ad = associatedData.empty() ? nullptr : const_cast<std::uint8_t*>(associatedData.data());
    context.adlen = static_cast<std::uint32_t>(associatedData.size());
    context.t_cost = iterations;
    context.m_cost = memoryKiB;
    context.lanes = lanes;
    // Lanes are part of what is hashed, while the thread count only affects speed.
    context.threads = lanes;
    context.version = ARGON2_VERSION_13;
    // The default flags leave the clearing options off, so the library does not write through the
    // const cast away above.
    context.flags = ARGON2_DEFAULT_FLAGS;
    const int rc = argon2_ctx(&context, Argon2_id);
    if (rc != ARGON2_OK) throw FacilityError(std::string("Argon2id failed: ") + argon2_error_message(rc));
}

}  // namespace virel::crypto
