#pragma once

#include "virel_crypto/src/bytes.h"

#include <string>

namespace virel::crypto {

// True when the bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool isValidUtf8(ByteView bytes);

// The bytes as text; malformed UTF-8 fails with FormatError instead of being replaced by U+FFFD, so a damaged
// secret is never handed on as a different one.
std::string decodeUtf8(ByteView bytes);

}  // namespace virel::crypto
