#pragma once

#include "app/domain/entities/db_row.h"
#include "app/domain/entities/timestamp.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace virel {

enum class CredentialKind { password, privateKey, token };

inline constexpr std::array<CredentialKind, 3> kCredentialKinds{CredentialKind::password, CredentialKind::privateKey,
                                                                CredentialKind::token};
// The stored form: "privateKey".
QString credentialKindName(CredentialKind kind);
// "CredentialKind.privateKey"
QString credentialKindText(CredentialKind kind);
// The value whose name equals the text exactly; anything else is password.
CredentialKind parseCredentialKind(const QString& name);

// A stored secret. The secret exists here only as the vault's cipher text (Base64 payload text).
struct Credential {
    QString id;
    QString name;
    CredentialKind kind = CredentialKind::password;
    QString ciphertext;
    // The private key's passphrase, in the same cipher-text form.
    std::optional<QString> passphraseCiphertext;
    std::optional<Timestamp> createdAt;

    // Throws FormatError naming the column.
    static Credential fromMap(const DbRow& row);
    // A null createdAt is written as the current UTC time.
    DbRow toMap() const;
    static const QStringList& columns();

    friend bool operator==(const Credential&, const Credential&) = default;
};

}  // namespace virel
