#pragma once

#include "virel_crypto/src/bytes.h"
#include "virel_crypto/src/secret_buffer.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace virel {

// Thin bridges between Qt's types and the crypto library's std types.

inline crypto::ByteView asByteView(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

inline QString fromStdUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A password or other secret text as UTF-8 inside a SecretBuffer; the temporary QByteArray is wiped. The
// QString itself is the caller's to clear.
crypto::SecretBuffer secretUtf8(const QString& text);

// Overwrites the characters of a text this code alone holds, then empties it. A text still shared with another
// copy is only let go: writing to it would detach and wipe a fresh copy, not the shared one.
void wipeText(QString& text);

// wipeText for bytes: overwrites them when this code alone holds them, then empties the array.
void wipeBytes(QByteArray& bytes);

// Overwrites the bytes of a secret text in place; its length stays.
void cleanse(std::string& text);

inline std::string_view asStringView(const crypto::SecretBuffer& secret) {
    return {reinterpret_cast<const char*>(secret.data()), secret.size()};
}

}  // namespace virel
