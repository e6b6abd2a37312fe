/*
 * Validates UTF-8 in one forward pass and builds strings only from bytes that passed.
 */
#include "virel_crypto/src/utf8.h"

#include "virel_crypto/src/crypto_errors.h"

namespace virel::crypto {

bool isValidUtf8(ByteView s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const std::uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            // For example, E0 9F BF would spell U+07FF, which fits in two bytes.
            if (c == 0xE0) lo = 0xA0;  // overlong
            if (c == 0xED) hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;  // overlong
            if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // Must precede the reads below: a text ending in E2 82 has two bytes left where three are
        // needed.
        if (n - i < len) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        // Only the second byte has a narrowed range; later ones just need the 10xxxxxx pattern.
        for (std::size_t k = 2; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

std::string decodeUtf8(ByteView bytes) {
    if (!isValidUtf8(bytes)) throw FormatError("Invalid UTF-8");
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace virel::crypto
