#pragma once

#include "app/domain/entities/db_row.h"
#include "app/domain/entities/timestamp.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace virel {

// A trusted SSH host key, recorded the first time the host is seen.
struct SshHostKey {
    QString id;
    QString host;
    int port = 0;
    QString fingerprint;
    QString algorithm;
    std::optional<Timestamp> firstSeen;

    // The key of host and port as first seen now: id "host:port", first-seen time left to the store.
    static SshHostKey seen(const QString& host, int port, const QString& fingerprint, const QString& algorithm);

    // Throws FormatError naming the column; port must be an integer.
    static SshHostKey fromMap(const DbRow& row);
    // A null firstSeen is written as the current UTC time.
    DbRow toMap() const;
    static const QStringList& columns();

    friend bool operator==(const SshHostKey&, const SshHostKey&) = default;
};

}  // namespace virel
