#pragma once

#include <exception>
#include <string>

namespace virel::crypto {

// Every failure of the crypto library. what() is the text a screen shows; message() is the bare message that
// callers compare (for example "Invalid nonce").
class CryptoError : public std::exception {
  public:
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return text_.c_str(); }

  protected:
    CryptoError(std::string prefix, std::string message)
        : message_(std::move(message)), text_(std::move(prefix) + message_) {}

  private:
    std::string message_;
    std::string text_;
};

// Malformed stored data: Base64, UTF-8, JSON, sizes out of bounds.
class FormatError : public CryptoError {
  public:
    explicit FormatError(std::string message) : CryptoError("FormatException: ", std::move(message)) {}
};

// Stored data of the wrong JSON type (an array where an object belongs, a number where a text belongs).
class TypeError : public CryptoError {
  public:
    explicit TypeError(std::string message) : CryptoError("TypeError: ", std::move(message)) {}
};

// A result that contradicts the vault's own invariants (the verifier opened but holds another text).
class StateError : public CryptoError {
  public:
    explicit StateError(std::string message) : CryptoError("Bad state: ", std::move(message)) {}
};

// A caller passed a key, nonce or parameter the primitive cannot take.
class ArgumentError : public CryptoError {
  public:
    explicit ArgumentError(std::string message) : CryptoError("Invalid argument(s): ", std::move(message)) {}
};

// The GCM tag did not match: wrong key, wrong associated data, or altered nonce, cipher text or tag.
class AuthenticationError : public CryptoError {
  public:
    AuthenticationError() : CryptoError("", "AES-GCM authentication failed") {}
};

// The platform's crypto facility itself failed (allocation, random source, unsupported algorithm).
class FacilityError : public CryptoError {
  public:
    explicit FacilityError(std::string message) : CryptoError("Crypto failure: ", std::move(message)) {}
};

}  // namespace virel::crypto
