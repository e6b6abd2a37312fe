#pragma once

#include "virel_crypto/src/bytes.h"

#include <string>
#include <string_view>

namespace virel::crypto {

// Standard alphabet with padding (RFC 4648 section 4).
std::string base64Encode(ByteView bytes);

// The strict reverse of base64Encode: only the standard alphabet, a length that is a multiple of four and
// padding only at the end. Anything else (blanks, line breaks, URL-safe letters, stray characters) fails
// with FormatError instead of being skipped, so two different texts never read as the same bytes by
// accident and damaged stored data is reported rather than half-read.
Bytes base64Decode(std::string_view text);

}  // namespace virel::crypto
