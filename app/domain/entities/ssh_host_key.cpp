#include "app/domain/entities/ssh_host_key.h"

#include "app/domain/entities/row_fields.h"

namespace virel {
namespace {
constexpr const char* kEntity = "SshHostKey";
}

SshHostKey SshHostKey::seen(const QString& host, int port, const QString& fingerprint, const QString& algorithm) {
    SshHostKey k;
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
    k.id = requireText(row, kEntity, "id");
    k.host = requireText(row, kEntity, "host");
    k.port = requireInt(row, kEntity, "port");
    k.fingerprint = requireText(row, kEntity, "fingerprint");
    k.algorithm = requireText(row, kEntity, "algorithm");
    k.firstSeen = optionalDate(row, kEntity, "first_seen");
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
    static const QStringList c{"id", "host", "port", "fingerprint", "algorithm", "first_seen"};
    return c;
}

}  // namespace virel
