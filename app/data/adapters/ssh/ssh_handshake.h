#pragma once

#include "app/data/adapters/ssh/decrypted_secret.h"
#include "app/data/adapters/ssh/ssh_session_state.h"

#include <QString>

#include <chrono>

namespace virel {

// Bounds every blocking wait on the connection (a server that stops answering, or never starts), well above the
// 25 s the caller gives a whole connect, so that the caller's limit is the one a user meets.
inline constexpr std::chrono::milliseconds kSshWaitLimit{40000};

// The server's host key as the key exchange showed it.
struct SshHostKeySeen {
    QString fingerprint;
    // The key type, for example "ssh-ed25519".
    QString algorithm;
};

// Both run on the connection's thread.

// Makes the session and runs the TCP connect and the key exchange (which verifies the server's signature).
// Nothing outside the vault changes what it does: no ssh config file, no known_hosts file of the user.
// Every blocking wait of the session is bounded by waitLimit. Throws VirelException(ssh_connect_failed) with the
// client's text.
SshHostKeySeen sshHandshake(SshSessionState& state, const QString& host, int port, const QString& username,
                            std::chrono::milliseconds waitLimit = kSshWaitLimit);

// Authenticates by the secret's kind: each private key in turn, the password (by the password method, or at the
// hidden prompts of keyboard-interactive login when the server asks that way), or the "none" method for a token.
// Throws the key reader's error or VirelException(ssh_auth_failed) with the client's text.
void sshAuthenticate(SshSessionState& state, const DecryptedSecret& secret);

}  // namespace virel
