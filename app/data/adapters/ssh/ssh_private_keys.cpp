#include "app/data/adapters/ssh/ssh_private_keys.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/secrets/crypto_conversions.h"
#include "app/data/adapters/ssh/ssh_errors.h"

#include <QScopeGuard>
#include <QtEndian>

namespace virel {
namespace {

const QByteArray kBegin = QByteArrayLiteral("-----BEGIN ");
const QByteArray kEnd = QByteArrayLiteral("-----END ");

bool isOpenSshEncrypted(const QByteArray& block) {
    // The body is Base64 of: "openssh-key-v1\0", then the cipher name as a length-prefixed string.
    const qsizetype bodyStart = block.indexOf('\n');
    const qsizetype bodyEnd = block.lastIndexOf(kEnd);
    if (bodyStart < 0 || bodyEnd <= bodyStart) return false;
    // An unencrypted key's private half is in these copies: they are wiped, whichever way this returns.
    QByteArray body = block.mid(bodyStart + 1, bodyEnd - bodyStart - 1);
    QByteArray raw = QByteArray::fromBase64(body);
    const auto wipe = qScopeGuard([&] {
        wipeBytes(body);
        wipeBytes(raw);
    });
    static const QByteArray kMagic("openssh-key-v1\0", 15);
    if (!raw.startsWith(kMagic) || raw.size() < kMagic.size() + 4) return false;
    const quint32 length = qFromBigEndian<quint32>(raw.constData() + kMagic.size());
    const QByteArray cipher = raw.mid(kMagic.size() + 4, length);
    return cipher != "none";
}

// The white space QByteArray::trimmed removes.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int noPassphrase(const char*, char*, size_t, int, int, void*) { return -1; }

bool hasUsablePublicKey(ssh_key key) {
    ssh_key pub = nullptr;
    if (ssh_pki_export_privkey_to_pubkey(key, &pub) != SSH_OK || !pub) return false;
    SshKeyPtr owned(pub);
    char* base64 = nullptr;
    const bool ok = ssh_pki_export_pubkey_base64(pub, &base64) == SSH_OK && base64 && *base64;
    ssh_string_free_char(base64);
    return ok;
}

}  // namespace

QList<QByteArray> pemBlocks(const QByteArray& text) {
    QList<QByteArray> blocks;
    qsizetype from = 0;
    for (;;) {
        const qsizetype begin = text.indexOf(kBegin, from);
        if (begin < 0) break;
        const qsizetype end = text.indexOf(kEnd, begin);
        if (end < 0) break;
        qsizetype lineEnd = text.indexOf('\n', end);
        if (lineEnd < 0) lineEnd = text.size();
        // Built in one buffer, without intermediate copies of the key text that nobody could wipe.
        qsizetype last = lineEnd;
        while (last > begin && isBlank(text.at(last - 1))) --last;
        QByteArray block;
        block.reserve(last - begin + 1);
        block.append(text.constData() + begin, last - begin);
        block.append('\n');
        blocks.append(std::move(block));
        from = lineEnd;
    }
    return blocks;
}

bool isEncryptedKeyBlock(const QByteArray& block) {
    if (block.startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----")) return true;
    if (block.contains("Proc-Type: 4,ENCRYPTED")) return true;
    if (block.startsWith("-----BEGIN OPENSSH PRIVATE KEY-----")) return isOpenSshEncrypted(block);
    return false;
}

std::vector<SshKeyPtr> importPrivateKeys(const QByteArray& pemText, const std::optional<QByteArray>& passphrase) {
    QList<QByteArray> blocks = pemBlocks(pemText);
    // The blocks are copies of the key text: they are wiped, whichever way this returns.
    const auto wipe = qScopeGuard([&blocks] {
        for (QByteArray& block : blocks) wipeBytes(block);
    });
    std::vector<SshKeyPtr> keys;
    for (const QByteArray& block : blocks) {
        if (!block.contains("PRIVATE KEY-----")) continue;
        ssh_key raw = nullptr;
        // Without a passphrase the key reader must be told there is none: left alone, OpenSSL would prompt for
        // one on the process's terminal and block the thread.
        const int rc = ssh_pki_import_privkey_base64(block.constData(), passphrase ? passphrase->constData() : nullptr,
                                                     passphrase ? nullptr : &noPassphrase, nullptr, &raw);
        SshKeyPtr key(raw);
        if (rc != SSH_OK || !key) {
            if (isEncryptedKeyBlock(block)) {
                throw VirelException(passphrase && !passphrase->isEmpty() ? QStringLiteral("私钥口令错误")
                                                                          : QStringLiteral("私钥已加密，需要口令"),
                                     sshcode::keyPassphrase);
            }
            throw VirelException(QStringLiteral("无法读取私钥（格式不受支持或内容损坏）"), sshcode::keyInvalid);
        }
        // Some keys read without error yet hold nothing to sign with; they would fail later with an obscure
        // message, or not at all until the server refuses them.
        if (!hasUsablePublicKey(key.get())) {
            throw VirelException(QStringLiteral("私钥无法使用（如加密的 PKCS#8 Ed25519 私钥），"
                                                "请用 ssh-keygen -p 转换为 OpenSSH 格式后再导入"),
                                 sshcode::keyUnusable);
        }
        keys.push_back(std::move(key));
    }
    if (keys.empty()) throw VirelException(QStringLiteral("未找到私钥"), sshcode::keyInvalid);
    return keys;
}

}  // namespace virel
