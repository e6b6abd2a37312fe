// The encrypted payload readers and decryption under a fixed key: Base64 reads only the text it writes, a
// payload that reads writes back to one that reads the same, and a tampered payload never opens to other
// bytes than the ones sealed.

#include "fuzz/support/fuzz_support.h"
#include "virel_crypto/src/aes_gcm.h"
#include "virel_crypto/src/base64.h"
#include "virel_crypto/src/crypto_errors.h"
#include "virel_crypto/src/encrypted_payload.h"

#include <string>

using namespace virel;
using namespace virel::crypto;

namespace {

const AesGcmBox& box() {
    static const AesGcmBox b;
    return b;
}

ByteView key() {
    static const Bytes k(AesGcmBox::kKeyLength, 0x5a);
    return k;
}

const std::string& plain() {
    static const std::string p = "the vault's one secret";
    return p;
}

// The one payload the key ever sealed, as text.
const std::string& sealedText() {
    static const std::string s = box().encryptUtf8(key(), plain());
    return s;
}

QString show(const std::string& s) { return fuzz::quoted(QString::fromUtf8(s.data(), qsizetype(s.size()))); }

// A payload that opens under the key holds the sealed bytes, and nothing else.
void checkOpens(const EncryptedPayload& p, const std::string& from) {
    try {
        const Bytes opened = box().decrypt(key(), p);
        FUZZ_CHECK(std::string(opened.begin(), opened.end()) == plain(), show(from));
    } catch (const CryptoError&) {
    }
}

void readText(const std::string& text) {
    EncryptedPayload p;
    try {
        p = EncryptedPayload::decode(text);
    } catch (const CryptoError&) {
        return;
    }
    FUZZ_CHECK(EncryptedPayload::decode(p.encode()) == p, show(text));
    FUZZ_CHECK(EncryptedPayload::fromJson(p.toJson()) == p, show(text));
    checkOpens(p, text);
    try {
        FUZZ_CHECK(box().decryptUtf8(text, key()) == plain(), show(text));
    } catch (const CryptoError&) {
    }
}

void readJson(const std::string& text) {
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded()) return;
    try {
        const EncryptedPayload p = EncryptedPayload::fromJson(json);
        FUZZ_CHECK(EncryptedPayload::fromJson(p.toJson()) == p, show(text));
        checkOpens(p, text);
    } catch (const CryptoError&) {
    }
}

void readBase64(const std::string& text) {
    try {
        const Bytes bytes = base64Decode(text);
        FUZZ_CHECK(base64Encode(bytes) == text, show(text));
    } catch (const FormatError&) {
    }
}

// Byte edits (position, value) on the sealed payload's text.
void tamper(FuzzedDataProvider& in) {
    std::string text = sealedText();
    while (in.remaining_bytes() >= 3) {
        const auto at = in.ConsumeIntegralInRange<std::size_t>(0, text.size());
        const auto op = in.ConsumeIntegralInRange(0, 2);
        const char c = char(in.ConsumeIntegral<std::uint8_t>());
        if (op == 0 && at < text.size()) text[at] = c;
        if (op == 1) text.insert(at, 1, c);
        if (op == 2 && at < text.size()) text.erase(at, 1);
    }
    readText(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    sealedText();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            readText(in.ConsumeRemainingBytesAsString());
            break;
        case 1:
            readJson(in.ConsumeRemainingBytesAsString());
            break;
        case 2:
            readBase64(in.ConsumeRemainingBytesAsString());
            break;
        default:
            tamper(in);
    }
    return 0;
}
