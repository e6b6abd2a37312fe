#pragma once

#include "app/domain/entities/db_row.h"

#include <QString>
#include <QStringList>

namespace virel {

// A relation between two assets (for instance a host and the database that runs on it).
struct AssetLink {
    QString id;
    QString fromAssetId;
    QString toAssetId;
    QString relation = QStringLiteral("related");

    // Throws FormatError naming the column; a null or missing relation is "related".
    static AssetLink fromMap(const DbRow& row);
    DbRow toMap() const;
    static const QStringList& columns();

    friend bool operator==(const AssetLink&, const AssetLink&) = default;
};

}  // namespace virel
