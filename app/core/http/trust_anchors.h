#pragma once

#include <QFuture>
#include <QList>
#include <QSslCertificate>
#include <QString>

namespace virel {

// The certificates of a PEM file, read once per process and path on the CPU pool (never on the UI thread): the
// extra trust anchors of a build that names a test CA file. Fails with TlsError when the file cannot be read or
// holds no certificate, so a misconfigured build refuses every request rather than falling back silently.
QFuture<QList<QSslCertificate>> trustAnchorsFrom(const QString& pemFile);

}  // namespace virel
