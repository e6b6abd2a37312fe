#include "tests/virel_crypto/test_bytes.h"
#include "virel_crypto/src/base64.h"
#include "virel_crypto/src/utf8.h"

#include <gtest/gtest.h>

namespace virel::crypto {
namespace {

using test::failureOf;
using test::hex;

TEST(Base64, RoundTripsEveryTailLength) {
    Bytes data;
    for (int n = 0; n < 40; ++n) {
        EXPECT_EQ(base64Decode(base64Encode(data)), data) << n;
        data.push_back(static_cast<std::uint8_t>(n * 37 + 200));
    }
    EXPECT_EQ(base64Encode(toBytes("foobar")), "Zm9vYmFy");
    EXPECT_EQ(base64Encode(toBytes("fooba")), "Zm9vYmE=");
    EXPECT_EQ(base64Encode(toBytes("foob")), "Zm9vYg==");
    EXPECT_EQ(base64Encode(hex("fbff")), "+/8=");
}

TEST(Base64, RefusesWhatALenientDecoderWouldSkip) {
    struct Row {
        const char* text;
        const char* failure;
    };
    const Row rows[] = {
        {"Zm9v YmFy", "Format: Invalid Base64 length"},
        {"Zm9v\nYmE=", "Format: Invalid Base64 length"},
        {"Zm9vYmE", "Format: Invalid Base64 length"},
        {"Zm9-YmFy", "Format: Invalid Base64 character"},  // URL-safe alphabet
        {"Zm9_YmFy", "Format: Invalid Base64 character"},
        {"Zm9v YmE", "Format: Invalid Base64 character"},
        {"Zm9v*mFy", "Format: Invalid Base64 character"},
        {"Zm=vYmFy", "Format: Invalid Base64 padding"},
        {"Zm9vY===", "Format: Invalid Base64 padding"},
        {"====", "Format: Invalid Base64 padding"},
        {"Zm9v\xc3\xa9mFy", "Format: Invalid Base64 length"},
        {"Zm9\xc3\xa9mFy", "Format: Invalid Base64 character"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(failureOf([&] { base64Decode(r.text); }), r.failure) << r.text;
    }
    EXPECT_TRUE(base64Decode("").empty());
}

// Two texts never read as the same bytes: the bits of the last character that no byte uses must be zero, as
// the encoder writes them. "QUI=" is "AB"; "QUJ=" carries the same bytes with a stray low bit.
TEST(Base64, RefusesNonZeroUnusedBitsInTheLastCharacter) {
    EXPECT_EQ(base64Decode("QUI="), toBytes("AB"));
    EXPECT_EQ(base64Decode("QQ=="), toBytes("A"));
    for (const char* text : {"QUJ=", "QUK=", "QUL=", "QR==", "QZ==", "Qf==", "Zm9vYmF=", "Zm9vYh=="}) {
        EXPECT_EQ(failureOf([&] { base64Decode(text); }), "Format: Invalid Base64 trailing bits") << text;
    }
    // Every text the decoder accepts is the one the encoder writes for its bytes.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (char a : alphabet) {
        for (char b : alphabet) {
            for (const std::string& text : {std::string{'Q', 'U', a, '='}, std::string{a, b, '=', '='}}) {
                try {
                    EXPECT_EQ(base64Encode(base64Decode(text)), text);
                } catch (const FormatError&) {
                }
            }
        }
    }
}

TEST(Utf8, AcceptsWellFormedAndRefusesEveryMalformedShape) {
    const std::pair<const char*, bool> rows[] = {
        {"", true},
        {"plain ascii", true},
        {"\xe4\xb8\xbb\xe5\xaf\x86\xe7\xa0\x81", true},  // 主密码
        {"\xf0\x9f\x94\x91", true},                      // U+1F511
        {"\xf4\x8f\xbf\xbf", true},                      // U+10FFFF
        {"\xed\x9f\xbf", true},                          // U+D7FF
        {"\x80", false},                                 // lone continuation
        {"\xc3", false},                                 // truncated
        {"\xc0\xaf", false},                             // overlong '/'
        {"\xe0\x80\xaf", false},                         // overlong
        {"\xf0\x80\x80\xaf", false},                     // overlong
        {"\xed\xa0\x80", false},                         // surrogate U+D800
        {"\xf4\x90\x80\x80", false},                     // above U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\xff", false},
        {"ok\xe4\xb8", false},  // cut in the middle of a character
    };
    for (const auto& [text, valid] : rows) {
        EXPECT_EQ(isValidUtf8(asBytes(text)), valid) << test::toHex(asBytes(text));
        EXPECT_EQ(failureOf([&] { decodeUtf8(asBytes(text)); }), valid ? "ok" : "Format: Invalid UTF-8");
    }
}

}  // namespace
}  // namespace virel::crypto
