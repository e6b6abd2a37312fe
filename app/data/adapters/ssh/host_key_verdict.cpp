/*
 * Weighs the fingerprint seen in a handshake against the stored and the approved one, and only
 * returns a verdict; storing is left to the caller.
 */
#include "app/data/adapters/ssh/host_key_verdict.h"

namespace virel {

HostKeyVerdict judgeHostKey(const std::optional<SshHostKey>& stored, const QString& seenFingerprint, bool replace,
                            const QString& approvedFingerprint) {
    if (stored && stored->fingerprint == seenFingerprint) return HostKeyVerdict::known;
    // An empty approval counts as none, so replace alone leads to the ordinary answer below.
    if (replace && !approvedFingerprint.isEmpty()) {
        if (seenFingerprint != approvedFingerprint) return HostKeyVerdict::changed;
        return stored ? HostKeyVerdict::replaced : HostKeyVerdict::firstSeen;
    }
    return stored ? HostKeyVerdict::changed : HostKeyVerdict::firstSeen;
}

}  // namespace virel
