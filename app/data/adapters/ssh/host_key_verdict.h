#pragma once

#include "app/domain/entities/ssh_host_key.h"

#include <QString>

#include <optional>

namespace virel {

// What a connect does with the host key its handshake showed.
enum class HostKeyVerdict {
    known,      // equals the trusted key: accept, write nothing
    firstSeen,  // nothing trusted yet: accept, store the key once the connection succeeds
    replaced,   // the user approved this very key in place of the trusted one: accept, store it once connected
    changed,    // reject: the handshake ends with HostKeyChangedException
};

// stored is the trusted key of the host and port. When the user agreed to replace it, replace is set and
// approvedFingerprint is the fingerprint they were shown: only that key may take the old one's place, so a
// different key met on the retry is still refused, and the trusted key stays until the new one is proven.
HostKeyVerdict judgeHostKey(const std::optional<SshHostKey>& stored, const QString& seenFingerprint, bool replace,
                            const QString& approvedFingerprint);

}  // namespace virel
