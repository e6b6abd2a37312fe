#pragma once

#include <QString>

namespace virel {

// Text from UTF-8 exactly as the bytes say, a leading byte-order mark (U+FEFF) included: QString::fromUtf8
// drops it, and a value shown, compared or sent back as a row's key would no longer be the server's.
// Malformed bytes become U+FFFD, as with QString::fromUtf8.
QString textFromUtf8(const char* data, qsizetype size);

}  // namespace virel
