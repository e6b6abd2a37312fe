#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace virel {

// The properties of one table. When the catalogue has no row for the table only schema and table are set.
struct DbTableMeta {
    // The PostgreSQL schema, or the MySQL database.
    QString schema;
    QString table;
    std::optional<QString> engine;
    std::optional<QString> tableType;
    std::optional<QString> collation;
    std::optional<QString> comment;
    // An estimate on most servers.
    std::optional<qint64> rows;
    std::optional<qint64> dataBytes;
    std::optional<qint64> indexBytes;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    // Null when it could not be built or read.
    std::optional<QString> createSql;

    // schema + "." + table
    QString qualified() const;
    // dataBytes + indexBytes (a missing one counts 0): "—" below 1, "N B" below 1024, "x.x KB" below 1 MiB,
    // "x.x MB" below 1 GiB, "x.xx GB" from there on.
    QString sizeLabel() const;

    friend bool operator==(const DbTableMeta&, const DbTableMeta&) = default;
};

}  // namespace virel
