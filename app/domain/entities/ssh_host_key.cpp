/*
 * Builds SSH host key records, either from a key just presented by a server or from a database
 * row, and turns them back into rows.
 */
#include "app/domain/entities/ssh_host_key.h"

#include "app/domain/entities/row_fields.h"

namespace virel {
namespace {
constexpr const char* kHostKeyEntity = "SshHostKey";
}

SshHostKey SshHostKey::seen(const QString& host, int port, const QString& fingerprint, const QString& algorithm) {
    SshHostKey k;
    // The id is derived from the address, for instance "example.org:22", so two keys seen for the
    // same host and port share it. firstSeen is not set in this method; without one, toMap writes
    // the current time.
    k.id = host + QLatin1Char(':') + QString::number(port);
    k.host = host;
    k.port = port;
    k.fingerprint = fingerprint;
    k.algorithm = algorithm;
    return k;
}

SshHostKey SshHostKey::fromMap(const DbRow& row) {
    using namespace rowfields;
    SshHostKey k;
    k.id = requireText(row, kHostKeyEntity, "id");
    k.host = requireText(row, kHostKeyEntity, "host");
    k.port = requireInt(row, kHostKeyEntity, "port");
    k.fingerprint = requireText(row, kHostKeyEntity, "fingerprint");
    k.algorithm = requireText(row, kHostKeyEntity, "algorithm");
    k.firstSeen = optionalDate(row, kHostKeyEntity, "first_seen");
    return k;
}

DbRow SshHostKey::toMap() const {
    DbRow row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("host"), host);
    row.insert(QStringLiteral("port"), port);
    row.insert(QStringLiteral("fingerprint"), fingerprint);
    row.insert(QStringLiteral("algorithm"), algorithm);
    row.insert(QStringLiteral("first_seen"), rowfields::dateOrNow(firstSeen));
    return row;
}

const QStringList& SshHostKey::columns() {
    // Must match the six placeholders of the repository's host key insert, which are filled by
    // position.
    static const QStringList c{"id", "host", "port", "fingerprint", "algorithm", "first_seen"};
    return c;
}

}  // namespace virel
