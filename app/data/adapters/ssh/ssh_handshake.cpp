#include "app/data/adapters/ssh/ssh_handshake.h"

#include "app/core/secrets/crypto_conversions.h"
#include "app/data/adapters/ssh/host_key_fingerprint.h"
#include "app/data/adapters/ssh/ssh_errors.h"
#include "app/data/adapters/ssh/ssh_private_keys.h"

namespace virel {
namespace {

// libssh's own choice of ciphers, with AES-GCM first: with the processor's AES instructions it moves SFTP data
// about a third faster than ChaCha20-Poly1305, at the same strength.
constexpr const char* kCiphers =
    "aes256-gcm@openssh.com,aes128-gcm@openssh.com,chacha20-poly1305@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr";

// A byte copy of a secret that is overwritten when it goes.
class SecretBytes {
  public:
    explicit SecretBytes(const QString& text) : bytes_(text.toUtf8()) {}
    ~SecretBytes() { wipeBytes(bytes_); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    const QByteArray& bytes() const { return bytes_; }
    const char* c_str() const { return bytes_.constData(); }

  private:
    QByteArray bytes_;
};

void setOption(ssh_session session, ssh_options_e option, const void* value) {
    if (ssh_options_set(session, option, value) != SSH_OK) {
        throw VirelException(sshErrorText(session, QStringLiteral("SSH option rejected")), sshcode::connectFailed);
    }
}

VirelException authError(ssh_session session) {
    return VirelException(sshErrorText(session, QStringLiteral("Authentication failed")), sshcode::authFailed);
}

void authenticateWithKeys(ssh_session session, const DecryptedSecret& secret) {
    const SecretBytes pem(secret.secret);
    std::optional<SecretBytes> passphrase;
    if (secret.passphrase) passphrase.emplace(*secret.passphrase);
    const std::vector<SshKeyPtr> keys =
        importPrivateKeys(pem.bytes(), passphrase ? std::optional<QByteArray>(passphrase->bytes()) : std::nullopt);
    for (const SshKeyPtr& key : keys) {
        const int rc = ssh_userauth_publickey(session, nullptr, key.get());
        if (rc == SSH_AUTH_SUCCESS) return;
        if (rc == SSH_AUTH_ERROR) throw authError(session);
    }
    throw authError(session);
}

// Keyboard-interactive login answered with the password: servers that check passwords through PAM often offer
// only this method. Every hidden prompt gets the password; a prompt that shows its answer (a user name, a code
// from a device) asks for something else, and the login fails rather than send the password there.
bool authenticateInteractively(ssh_session session, const SecretBytes& password) {
    // PAM may ask again (an empty round closes many conversations); a server that keeps asking is refused.
    constexpr int kMaxRounds = 8;
    int rc = ssh_userauth_kbdint(session, nullptr, nullptr);
    for (int round = 0; rc == SSH_AUTH_INFO && round < kMaxRounds; ++round) {
        const int prompts = ssh_userauth_kbdint_getnprompts(session);
        for (int i = 0; i < prompts; ++i) {
            char echo = 0;
            if (!ssh_userauth_kbdint_getprompt(session, static_cast<unsigned int>(i), &echo) || echo) return false;
            if (ssh_userauth_kbdint_setanswer(session, static_cast<unsigned int>(i), password.c_str()) < 0) {
                return false;
            }
        }
        rc = ssh_userauth_kbdint(session, nullptr, nullptr);
    }
    if (rc == SSH_AUTH_ERROR) throw authError(session);
    return rc == SSH_AUTH_SUCCESS;
}

void authenticateWithPassword(ssh_session session, const DecryptedSecret& secret) {
    const SecretBytes password(secret.secret);
    const int rc = ssh_userauth_password(session, nullptr, password.c_str());
    if (rc == SSH_AUTH_SUCCESS) return;
    if (rc == SSH_AUTH_ERROR) throw authError(session);
    // Refused, or the server takes passwords only through its keyboard-interactive method.
    if ((ssh_userauth_list(session, nullptr) & SSH_AUTH_METHOD_INTERACTIVE) &&
        authenticateInteractively(session, password)) {
        return;
    }
    throw authError(session);
}

}  // namespace

SshHostKeySeen sshHandshake(SshSessionState& state, const QString& host, int port, const QString& username,
                            std::chrono::milliseconds waitLimit) {
    state.session = ssh_new();
    ssh_session session = state.session;
    if (!session) throw VirelException(QStringLiteral("SSH client could not be created"), sshcode::connectFailed);

    const QByteArray hostBytes = host.toUtf8();
    const QByteArray userBytes = username.toUtf8();
    const unsigned int portValue = static_cast<unsigned int>(port);
    const int off = 0;
    const int on = 1;
    const long timeoutSeconds = long(waitLimit.count() / 1000);
    const long timeoutMicroseconds = long(waitLimit.count() % 1000) * 1000;
    // The host first: libssh reads "user@host" from it, and the user option below must win.
    setOption(session, SSH_OPTIONS_HOST, hostBytes.constData());
    setOption(session, SSH_OPTIONS_PORT, &portValue);
    setOption(session, SSH_OPTIONS_USER, userBytes.constData());
    setOption(session, SSH_OPTIONS_PROCESS_CONFIG, &off);
    // Trust lives in the vault's host-key table; libssh must neither read nor write a known_hosts file.
    setOption(session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    setOption(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    // Without it every small SFTP request waits for the peer's delayed acknowledgement.
    setOption(session, SSH_OPTIONS_NODELAY, &on);
    setOption(session, SSH_OPTIONS_TIMEOUT, &timeoutSeconds);
    setOption(session, SSH_OPTIONS_TIMEOUT_USEC, &timeoutMicroseconds);
    setOption(session, SSH_OPTIONS_CIPHERS_C_S, kCiphers);
    setOption(session, SSH_OPTIONS_CIPHERS_S_C, kCiphers);

    if (ssh_connect(session) != SSH_OK) throw sshError(session, sshcode::connectFailed);

    ssh_key raw = nullptr;
    if (ssh_get_server_publickey(session, &raw) != SSH_OK || !raw) throw sshError(session, sshcode::connectFailed);
    SshKeyPtr key(raw);
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key.get(), &base64) != SSH_OK || !base64) {
        throw sshError(session, sshcode::connectFailed);
    }
    const QByteArray blob = QByteArray::fromBase64(QByteArray(base64));
    ssh_string_free_char(base64);
    return {hostKeyFingerprint(blob), QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key.get())))};
}

void sshAuthenticate(SshSessionState& state, const DecryptedSecret& secret) {
    ssh_session session = state.session;
    switch (secret.kind) {
        case CredentialKind::privateKey:
            authenticateWithKeys(session, secret);
            return;
        case CredentialKind::password:
            authenticateWithPassword(session, secret);
            return;
        case CredentialKind::token:
            // Neither key nor password: only a server that admits the user without authentication lets it in.
            if (ssh_userauth_none(session, nullptr) != SSH_AUTH_SUCCESS) throw authError(session);
            return;
    }
}

}  // namespace virel
