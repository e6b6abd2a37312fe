/*
 * Maps a credential between its entity and its row, and its kind between enum value and stored
 * name. The secret fields pass through as cipher text; nothing here encrypts or decrypts.
 */
#include "app/domain/entities/credential.h"

#include "app/core/text/enum_names.h"
#include "app/domain/entities/row_fields.h"

namespace virel {
namespace {

constexpr const char* kCredentialEntity = "Credential";
// The names stand in the order of the CredentialKind values; a new kind has to take the same place
// in both.
const char* const kCredentialKindNames[] = {"password", "privateKey", "token"};

}  // namespace

QString credentialKindName(CredentialKind kind) { return enumName(kCredentialKindNames, kind); }

QString credentialKindText(CredentialKind kind) { return QStringLiteral("CredentialKind.") + credentialKindName(kind); }

CredentialKind parseCredentialKind(const QString& name) {
    // Reading is lenient and saving makes it permanent: a row with kind "apiKey" loads as
    // password, and toMap then writes "password". A null kind still throws in fromMap.
    return enumFromName<CredentialKind>(kCredentialKindNames, name).value_or(CredentialKind::password);
}

Credential Credential::fromMap(const DbRow& row) {
    using namespace rowfields;
    Credential c;
    c.id = requireText(row, kCredentialEntity, "id");
    c.name = requireText(row, kCredentialEntity, "name");
    c.kind = parseCredentialKind(requireText(row, kCredentialEntity, "kind"));
    c.ciphertext = requireText(row, kCredentialEntity, "ciphertext");
    c.passphraseCiphertext = optionalText(row, kCredentialEntity, "passphrase_ciphertext");
    // Unparseable text gives nullopt, for which toMap writes the current time.
    c.createdAt = optionalDate(row, kCredentialEntity, "created_at");
    return c;
}

DbRow Credential::toMap() const {
    using namespace rowfields;
    DbRow row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("name"), name);
    row.insert(QStringLiteral("kind"), credentialKindName(kind));
    row.insert(QStringLiteral("ciphertext"), ciphertext);
    row.insert(QStringLiteral("passphrase_ciphertext"), orNull(passphraseCiphertext));
    row.insert(QStringLiteral("created_at"), dateOrNow(createdAt));
    return row;
}

const QStringList& Credential::columns() {
    static const QStringList c{"id", "name", "kind", "ciphertext", "passphrase_ciphertext", "created_at"};
    return c;
}

}  // namespace virel
