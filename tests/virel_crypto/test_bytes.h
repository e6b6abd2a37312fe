/*
 * Helpers for the crypto tests that turn hex text into bytes and back, and turn the outcome of a
 * call into a short string to compare in one line.
 */
#pragma once

#include "virel_crypto/src/bytes.h"
#include "virel_crypto/src/crypto_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

namespace virel::crypto::test {

inline Bytes hex(std::string_view h) {
    Bytes out;
    // An odd last digit is dropped, and i + 1 < size also holds for empty text, where size - 1
    // would wrap around.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

inline std::string toHex(ByteView b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (auto c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// What a call failed with: "Format: <message>", "Type", "State: <message>", "Auth", "Argument", or "ok".
inline std::string failureOf(const std::function<void()>& f) {
    // Handlers are tried in order, so std::exception has to stay last or it would catch types
    // derived from it.
    try {
        f();
    } catch (const AuthenticationError&) {
        return "Auth";
    } catch (const FormatError& e) {
        return "Format: " + e.message();
    } catch (const TypeError&) {
        return "Type";
    } catch (const StateError& e) {
        return "State: " + e.message();
    } catch (const ArgumentError&) {
        return "Argument";
    } catch (const std::exception& e) {
        return std::string("other: ") + typeid(e).name() + " " + e.what();
    }
    return "ok";
}

}  // namespace virel::crypto::test
