// Damaged, foreign and crafted backup files, each refused with its own error before the vault is touched: the
// receiving vault's every table (its vault row included) stays byte for byte as it was.

#include "app/application/backup/encrypted_backup.h"

#include "app/core/errors/virel_exception.h"
#include "tests/application/backup/backup_test_vault.h"
#include "tests/support/log_history.h"
#include "tests/support/temp_app_support.h"
#include "virel_crypto/src/secure_random.h"
#include "virel_crypto/src/vault_labels.h"

#include <gtest/gtest.h>

#include <functional>

namespace virel::test {
namespace {

using Json = nlohmann::ordered_json;

// What a case starts from: the outer object of A's file, A's key (to craft payloads that open), and the box.
struct Craft {
    Json outer;
    BackupKey key;
    crypto::AesGcmBox box;

    // Opens the payload with A's data key and the same label that sealed uses; a different key or
    // label would fail authentication.
    Json inner() const {
        const crypto::Bytes plain = box.decrypt(*key, crypto::EncryptedPayload::fromJson(outer["payload"]),
                                                crypto::asBytes(crypto::kBackupLabel));
        return Json::parse(plain.begin(), plain.end());
    }
    // The outer object with the inner object sealed anew under A's key.
    QByteArray sealed(const Json& inner) const {
        // Changes a copy, because one Craft serves all cases and its outer object is imported
        // untouched at the end. The new seal authenticates, so a changed inner object gets as far
        // as the checks on its content.
        Json copy = outer;
        copy["payload"] =
            box.encrypt(*key, crypto::asBytes(inner.dump()), crypto::asBytes(crypto::kBackupLabel)).toJson();
        return QByteArray::fromStdString(copy.dump());
    }
    // Nothing is sealed again here, so a payload changed in the outer object keeps its old tag and
    // fails authentication.
    QByteArray text(const Json& changed) const { return QByteArray::fromStdString(changed.dump()); }
};

// The Base64 field with its first character changed to another valid one: other bytes, same length.
void flipFirst(Json& field) {
    std::string value = field.get<std::string>();
    // The first Base64 character holds the top six bits of the first byte, so a change always
    // reaches the decoded data; the last character may carry unused bits. 'A' becomes 'B',
    // anything else becomes 'A'.
    value[0] = value[0] == 'A' ? 'B' : 'A';
    field = value;
}

// One row of the table: file builds the bytes to import from the original export, and password is
// the answer given if the import asks for the key of another vault.
struct TamperCase {
    const char* name;
    std::function<QByteArray(const Craft&)> file;
    std::optional<QString> password;
    QString expected;  // the error's text, or its start when it ends in "..."
};

// An empty file and one that is too large share this text.
const QString kSize = QStringLiteral("Bad state: 备份文件过大或为空（上限 64 MB）");
// A changed byte and a wrong key look alike to AES-GCM, so several different cases expect this
// same text.
const QString kAuth = QStringLiteral("AES-GCM authentication failed");
const QString kVersion = QStringLiteral("Bad state: Unsupported backup version");

// Apart from the two size cases, each row departs from a valid import in one point, so the error
// can be put down to it. outerWith edits the readable outer object and leaves the payload's seal
// alone; innerWith decrypts, edits and seals again, so that the edit passes authentication.
QList<TamperCase> tamperCases() {
    const auto outerWith = [](std::function<void(Json&)> change) {
        // The change is captured by value, because the returned function outlives this call inside
        // the list.
        return [change](const Craft& c) {
            Json outer = c.outer;
            change(outer);
            return c.text(outer);
        };
    };
    const auto innerWith = [](std::function<void(Json&)> change) {
        return [change](const Craft& c) {
            Json inner = c.inner();
            change(inner);
            return c.sealed(inner);
        };
    };
    // 67108865 is 64 * 1024 * 1024 + 1, the smallest size over the limit. The version rows show
    // that the text "1" and the number 1.5 are not converted to 1. Without vaultMeta the file
    // offers nothing to unlock with the password, so a failed authentication is expected.
    return {
        {"empty", [](const Craft&) { return QByteArray(); }, kRight, kSize},
        {"one byte over 64 MiB", [](const Craft&) { return QByteArray(67108865, ' '); }, kRight, kSize},
        {"cut in half",
         [](const Craft& c) {
             // Half of the object lacks its closing brace and cannot be parsed. The parser's own
             // detail follows the fixed start of the message, so the expected text ends in dots.
             const QByteArray whole = c.text(c.outer);
             return whole.left(whole.size() / 2);
         },
         kRight, QStringLiteral("FormatException: Invalid backup JSON: ...")},
        {"nonce changed", outerWith([](Json& o) { flipFirst(o["payload"]["n"]); }), kRight, kAuth},
        {"cipher text changed", outerWith([](Json& o) { flipFirst(o["payload"]["c"]); }), kRight, kAuth},
        {"tag changed", outerWith([](Json& o) { flipFirst(o["payload"]["m"]); }), kRight, kAuth},
        {"magic VIRELBAX", outerWith([](Json& o) { o["magic"] = "VIRELBAX"; }), kRight,
         QStringLiteral("Bad state: Invalid backup magic")},
        {"version 2", outerWith([](Json& o) { o["version"] = 2; }), kRight, kVersion},
        {"version \"1\"", outerWith([](Json& o) { o["version"] = "1"; }), kRight, kVersion},
        {"version 1.5", outerWith([](Json& o) { o["version"] = 1.5; }), kRight, kVersion},
        {"version missing", outerWith([](Json& o) { o.erase("version"); }), kRight, kVersion},
        {"payload a text", outerWith([](Json& o) { o["payload"] = "abc"; }), kRight,
         QStringLiteral("TypeError: backup payload is not an object")},
        {"inner magic wrong", innerWith([](Json& i) { i["magic"] = "VIRELBAX"; }), kRight,
         QStringLiteral("Bad state: Invalid inner backup")},
        {"table missing", innerWith([](Json& i) { i["tables"].erase("ssh_host_keys"); }), kRight,
         QStringLiteral("TypeError: backup table ssh_host_keys is missing or not a list")},
        {"row value true", innerWith([](Json& i) { i["tables"]["assets"][1]["port"] = true; }), kRight,
         QStringLiteral("TypeError: backup value of assets.port is not a text, number or null")},
        {"row value an object", innerWith([](Json& i) { i["tables"]["tags"][0]["color"] = Json::object(); }), kRight,
         QStringLiteral("TypeError: backup value of tags.color is not a text, number or null")},
        {"wrong password", [](const Craft& c) { return c.text(c.outer); }, QStringLiteral("Nope-horse-42"), kAuth},
        {"wrapped data key changed", outerWith([](Json& o) { flipFirst(o["vaultMeta"]["wrappedDataKey"]["c"]); }),
         kRight, kAuth},
        {"foreign file without vaultMeta", outerWith([](Json& o) { o.erase("vaultMeta"); }), kRight, kAuth},
        {"a credential sealed under a third key", innerWith([](Json& i) {
             // The payload as a whole still authenticates; only this one field does not open with
             // A's data key. The case shows that the import checks credential secrets too, not
             // just the payload around them.
             const crypto::Bytes third = crypto::randomBytes(32);
             i["tables"]["credentials"][1]["passphrase_ciphertext"] = crypto::AesGcmBox().encryptUtf8(third, "x");
         }),
         kRight, kAuth},
    };
}

class BackupTamperTest : public AppSupportTest {};

// Exports vault A once, derives every bad file from that export and imports each into B. B is
// never reset between cases, so one import that wrote something would show in the comparison with
// the first dump.
TEST_F(BackupTamperTest, EveryDamagedOrForeignFileIsRefusedWithTheVaultUnchanged) {
    requireKeyring();
    TestVault a(support.root() + QStringLiteral("/a"), kRight);
    a.seed();
    const QString original = support.root() + QStringLiteral("/a.virelbak");
    await(a.backup->exportTo(original, a.key()));
    const Craft craft{Json::parse(fileBytes(original).toStdString()), a.key(), {}};

    // B has rows of its own, among them a tag of the same name as one of A's.
    TestVault b(support.root() + QStringLiteral("/b"), kWrong);
    b.exec(QStringLiteral("INSERT INTO tags VALUES ('bt','prod','#123456')"));
    // Referenced rows go in first: the credential before the host that names it, the host and the
    // tag before the row that links them.
    b.exec(QStringLiteral("INSERT INTO credentials VALUES ('bc','mine','password',?,NULL,'2026-03-01T00:00:00Z')"),
           {b.seal(QStringLiteral("b-secret"))});
    b.exec(
        QStringLiteral("INSERT INTO assets(id,name,type,created_at,updated_at,credential_id) VALUES "
                       "('ba','b-host','host','2026-03-01T00:00:00Z','2026-03-01T00:00:00Z','bc')"));
    b.exec(QStringLiteral("INSERT INTO asset_tags VALUES ('ba','bt')"));
    const QString before = b.dump();

    const QString path = support.root() + QStringLiteral("/case.virelbak");
    for (const TamperCase& c : tamperCases()) {
        // The checks below do not say which case they belong to; the trace adds its name to each
        // failure.
        SCOPED_TRACE(c.name);
        writeBytes(path, c.file(craft));
        // Every case uses the same path, so an entry left from an earlier one would be counted
        // again.
        clearLogHistory();
        const QString outcome = importOutcome(b, path, c.password);
        // chopped(3) removes just the dots, and the rest must match the start of the outcome.
        if (c.expected.endsWith(QStringLiteral("..."))) {
            EXPECT_TRUE(outcome.startsWith(c.expected.chopped(3))) << outcome.toStdString();
        } else {
            EXPECT_EQ(outcome, c.expected);
        }
        EXPECT_EQ(b.dump(), before);
        EXPECT_EQ(countLogged(QStringLiteral("Backup imported from ") + path), 0);
    }

    // The untouched file still goes in, so each refusal above was its own case's.
    writeBytes(path, craft.text(craft.outer));
    EXPECT_EQ(importOutcome(b, path, kRight), QStringLiteral("ok"));
    // Beyond the "ok", B's own credential must still be there after the import and still open
    // under B's data key.
    EXPECT_EQ(b.open(await(b.db->select(QStringLiteral("SELECT ciphertext FROM credentials WHERE id = 'bc'")))
                         .first()
                         .value("ciphertext")
                         .toString()),
              QStringLiteral("b-secret"));
}

}  // namespace
}  // namespace virel::test
