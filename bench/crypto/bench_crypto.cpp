// Times the vault's two hot paths; bench/crypto/run sets them against the argon2 and openssl tools, alternating
// runs and keeping the best of each side so that load from other processes does not favour either.
//   bench_crypto derive N   ->  derive_ms <best of N deriveKey runs, vault parameters>  derive_hash <hex>
//   bench_crypto seal N     ->  seal_bytes_per_s <best of N AesGcmBox::encrypt runs on 64 MiB>
//                               raw_seal_bytes_per_s <the same for sealDetached into a buffer of the caller>
//   bench_crypto seal N --cold: every payload gets fresh pages from the kernel (first-touch page faults included)
//
// Like `openssl speed`, which reuses one buffer, the payload runs measure the steady state by default: the
// allocator keeps freed blocks instead of handing 64 MiB back to the kernel after every call.
#include "virel_crypto/src/aes_gcm.h"
#include "virel_crypto/src/kdf.h"
#include "virel_crypto/src/secure_random.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using namespace virel::crypto;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

int derive(int rounds) {
    // Later rounds reuse the first round's 64 MiB instead of fresh pages from the kernel.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    KdfParams params;  // 64 MiB, t=3, p=4, 32 bytes
    params.salt = toBytes("somesaltsomesalt");
    const VirelKdf kdf;
    double best = 1e9;
    std::string hash;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        const SecretBuffer key = kdf.deriveKey(params, "password");
        best = std::min(best, seconds(t0) * 1000);
        hash.clear();
        for (auto b : key.view()) {
            char h[3];
            std::snprintf(h, sizeof h, "%02x", b);
            hash += h;
        }
    }
    std::printf("derive_ms %.3f\nderive_hash %s\n", best, hash.c_str());
    return 0;
}

int seal(int rounds, bool cold) {
    if (!cold) {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
    }
    const AesGcmBox box;
    const Bytes key = randomBytes(32);
    const Bytes plain = randomBytes(std::size_t{64} << 20);
    const double size = static_cast<double>(plain.size());
    double best = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        const EncryptedPayload p = box.encrypt(key, plain);
        best = std::max(best, size / seconds(t0));
        if (p.ciphertext.size() != plain.size()) return 1;
    }
    const Bytes nonce = randomBytes(AesGcmBox::kNonceLength);
    Bytes out(plain.size());
    std::array<std::uint8_t, AesGcmBox::kTagLength> tag{};
    double bestRaw = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        box.sealDetached(key, nonce, plain, {}, out, tag);
        bestRaw = std::max(bestRaw, size / seconds(t0));
    }
    std::printf("seal_bytes_per_s %.0f\nraw_seal_bytes_per_s %.0f\n", best, bestRaw);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool cold = argc > 3 && std::string(argv[3]) == "--cold";
    if (mode == "derive") return derive(rounds);
    if (mode == "seal") return seal(rounds, cold);
    std::fprintf(stderr, "usage: bench_crypto derive|seal [rounds] [--cold]\n");
    return 2;
}
