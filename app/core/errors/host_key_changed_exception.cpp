/*
 * Puts the fingerprint into both the displayed message and a field of its own.
 */
#include "app/core/errors/host_key_changed_exception.h"

namespace virel {

// The base is initialised before the member, so the message copies fingerprint before it is moved
// away.
HostKeyChangedException::HostKeyChangedException(QString fingerprint)
    : VirelException(QStringLiteral("SSH 主机指纹已变更: ") + fingerprint, QStringLiteral("host_key_changed")),
      fingerprint_(std::move(fingerprint)) {}

}  // namespace virel
