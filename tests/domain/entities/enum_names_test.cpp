/*
 * Pins the text forms of the asset, credential and session enums. Asset types and credential kinds
 * are parsed leniently: a text that is no exact name gives a default, note or password. Session
 * kinds are parsed strictly and give an empty optional instead. The Text functions carry the
 * enum's own name in front, and for asset types that long form does not parse back.
 */
#include "app/domain/entities/asset.h"
#include "app/domain/entities/credential.h"
#include "app/domain/entities/session_meta.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(EnumNamesTest, AssetTypeParsesExactNamesOnly) {
    const struct {
        const char* name;
        AssetType type;
    } cases[] = {
        {"host", AssetType::host},
        {"mysql", AssetType::mysql},
        {"postgres", AssetType::postgres},
        {"redis", AssetType::redis},
        {"note", AssetType::note},
        {"baota", AssetType::baota},
        {"ssh", AssetType::note},
        {"", AssetType::note},
        {"Host", AssetType::note},
        {" host", AssetType::note},
        {"AssetType.host", AssetType::note},
    };
    for (const auto& c : cases) EXPECT_EQ(parseAssetType(QString::fromLatin1(c.name)), c.type) << c.name;
    // Round trip over kAssetTypes: a type added to that list with a name the parser does not know
    // fails here.
    for (AssetType t : kAssetTypes) EXPECT_EQ(parseAssetType(assetTypeName(t)), t);
    EXPECT_EQ(assetTypeText(AssetType::baota), "AssetType.baota");
}

TEST(EnumNamesTest, CredentialKindParsesExactNamesOnly) {
    const struct {
        const char* name;
        CredentialKind kind;
    } cases[] = {
        {"password", CredentialKind::password},   {"privateKey", CredentialKind::privateKey},
        {"token", CredentialKind::token},         {"Token", CredentialKind::password},
        {"privatekey", CredentialKind::password}, {"", CredentialKind::password},
    };
    for (const auto& c : cases) EXPECT_EQ(parseCredentialKind(QString::fromLatin1(c.name)), c.kind) << c.name;
    EXPECT_EQ(credentialKindText(CredentialKind::privateKey), "CredentialKind.privateKey");
}

TEST(EnumNamesTest, SessionKindNames) {
    // Must list the names in the order of kSessionKinds and grow with it, since the loop runs to
    // that list's size and uses the same index here.
    const char* const names[] = {"ssh", "sftp", "mysql", "postgres", "redis"};
    for (size_t i = 0; i < kSessionKinds.size(); ++i) {
        EXPECT_EQ(sessionKindName(kSessionKinds[i]), names[i]);
        EXPECT_EQ(tryParseSessionKind(names[i]), kSessionKinds[i]);
    }
    EXPECT_EQ(sessionKindText(SessionKind::sftp), "SessionKind.sftp");
    EXPECT_FALSE(tryParseSessionKind("SSH").has_value());
}

}  // namespace
}  // namespace virel
