#pragma once

#include "app/domain/entities/credential.h"

#include <QString>

#include <optional>

namespace virel {

// A credential decrypted for one connect and dropped right after it; never stored or logged.
struct DecryptedSecret {
    CredentialKind kind = CredentialKind::password;
    // A password, the PEM text of one or more private keys, or a token.
    QString secret;
    // The private key's passphrase; none when the key is not encrypted.
    std::optional<QString> passphrase;
};

}  // namespace virel
