#include "app/core/errors/host_key_changed_exception.h"
#include "app/data/adapters/ssh/host_key_fingerprint.h"
#include "app/data/adapters/ssh/host_key_verdict.h"
#include "app/data/adapters/ssh/sftp_entry.h"
#include "app/data/adapters/ssh/sftp_transfer_task.h"
#include "app/data/adapters/ssh/ssh_private_keys.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace virel {
namespace {

SftpEntry entry(const QString& name, std::optional<quint32> mode, bool isDir = false, bool isLink = false) {
    SftpEntry e;
    e.name = name;
    e.mode = mode;
    e.isDir = isDir;
    e.isLink = isLink;
    return e;
}

TEST(SftpEntryTest, ModeLabelAndOctalMode) {
    struct Row {
        SftpEntry e;
        const char* label;
        const char* octal;
    };
    const Row rows[] = {
        {entry("d", S_IFDIR | 0755, true), "drwxr-xr-x", "755"},
        {entry("f", S_IFREG | 0644), "-rw-r--r--", "644"},
        {entry("suid", S_IFREG | S_ISUID | 0755), "-rwxr-xr-x", "755"},
        {entry("sticky", S_IFDIR | S_ISVTX | 0777, true), "drwxrwxrwx", "777"},
        {entry("o", S_IFREG | 07), "-------rwx", "007"},
        {entry("none", 0), "----------", "000"},
        // A link wins over a directory type.
        {entry("l", S_IFLNK | 0777, true, true), "lrwxrwxrwx", "777"},
        {entry("unknown", std::nullopt), "-?????????", "----"},
        {entry("unknown-dir", std::nullopt, true), "d?????????", "----"},
        {entry("group", S_IFREG | 0070), "----rwx---", "070"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.e.modeLabel().toStdString(), r.label) << r.e.name.toStdString();
        EXPECT_EQ(r.e.octalMode().toStdString(), r.octal) << r.e.name.toStdString();
    }
}

TEST(SftpEntryTest, ExtensionAndHidden) {
    struct Row {
        SftpEntry e;
        const char* extension;
        bool hidden;
    };
    const Row rows[] = {
        {entry("Archive.TAR.GZ", S_IFREG | 0644), "gz", false},
        {entry(".bashrc", S_IFREG | 0644), "", true},
        {entry("trailing.", S_IFREG | 0644), "", false},
        {entry("plain", S_IFREG | 0644), "", false},
        {entry(".hidden.txt", S_IFREG | 0644), "txt", true},
        {entry("site.conf", S_IFDIR | 0755, true), "", false},
        {entry("link.sh", S_IFLNK | 0777, false, true), "", false},
        {entry("a.B", std::nullopt), "b", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.e.extension().toStdString(), r.extension) << r.e.name.toStdString();
        EXPECT_EQ(r.e.isHidden(), r.hidden) << r.e.name.toStdString();
    }
}

TEST(HostKeyFingerprintTest, MatchesSshKeygen) {
    // Public keys and the fingerprints `ssh-keygen -lf` printed for them.
    struct Row {
        const char* blobBase64;
        const char* fingerprint;
    };
    const Row rows[] = {
        {"AAAAC3NzaC1lZDI1NTE5AAAAIBIjV9zKZ8VdTrLkegAm4GQeo21msutqcfwT1P1RzTrO",
         "SHA256:PWspbrwBPCVWzqv/QrJyKn3vTvbKJx9sKL+4JsL4o70"},
        {"AAAAB3NzaC1yc2EAAAADAQABAAAAgQDBNIcUUkxvFK70CkdEtBBkmYKr/5O6OgDtESASosKA1e7RztSRncPe1+YHz00KLOe38NLU0MIfiVkg"
         "J4PJ5c6vZvBny2rKADkTbjYeuhkKZ7FVfIfVq+tP+V1iwo0ThzTswh5DZowkFCDKIcYFq7hNk54Q8XXgS+H/vWnqdjrgOw==",
         "SHA256:6rCnNcwTCdWtUE7H6ji2SH/1FKgOGMbQqNJCeXLA4uU"},
    };
    for (const Row& r : rows) {
        const QString fp = hostKeyFingerprint(QByteArray::fromBase64(r.blobBase64));
        EXPECT_EQ(fp.toStdString(), r.fingerprint);
        EXPECT_EQ(fp.size(), 7 + 43);
    }
}

TEST(HostKeyChangedExceptionTest, CarriesTheNewFingerprint) {
    const HostKeyChangedException e(QStringLiteral("SHA256:new"));
    EXPECT_EQ(e.fingerprint(), QStringLiteral("SHA256:new"));
    EXPECT_EQ(e.message(), QStringLiteral("SSH 主机指纹已变更: SHA256:new"));
    EXPECT_TRUE(e.hasCode(QStringLiteral("host_key_changed")));
    EXPECT_EQ(e.text(), QStringLiteral("VirelException(host_key_changed): SSH 主机指纹已变更: SHA256:new"));
}

TEST(HostKeyVerdictTest, TrustRules) {
    SshHostKey trusted;
    trusted.host = QStringLiteral("h");
    trusted.port = 22;
    trusted.fingerprint = QStringLiteral("SHA256:old");
    const std::optional<SshHostKey> none;
    struct Row {
        const char* what;
        std::optional<SshHostKey> stored;
        const char* seen;
        bool replace;
        const char* approved;
        HostKeyVerdict expected;
    };
    const Row rows[] = {
        {"first contact", none, "SHA256:a", false, "", HostKeyVerdict::firstSeen},
        {"same key", trusted, "SHA256:old", false, "", HostKeyVerdict::known},
        {"other key", trusted, "SHA256:new", false, "", HostKeyVerdict::changed},
        {"fingerprints compare case-sensitively", trusted, "SHA256:OLD", false, "", HostKeyVerdict::changed},
        {"replace with the approved key", trusted, "SHA256:new", true, "SHA256:new", HostKeyVerdict::replaced},
        {"replace, but yet another key shows", trusted, "SHA256:third", true, "SHA256:new", HostKeyVerdict::changed},
        {"replace, server back on the trusted key", trusted, "SHA256:old", true, "SHA256:new", HostKeyVerdict::known},
        {"replace after the trusted key went", none, "SHA256:new", true, "SHA256:new", HostKeyVerdict::firstSeen},
        {"replace after the trusted key went, other key", none, "SHA256:x", true, "SHA256:new",
         HostKeyVerdict::changed},
        {"replace without an approved key trusts nothing new", trusted, "SHA256:new", true, "",
         HostKeyVerdict::changed},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(judgeHostKey(r.stored, QString::fromLatin1(r.seen), r.replace, QString::fromLatin1(r.approved)),
                  r.expected)
            << r.what;
    }
}

TEST(SftpTransferTaskTest, StartValues) {
    auto a =
        SftpTransferTask::create(SftpTransferKind::download, QStringLiteral("a.txt"), QStringLiteral("/srv/a.txt"));
    auto b = SftpTransferTask::create(SftpTransferKind::upload, QStringLiteral("b"), QStringLiteral("/b"));
    EXPECT_EQ(a->status, SftpTransferStatus::queued);
    EXPECT_EQ(a->progress, 0);
    EXPECT_EQ(a->bytesDone, 0);
    EXPECT_FALSE(a->totalBytes);
    EXPECT_FALSE(a->cancelRequested);
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(a->id.size(), 36);
    EXPECT_EQ(a->id[14], QLatin1Char('4'));  // version 4
}

TEST(PrivateKeyTextTest, BlocksAndEncryption) {
    const QByteArray two =
        "junk before\n-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n"
        "between\r\n-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-256-CBC,00\n\nBBBB\n"
        "-----END RSA PRIVATE KEY-----";
    const QList<QByteArray> blocks = pemBlocks(two);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_TRUE(blocks[0].startsWith("-----BEGIN OPENSSH"));
    EXPECT_TRUE(blocks[0].endsWith("-----END OPENSSH PRIVATE KEY-----\n"));
    EXPECT_FALSE(isEncryptedKeyBlock(blocks[0]));
    EXPECT_TRUE(isEncryptedKeyBlock(blocks[1]));
    EXPECT_TRUE(
        isEncryptedKeyBlock("-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n"));
    EXPECT_FALSE(isEncryptedKeyBlock("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
    EXPECT_TRUE(pemBlocks("no key here").isEmpty());
}

TEST(PrivateKeyTextTest, NoKeyIsRefused) {
    try {
        importPrivateKeys("not a key", std::nullopt);
        FAIL() << "expected a failure";
    } catch (const VirelException& e) {
        EXPECT_TRUE(e.hasCode(QStringLiteral("ssh_key_invalid"))) << e.text().toStdString();
    }
}

}  // namespace
}  // namespace virel
