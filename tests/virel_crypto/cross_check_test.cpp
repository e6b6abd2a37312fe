// Our Argon2id and AES-GCM payloads against independent implementations (Python's argon2-cffi and
// cryptography packages), so that a vault written here opens anywhere the format is implemented correctly.
#include "tests/virel_crypto/test_bytes.h"
#include "virel_crypto/src/aes_gcm.h"
#include "virel_crypto/src/base64.h"
#include "virel_crypto/src/kdf.h"
#include "virel_crypto/src/vault_labels.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace virel::crypto {
namespace {

using nlohmann::ordered_json;
using test::failureOf;

// The Debian interpreter, which has python3-cryptography and python3-argon2 (a python3 earlier on PATH may not).
QString pythonPath() {
    // The variable wins over both fallbacks and is used as it stands, so it must name an
    // interpreter that has both packages.
    const QString fromEnv = qEnvironmentVariable("VIREL_PYTHON");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// Sends all requests as one JSON array on standard input and reads one array back; callers match
// answers to requests by index. Failures are recorded without ending the test, because a function
// that returns a value cannot use ASSERT, so callers check the size themselves before they index
// the result.
ordered_json runPython(const ordered_json& requests) {
    QProcess p;
    p.start(pythonPath(), {QStringLiteral(VIREL_CROSS_CHECK_SCRIPT)});
    if (!p.waitForStarted(10000)) ADD_FAILURE() << "python3 did not start";
    const std::string in = requests.dump();
    p.write(in.data(), static_cast<qint64>(in.size()));
    // Marks the end of the input; a script that reads to end of file would otherwise wait until
    // the timeout.
    p.closeWriteChannel();
    // The two minutes cover the whole batch, since one process answers all its requests.
    p.waitForFinished(120000);
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // With exceptions turned off, unreadable output becomes a discarded value. That is not an
    // array, so the next check fails and prints the raw text.
    const ordered_json answers = ordered_json::parse(out.toStdString(), nullptr, false);
    EXPECT_TRUE(answers.is_array() && answers.size() == requests.size()) << out.toStdString();
    return answers;
}

TEST(CrossCheck, DeriveKeyEqualsArgon2idFromPython) {
    struct Row {
        // A std::string can hold a zero byte. The last row gives its length, 10, because a plain
        // literal would stop after "nul".
        std::string password;
        Bytes salt;
        std::uint32_t memory, iterations, parallelism, hashLength;
    };
    // The rows vary salts from 8 to 64 bytes, hashes from 16 to 64 bytes, and lanes from 1 to 8.
    // Argon2 counts memory in KiB, so 65536 is 64 MiB.
    const std::vector<Row> rows = {
        {"Correct-Horse-42", toBytes("0123456789abcdef"), 65536, 3, 4, 32},  // the vault parameters
        {"主密码 with blanks \xf0\x9f\x94\x91", Bytes(8, 0x07), 8192, 1, 1, 16},
        {"", Bytes(64, 0xfe), 8192, 2, 8, 64},
        {std::string("nul\0inside", 10), toBytes("saltsalt"), 9000, 1, 3, 33},
    };
    ordered_json requests = ordered_json::array();
    // Password and salt travel as Base64, since JSON text must be UTF-8 and a salt of 0xfe bytes
    // is not.
    for (const auto& r : rows) {
        requests.push_back({{"op", "argon2id"},
                            {"password", base64Encode(asBytes(r.password))},
                            {"salt", base64Encode(r.salt)},
                            {"memory", r.memory},
                            {"iterations", r.iterations},
                            {"parallelism", r.parallelism},
                            {"hashLength", r.hashLength}});
    }
    const ordered_json answers = runPython(requests);
    ASSERT_EQ(answers.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        KdfParams p;
        p.salt = rows[i].salt;
        p.memory = rows[i].memory;
        p.iterations = rows[i].iterations;
        p.parallelism = rows[i].parallelism;
        p.hashLength = rows[i].hashLength;
        const SecretBuffer key = VirelKdf().deriveKey(p, rows[i].password);
        EXPECT_EQ(base64Encode(key), answers[i]["key"].get<std::string>()) << i;
    }
}

TEST(CrossCheck, PayloadsOpenOnTheOtherSideOnlyWithTheRightAad) {
    const AesGcmBox box;
    const SecretBuffer key = SecretBuffer::random(32);
    const std::string keyB64 = base64Encode(key);
    const Bytes aad = toBytes(kVaultKeyLabel);
    const Bytes plain = toBytes("ssh-ed25519 private key \xe4\xb8\xbb");

    // Sealed here, opened in Python.
    const std::string ours = box.encrypt(key, plain, aad).encode();
    // encryptUtf8 seals without associated data, which the requests express as null.
    const std::string oursNoAad = box.encryptUtf8(key, "no aad");
    // Sealed in Python, opened here.
    ordered_json requests = ordered_json::array({
        {{"op", "open"}, {"key", keyB64}, {"payload", ours}, {"aad", base64Encode(aad)}},
        {{"op", "open"}, {"key", keyB64}, {"payload", ours}, {"aad", nullptr}},
        {{"op", "open"}, {"key", keyB64}, {"payload", ours}, {"aad", base64Encode(toBytes("virel.verify.1"))}},
        {{"op", "open"}, {"key", keyB64}, {"payload", oursNoAad}, {"aad", nullptr}},
        {{"op", "seal"}, {"key", keyB64}, {"plain", base64Encode(plain)}, {"aad", base64Encode(aad)}},
        {{"op", "seal"}, {"key", keyB64}, {"plain", base64Encode(toBytes("密码 ok"))}, {"aad", nullptr}},
    });
    // The indices below follow the order of the requests: 0 to 3 answer the opens, 4 and 5 the
    // seals.
    const ordered_json a = runPython(requests);
    ASSERT_EQ(a.size(), requests.size());
    EXPECT_EQ(a[0].value("plain", ""), base64Encode(plain));
    // InvalidTag is the exception Python's cryptography package raises for a failed tag check. If
    // the open wrongly succeeded, the missing "error" key would give the default and show up as a
    // mismatch.
    EXPECT_EQ(a[1].value("error", ""), "InvalidTag");
    EXPECT_EQ(a[2].value("error", ""), "InvalidTag");
    EXPECT_EQ(a[3].value("plain", ""), base64Encode(toBytes("no aad")));

    const std::string theirs = a[4]["payload"].get<std::string>();
    // Going through decode also checks that both sides agree on the payload's text form, not just
    // on the cipher.
    EXPECT_EQ(box.decrypt(key, EncryptedPayload::decode(theirs), aad), plain);
    EXPECT_EQ(failureOf([&] { box.decrypt(key, EncryptedPayload::decode(theirs)); }), "Auth");
    EXPECT_EQ(failureOf([&] { box.decrypt(key, EncryptedPayload::decode(theirs), toBytes("virel.vault.k2")); }),
              "Auth");
    // This payload was sealed with null associated data, as decryptUtf8 requires.
    EXPECT_EQ(box.decryptUtf8(a[5]["payload"].get<std::string>(), key), "密码 ok");
}

}  // namespace
}  // namespace virel::crypto
