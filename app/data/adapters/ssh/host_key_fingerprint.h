#pragma once

#include <QByteArray>
#include <QString>

namespace virel {

// "SHA256:" + unpadded standard Base64 of the SHA-256 of the host public-key blob as sent in the key exchange:
// the form ssh-keygen -l prints, and the one stored with every trusted host key.
QString hostKeyFingerprint(const QByteArray& publicKeyBlob);

}  // namespace virel
