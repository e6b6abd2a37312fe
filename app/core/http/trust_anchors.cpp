/*
 * Keeps one shared future per PEM path: the first call for a path starts the read on the CPU pool,
 * and later calls get the same future, finished or not.
 */
#include "app/core/http/trust_anchors.h"

#include "app/core/async/cpu_pool.h"
#include "app/core/http/secure_http_errors.h"

#include <QFile>
#include <QHash>

#include <mutex>

namespace virel {

QFuture<QList<QSslCertificate>> trustAnchorsFrom(const QString& pemFile) {
    static std::mutex mutex;
    static QHash<QString, QFuture<QList<QSslCertificate>>> loaded;
    const std::lock_guard lock(mutex);
    auto it = loaded.find(pemFile);
    if (it != loaded.end()) return *it;
    auto read = [pemFile] {
        QFile file(pemFile);
        if (!file.open(QIODevice::ReadOnly)) {
            throw TlsError(QStringLiteral("cannot read trust anchor file ") + pemFile);
        }
        QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (certificates.isEmpty()) throw TlsError(QStringLiteral("no certificate in trust anchor file ") + pemFile);
        return certificates;
    };
    QFuture<QList<QSslCertificate>> future = runOnPool(std::move(read));
    // Stored before the outcome is known, so a failed read stays in the table and later calls for
    // that path get the same failure.
    loaded.insert(pemFile, future);
    return future;
}

}  // namespace virel
