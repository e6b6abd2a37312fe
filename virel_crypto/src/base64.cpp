/*
 * Converts between bytes and padded Base64 text in both directions. Both sides size their output
 * exactly up front and then write through a raw pointer, so the length arithmetic and the loops
 * must agree. Full groups go through a plain loop, and a shorter last group is handled separately
 * after it. Decoding looks characters up in a table built at compile time from the encoder's
 * alphabet, which keeps the two directions in step.
 */
#include "virel_crypto/src/base64.h"

#include "virel_crypto/src/crypto_errors.h"

#include <array>
#include <cstdint>

namespace virel::crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character code to its 6-bit value, with -1 for characters outside the alphabet, '='
// included.
constexpr std::array<std::int8_t, 256> makeReverse() {
    std::array<std::int8_t, 256> r{};
    for (auto& v : r) v = -1;
    for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return r;
}
constexpr auto kReverse = makeReverse();

}  // namespace

std::string base64Encode(ByteView bytes) {
    // Rounds up to whole groups of three bytes: 0 bytes give 0 characters, 2 give 4, and 4 give 8.
    std::string out((bytes.size() + 2) / 3 * 4, '\0');
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    return out;
}

Bytes base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) throw FormatError("Invalid Base64 length");
    std::size_t padding = 0;
    // The length is a multiple of four here, so a non-empty text has a second-last character to
    // look at.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    Bytes out(text.size() / 4 * 3 - padding);
    std::uint8_t* o = out.data();
    const char* in = text.data();
    const std::size_t dataChars = text.size() - padding;
    // Since '=' maps to -1 too, padding anywhere but in the counted tail fails here: "====" counts
    // two as padding and stops at its first character.
    const auto value = [&](std::size_t i) -> std::uint32_t {
        const std::int8_t v = kReverse[static_cast<unsigned char>(in[i])];
        if (v < 0) throw FormatError(in[i] == '=' ? "Invalid Base64 padding" : "Invalid Base64 character");
        return static_cast<std::uint32_t>(v);
    };
    const std::size_t fullGroups = dataChars / 4;
    for (std::size_t g = 0; g < fullGroups; ++g) {
        const std::size_t i = g * 4;
        std::uint32_t acc = value(i) << 18;  // one by one: the first bad character is the one reported
        acc |= value(i + 1) << 12;
        acc |= value(i + 2) << 6;
        acc |= value(i + 3);
        *o++ = static_cast<std::uint8_t>(acc >> 16);
        *o++ = static_cast<std::uint8_t>(acc >> 8);
        *o++ = static_cast<std::uint8_t>(acc);
    }
    const std::size_t i = fullGroups * 4;
    // The last character before the padding carries bits that no byte uses; the encoder writes them as zero.
    // Accepting other values would let "QUI=" and "QUJ=" both read as "AB".
    const auto last = [&](std::size_t at, std::uint32_t unusedBits) {
        const std::uint32_t v = value(at);
        if ((v & unusedBits) != 0) throw FormatError("Invalid Base64 trailing bits");
        return v;
    };
    // For "QUI=" the values 16, 20 and 8 make 66824; shifted right by 10 that is 65 ('A'), and by
    // 2, cut to a byte, 66 ('B').
    if (padding == 1) {  // three characters carry two bytes
        std::uint32_t acc = value(i) << 12;
        acc |= value(i + 1) << 6;
        acc |= last(i + 2, 0x3);
        *o++ = static_cast<std::uint8_t>(acc >> 10);
        *o++ = static_cast<std::uint8_t>(acc >> 2);
    } else if (padding == 2) {  // two characters carry one byte
        std::uint32_t acc = value(i) << 6;
        acc |= last(i + 1, 0xf);
        *o++ = static_cast<std::uint8_t>(acc >> 4);
    }
    return out;
}

}  // namespace virel::crypto
