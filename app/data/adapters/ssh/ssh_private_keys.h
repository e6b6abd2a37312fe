#pragma once

#include <QByteArray>
#include <QList>

#include <libssh/libssh.h>

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace virel {

struct SshKeyDeleter {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using SshKeyPtr = std::unique_ptr<std::remove_pointer_t<ssh_key>, SshKeyDeleter>;

// Reads every private key of a PEM text (OpenSSH, legacy PEM and PKCS#8 blocks; one text may hold several)
// with the passphrase. Throws VirelException: ssh_key_passphrase when an encrypted key has no or the wrong
// passphrase, ssh_key_invalid when a block cannot be read or there is none, ssh_key_unusable when a key reads
// but cannot sign (libssh accepts an encrypted PKCS#8 ed25519 key it then cannot use).
std::vector<SshKeyPtr> importPrivateKeys(const QByteArray& pemText, const std::optional<QByteArray>& passphrase);

// The PEM blocks of a text, each from its BEGIN line to its END line.
QList<QByteArray> pemBlocks(const QByteArray& text);

// Whether a private-key block is encrypted (legacy PEM header, encrypted PKCS#8, or an OpenSSH key whose
// cipher is not "none").
bool isEncryptedKeyBlock(const QByteArray& block);

}  // namespace virel
